#include <gtest/gtest.h>

#include <functional>

#include <kiz_base/lib/dock_values.hpp>
#include <kiz_base/lib/editor_values.hpp>
#include <kiz_base/lib/item_values.hpp>
#include <kiz_base/lib/list.hpp>

#include "test_host.hpp"

namespace kiz_base::lib {
namespace {

using nlohmann::json;

// error_of<F>: the decoder's error text, or none when it succeeded.
template <auto F>
std::optional<std::string> error_of(const HostValue& value) {
  auto got = F(value);
  if (got) return std::nullopt;
  return got.error();
}
using ErrorOf = std::optional<std::string> (*)(const HostValue&);

struct ListDecoder {
  const char* name;
  ErrorOf decode;
  json good;  // an array of one good element
};

const ListDecoder kListDecoders[] = {
    {"colors", &error_of<&to_color_vec>, json{"#ff0000"}},
    {"header group rows", &error_of<&to_header_group_rows>, json{json{{{"label", "A"}}}}},
    {"columns", &error_of<&to_data_table_column_vec>, json{{{"key", "k"}}}},
    {"dialog actions", &error_of<&to_dialog_action_vec>, json{{{"label", "OK"}, {"id", "ok"}}}},
    {"emoji groups", &error_of<&to_emoji_group_vec>, json{"flags"}},
    {"emoji annotations", &error_of<&to_emoji_annotation_vec>,
     json{{{"emoji", "x"}, {"label", "X"}}}},
    {"diff annotations", &error_of<&to_diff_annotation_vec>, json{{{"side", "new"}, {"line", 2}}}},
    {"tree items", &error_of<&to_tree_item_vec>, json{{{"label", "root"}}}},
    {"select items", &error_of<&to_select_item_vec>, json{{{"value", "v"}, {"title", "V"}}}},
    {"command items", &error_of<&to_command_item_vec>, json{{{"label", "Run"}}}},
    {"dock panels", &error_of<&to_dock_panel_vec>, json{{{"id", "p"}}}},
    {"decorations", &error_of<&to_editor_decoration_vec>,
     json{{{"range", {{"start", {{"line", 0}, {"column", 0}}}, {"end", {{"line", 0}, {"column", 1}}}}}}}},
    {"diagnostics", &error_of<&to_diagnostic_vec>,
     json{{{"range", {{"start", {{"line", 0}, {"column", 0}}}, {"end", {{"line", 0}, {"column", 1}}}}},
           {"message", "m"}}}},
    {"code block actions", &error_of<&to_code_block_action_vec>, json{{{"id", "copy"}}}},
    {"diagnostic tags", &error_of<&to_diagnostic_tag_vec>, json{"deprecated"}},
};

class ListCodecs : public ::testing::Test {
 protected:
  HostValue v(const json& value) { return host_.push_copy(value); }
  HostValue undefined() { return HostValue(host_, host_.make_undefined()); }
  testing::FaultyHost host_;
};

// Only a host array is a list: nothing else is taken as empty or as one
// element, and an empty array or a good element decodes.
TEST_F(ListCodecs, OnlyArraysAreLists) {
  for (const ListDecoder& d : kListDecoders) {
    SCOPED_TRACE(d.name);
    for (const json& j : {json(nullptr), json(3), json("ab"), json{{"0", "x"}}}) {
      EXPECT_EQ(d.decode(v(j)), "expected an array, got " + j.dump());
    }
    EXPECT_EQ(d.decode(undefined()), "expected an array, got undefined");
    EXPECT_EQ(d.decode(v(json::array())), std::nullopt);
    EXPECT_EQ(d.decode(v(d.good)), std::nullopt);
    EXPECT_EQ(host_.open(), 0u);
  }
}

// The first failing element ends the decode with its index in front.
TEST_F(ListCodecs, ElementErrorsCarryTheirIndex) {
  struct Case {
    const char* what;
    ErrorOf decode;
    json value;
    std::string error;
  };
  const json position = {{"line", 0}, {"column", 0}};
  const json range = {{"start", position}, {"end", position}};
  const Case cases[] = {
      {"color", &error_of<&to_color_vec>, json{"red", 5, "x"}, "[1]: expected a color, got 5"},
      {"color text", &error_of<&to_color_vec>, json{"#12345"}, R"([0]: expected a color, got "#12345")"},
      {"group row not an array", &error_of<&to_header_group_rows>, json{json::array(), 5},
       "[1]: expected an array, got 5"},
      {"group label", &error_of<&to_header_group_rows>,
       json{json::array(), json::array(), json{{{"span", 2}}}}, "[2]: [0]: `label` is missing"},
      {"group span", &error_of<&to_header_group_rows>, json{json{{{"label", "a"}, {"span", -1}}}},
       "[0]: [0]: `span`: expected an integer that fits u32, got -1"},
      {"group not an object", &error_of<&to_header_group_rows>, json{json{"a"}},
       R"([0]: [0]: expected an object, got "a")"},
      {"action id", &error_of<&to_dialog_action_vec>, json{{{"label", "OK"}}}, "[0]: `id` is missing"},
      {"action role", &error_of<&to_dialog_action_vec>, json{{{"label", "OK"}, {"role", "ok"}}},
       R"([0]: `role`: expected one of "default" | "cancel" | "destructive", got "ok")"},
      {"emoji group", &error_of<&to_emoji_group_vec>, json{"recent", "Flags"},
       R"([1]: expected one of "recent" | "smileysEmotion" | "peopleBody" | "animalsNature" | )"
       R"("foodDrink" | "travelPlaces" | "activities" | "objects" | "symbols" | "flags", got "Flags")"},
      {"annotation keywords", &error_of<&to_emoji_annotation_vec>,
       json{{{"emoji", "x"}, {"label", "X"}, {"keywords", {"a", "b", 3}}}},
       "[0]: `keywords`: [2]: expected a string, got 3"},
      {"annotation emoji", &error_of<&to_emoji_annotation_vec>, json{{{"label", "X"}}},
       "[0]: `emoji` is missing"},
      {"diff side", &error_of<&to_diff_annotation_vec>, json{{{"line", 1}}}, "[0]: `side` is missing"},
      {"diff line", &error_of<&to_diff_annotation_vec>, json{{{"side", "old"}}}, "[0]: `line` is missing"},
      {"tree child", &error_of<&to_tree_item_vec>,
       json{{{"label", "a"}}, {{"label", "b"}}, {{"label", "c"}},
            {{"label", "d"}, {"children", {{{"id", "e"}}}}}},
       "[3]: `children`: [0]: `label` is missing"},
      {"tree null label", &error_of<&to_tree_item_vec>, json{{{"label", nullptr}}},
       "[0]: `label` is missing"},
      {"select title", &error_of<&to_select_item_vec>, json{{{"value", "v"}}}, "[0]: `title` is missing"},
      {"command label", &error_of<&to_command_item_vec>, json{{{"id", "x"}}}, "[0]: `label` is missing"},
      {"column key", &error_of<&to_data_table_column_vec>, json{{{"key", 1}}},
       "[0]: `key`: expected a string, got 1"},
      {"dock panel", &error_of<&to_dock_panel_vec>, json{{{"id", "a"}}, {{"id", "b"}, {"visible", 1}}},
       "[1]: `visible`: expected a boolean, got 1"},
      {"decoration", &error_of<&to_editor_decoration_vec>, json{{{"class", "x"}}},
       "[0]: `range` is missing"},
      {"diagnostic", &error_of<&to_diagnostic_vec>, json{{{"range", range}}}, "[0]: `message` is missing"},
      {"code block", &error_of<&to_code_block_action_vec>, json{{{"label", "Copy"}}},
       "[0]: `id` is missing"},
      {"diagnostic tag", &error_of<&to_diagnostic_tag_vec>, json{"old"},
       R"([0]: expected one of "unnecessary" | "deprecated", got "old")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.decode(v(c.value)), c.error);
    EXPECT_EQ(host_.open(), 0u);
  }
}

TEST_F(ListCodecs, HostErrorsPassWithoutAPrefix) {
  host_.fail_index = 4;
  const json many = {"#000", "#111", "#222", "#333", "#444", "#555"};
  EXPECT_EQ(to_color_vec(v(many)).error(), "host failed at 4");
  EXPECT_EQ(host_.open(), 0u);
  // Inside an inner list the outer decoder adds its prefix.
  EXPECT_EQ(to_header_group_rows(v(json{json{{{"label", "a"}}, {{"label", "b"}}, {{"label", "c"}},
                                             {{"label", "d"}}, {{"label", "e"}}}}))
                .error(),
            "[0]: host failed at 4");
  EXPECT_EQ(host_.open(), 0u);
}

TEST_F(ListCodecs, DecodedValues) {
  EXPECT_EQ(*to_color_vec(v(json{"#ff0000", "transparent"})),
            (std::vector<uint32_t>{0xFF0000FFu, 0x00000000u}));
  auto rows = to_header_group_rows(v(json{json{{{"label", "A"}, {"span", 2}}}, json::array()}));
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (std::vector<HeaderGroup>{{SharedStr("A"), 2u}}));
  EXPECT_TRUE((*rows)[1].empty());
  auto groups = to_emoji_group_vec(v(json{"flags", "recent"}));
  EXPECT_EQ(*groups, (std::vector<EmojiGroup>{EmojiGroup::Flags, EmojiGroup::Recent}));
}

TEST_F(ListCodecs, IndexedBoundsBecomeObjects) {
  const IndexedBounds items[] = {{3, {1.0f, 2.0f, 30.0f, 40.0f}}};
  auto array = from_indexed_bounds_list(items, host_);
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->to_json(), json::parse(R"([{"index": 3, "bounds":
      {"origin": {"x": 1.0, "y": 2.0}, "size": {"width": 30.0, "height": 40.0}}}])"));
  auto empty = from_indexed_bounds_list({}, host_);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->to_json(), json::array());
}

TEST_F(ListCodecs, EncoderPassesTheHostsError) {
  host_.fail_string_at = 1;
  const std::vector<std::string> items = {"a", "b", "c"};
  auto array = from_string_list(items, host_);
  ASSERT_FALSE(array.has_value());
  EXPECT_EQ(array.error(), "no strings left");
}

}  // namespace
}  // namespace kiz_base::lib
