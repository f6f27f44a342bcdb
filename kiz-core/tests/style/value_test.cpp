#include <kiz_core/style/value.hpp>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::style {
namespace {

TEST(StyleValue, variant_numbers_follow_the_table) {
  EXPECT_EQ(StyleValue().index(), 0u);
  EXPECT_EQ(StyleValue(value::Color{0xFF0000FF}).index(), 21u);
  EXPECT_EQ(StyleValue(value::CurrentColor{}).index(), 22u);
  EXPECT_EQ(StyleValue(value::BoxShadow{}).index(), 38u);
  EXPECT_EQ(StyleValue(value::EnvLength{EnvInset::SafeAreaInsetTop, 0}).index(), 51u);
  EXPECT_EQ(StyleValue(value::GridPlacement{placement::Auto{}}).index(), 61u);
}

TEST(StyleValue, copies_share_lists_and_duplicate_owned_texts) {
  const auto shadows = std::make_shared<const std::vector<css::Shadow>>(
      std::vector<css::Shadow>{css::Shadow{1, 2}});
  const StyleValue a = value::BoxShadow{shadows};
  const StyleValue b = a;
  EXPECT_EQ(b.get_if<value::BoxShadow>()->shadows.get(), shadows.get());

  StyleValue line = value::GridLine{placement::NamedLine{"header", 0}, placement::Auto{}};
  StyleValue copy = line;
  line = value::Unset{};  // dropping the first copy leaves the second intact
  const auto& start = std::get<placement::NamedLine>(copy.get_if<value::GridLine>()->start);
  EXPECT_EQ(start.name, "header");

  const StyleValue text = value::CurrentColorText{"0 1px currentcolor",
                                                  Box<StyleValue>(value::Color{0x000000FF})};
  const StyleValue text_copy = text;
  const auto* inner = text_copy.get_if<value::CurrentColorText>();
  EXPECT_EQ(inner->text, "0 1px currentcolor");
  EXPECT_EQ(inner->value->get_if<value::Color>()->value, 0x000000FFu);
  EXPECT_NE(&*inner->value, &*text.get_if<value::CurrentColorText>()->value);
}

TEST(StrInterner, interning_is_exact_and_stable) {
  const std::uint32_t inter = StrInterner::intern("Inter");
  EXPECT_EQ(StrInterner::intern("Inter"), inter);
  const std::uint32_t lower = StrInterner::intern("inter");
  EXPECT_NE(lower, inter);
  const std::uint32_t empty = StrInterner::intern("");
  EXPECT_NE(empty, inter);
  EXPECT_EQ(StrInterner::intern(""), empty);
  EXPECT_EQ(StrInterner::get(inter), "Inter");
  EXPECT_EQ(StrInterner::get(empty), "");
  EXPECT_EQ(StrInterner::intern(std::string("a\0b", 3)), StrInterner::intern(std::string("a\0b", 3)));
  EXPECT_NE(StrInterner::intern(std::string("a\0b", 3)), StrInterner::intern("a"));
}

TEST(StrInterner, an_index_never_handed_out_stops_the_program) {
  EXPECT_THROW(StrInterner::get(0xFFFFFFF0u), base::Panic);
}

TEST(StrInterner, threads_agree_on_indices) {
  std::vector<std::uint32_t> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&seen, t] { seen[t] = StrInterner::intern("thread-shared-family"); });
  }
  for (std::thread& th : threads) th.join();
  for (const std::uint32_t index : seen) EXPECT_EQ(index, seen[0]);
}

}  // namespace
}  // namespace kiz_core::style
