// Applying element attributes to an existing node: the diff of two attribute
// records, group by group, and the props it sends.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/image/source.hpp>

namespace kiz_core::core::testing {
namespace {

namespace sv = element::style_value;
using element::ElementAttrs;
using element::StyleValue;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

StyleValue number(uint8_t kind, float value) { return StyleValue{kind, sv::Number{value}}; }

ElementAttrs with_values(std::vector<StyleValue> values) {
  ElementAttrs attrs;
  attrs.style_values = std::move(values);
  return attrs;
}

std::vector<StyleValue> diff(const ElementAttrs& next, const ElementAttrs& old) {
  std::vector<StyleValue> batch;
  ComponentTree::diff_attributes(next, old, batch);
  return batch;
}

TEST(TreeAttrsTest, DiffSendsOnlyTheGroupsThatChanged) {
  ElementAttrs labelled;
  labelled.accessibility_label = base::SharedStr::from_static("Open");
  ElementAttrs same_bytes;
  same_bytes.accessibility_label = base::SharedStr::from_string(std::string("Open"));
  ElementAttrs disabled;
  disabled.disabled = {1, 1};
  ElementAttrs second_byte;
  second_byte.disabled = {0, 1};
  ElementAttrs inset;
  inset.extra_padding = std::array<float, 4>{0, 2, 3, 4};
  inset.extra_margin = std::array<float, 4>{5, 6, 7, 8};
  ElementAttrs signed_zero = inset;
  signed_zero.extra_padding = std::array<float, 4>{-0.0f, 2, 3, 4};
  ElementAttrs padded_only = inset;
  padded_only.extra_margin.reset();
  ElementAttrs padded_first = inset;
  padded_first.extra_padding = std::array<float, 4>{0, 0, 0, 0};
  padded_first.disabled = {1, 0};

  struct Case {
    const char* name;
    ElementAttrs next;
    ElementAttrs old;
    std::vector<StyleValue> sent;
  };
  const Case cases[] = {
      {"equal records send nothing", labelled, labelled, {}},
      {"a label with other storage and the same bytes", same_bytes, labelled, {}},
      {"a new label", labelled, ElementAttrs{}, {StyleValue{1, sv::Text{base::SharedStr::from_static("Open")}}}},
      {"a removed label is sent empty", ElementAttrs{}, labelled, {StyleValue{1, sv::Text{base::SharedStr{}}}}},
      {"both disabled bytes, the second one first", disabled, ElementAttrs{},
       {StyleValue{105, sv::Tagged{7, 1}}, StyleValue{68, sv::Byte{1}}}},
      {"one disabled byte", disabled, second_byte, {StyleValue{68, sv::Byte{1}}}},
      {"extra insets equal as numbers send nothing", inset, signed_zero, {}},
      {"new extra insets, padding first", inset, ElementAttrs{},
       {StyleValue{93, sv::Numbers{{0, 2, 3, 4}}}, StyleValue{94, sv::Numbers{{5, 6, 7, 8}}}}},
      {"a removed margin is sent as four zeros", padded_only, inset,
       {StyleValue{94, sv::Numbers{{0, 0, 0, 0}}}}},
      {"the insets after the disabled byte", padded_first, inset,
       {StyleValue{68, sv::Byte{1}}, StyleValue{93, sv::Numbers{{0, 0, 0, 0}}}}},
      {"an unchanged value list", with_values({number(24, 2.0f), number(29, 3.0f)}),
       with_values({number(24, 2.0f), number(29, 3.0f)}), {}},
      {"a value list in another order", with_values({number(29, 3.0f), number(24, 2.0f)}),
       with_values({number(24, 2.0f), number(29, 3.0f)}), {}},
      {"swapped props: both resets before both new values",
       with_values({StyleValue{52, sv::Byte{0}}, StyleValue{54, sv::Byte{1}}}),
       with_values({number(24, 2.0f), number(29, 3.0f)}),
       {*StyleValue::initial(number(24, 2.0f)), *StyleValue::initial(number(29, 3.0f)),
        StyleValue{52, sv::Byte{0}}, StyleValue{54, sv::Byte{1}}}},
      {"a value without reset that goes sends nothing", ElementAttrs{},
       with_values({StyleValue{200, sv::Plain{}}}), {}},
      {"a NaN is sent again", with_values({number(24, kNaN)}), with_values({number(24, kNaN)}),
       {*StyleValue::initial(number(24, 0.0f)), number(24, kNaN)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<StyleValue> sent = diff(c.next, c.old);
    ASSERT_EQ(sent.size(), c.sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      SCOPED_TRACE(i);
      if (const auto* n = std::get_if<sv::Number>(&sent[i].payload); n && n->value && std::isnan(*n->value)) {
        EXPECT_EQ(sent[i].kind, c.sent[i].kind);
        continue;
      }
      EXPECT_EQ(sent[i], c.sent[i]);
    }
  }
}

TEST(TreeAttrsTest, ImageSourcesWithOtherBytesProvidersAreSent) {
  const auto image = [](std::shared_ptr<const image::BytesProvider> bytes) {
    sv::ImageSource source;
    source.source.uri = base::SharedStr::from_static("img:a");
    source.source.bytes = std::move(bytes);
    source.form = 0;
    return with_values({StyleValue{18, source}});
  };
  const auto bytes = image::bytes_provider({7});
  EXPECT_TRUE(diff(image(bytes), image(bytes)).empty());
  EXPECT_EQ(diff(image(image::bytes_provider({7})), image(bytes)).size(), 2u)
      << "the old source's reset, then the new source";
}

TEST(TreeAttrsTest, ApplyAttributesSendsTheChangesToTheNode) {
  ComponentTree tree;
  ASSERT_TRUE(tree.apply(op::Create{1, 0}).has_value());
  ASSERT_TRUE(tree.apply(op::Create{3, 0}).has_value());
  const uint32_t slab = *tree.lookup(3);
  tree.node(slab).dirty = 0;
  tree.node(slab).queued = false;
  tree.dirty_queue.clear();

  ElementAttrs old;
  old.accessibility_label = base::SharedStr::from_static("a");
  ElementAttrs next = old;
  tree.apply_attributes(3, next, old);
  EXPECT_TRUE(tree.dirty_queue.empty()) << "equal attributes change nothing";
  EXPECT_FALSE(tree.labels.contains(3));

  next.accessibility_label = base::SharedStr::from_static("b");
  tree.apply_attributes(3, next, old);
  ASSERT_TRUE(tree.labels.contains(3));
  EXPECT_EQ(tree.labels.at(3), "b");
  EXPECT_TRUE(tree.attribute_batch.empty()) << "the batch comes back empty";
}

}  // namespace
}  // namespace kiz_core::core::testing
