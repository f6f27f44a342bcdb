// Readers of node event payloads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <kiz_core/core/components/payload.hpp>

namespace kiz_core::core::components {
namespace {

namespace payload = element::payload;
namespace field = element::payload::field;

payload::Fields fields_of(std::vector<payload::Field> fields) {
  return payload::Fields{std::move(fields)};
}

TEST(EventPayload, a_field_of_another_form_is_skipped) {
  const NodeEventPayload event =
      fields_of({{"id", field::Text{"x"}}, {"id", field::Number{5}}, {"id", field::Number{6}}});
  EXPECT_EQ(payload_number(event, "id"), 5.0);
  EXPECT_EQ(payload_id(event), 5u);
  EXPECT_FALSE(payload_number(event, "ID").has_value());
  EXPECT_FALSE(payload_number(payload::Other<0>{}, "id").has_value());
}

TEST(EventPayload, flags_and_texts) {
  const Fields fields{{"page", field::Text{"yes"}},     {"opened", field::Bool{true}},
                      {"closed", field::Bool{false}},   {"registered", field::Bool{false}},
                      {"url", field::Text{"https://a/"}}, {"error", field::Text{"oops"}},
                      {"bounds", field::Rect{1, 2, 3, 4}}};
  EXPECT_EQ(fields_bool(fields, "page"), kFieldAbsent);
  EXPECT_TRUE(fields_flag_opened(fields));
  EXPECT_FALSE(fields_flag_closed(fields));
  EXPECT_EQ(fields_flag_registered(fields), 0);
  EXPECT_EQ(fields_flag_registered(Fields{}), kFieldAbsent);
  ASSERT_NE(fields_url(fields), nullptr);
  EXPECT_EQ(*fields_url(fields), "https://a/");
  EXPECT_EQ(fields_error(fields), "oops");
  EXPECT_EQ(fields_bounds(fields), (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_FALSE(fields_bounds(Fields{}).has_value());
}

TEST(EventPayload, change_names) {
  struct Case {
    std::optional<std::string> text;
    uint8_t expected;
  };
  const Case cases[] = {{"back", kChangeBack},
                        {"forward", kChangeForward},
                        {"address", kChangeAddress},
                        {"Back", kChangeOther},
                        {std::nullopt, kChangeAbsent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(absent)"));
    Fields fields;
    if (c.text) fields.push_back({"change", field::Text{*c.text}});
    EXPECT_EQ(fields_change(fields), c.expected);
  }
}

TEST(EventPayload, the_base_is_parsed_as_a_url) {
  EXPECT_TRUE(fields_base(Fields{{"base", field::Text{"https://a.test/x"}}}).has_value());
  EXPECT_FALSE(fields_base(Fields{{"base", field::Text{"not a url"}}}).has_value());
  EXPECT_FALSE(fields_base(Fields{}).has_value());
}

TEST(EventPayload, numbers_become_ids_by_saturation) {
  struct Case {
    double value;
    uint32_t expected;
  };
  const Case cases[] = {{-3, 0},
                        {7.9, 7},
                        {std::nan(""), 0},
                        {1e20, 4294967295u},
                        {4294967295.0, 4294967295u},
                        {-std::numeric_limits<double>::infinity(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(id_from_number(c.value), c.expected);
  }
}

}  // namespace
}  // namespace kiz_core::core::components
