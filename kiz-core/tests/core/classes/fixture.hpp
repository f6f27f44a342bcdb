// Helpers for the class tests: rules and declarations built by hand, a tiny
// utility parser over a fixed table, and a tree with a few nodes.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/style/parse.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core::classes::testing {

inline style::StyleValue color_value(uint32_t rgba) { return style::value::Color{rgba}; }

inline style::StyleValue number_value(uint8_t code, float n) {
  auto v = style::parse_number_property(code, n);
  EXPECT_TRUE(v.has_value()) << "property " << int(code);
  return v.value_or(style::StyleValue{});
}

inline StyleDecl set(uint8_t code, style::StyleValue v) { return decl::Property{std::move(v), code}; }

inline ClassRule rule_with(std::vector<StyleDecl> declarations) {
  ClassRule r;
  r.declarations = std::move(declarations);
  return r;
}

inline VariantKey key(uint16_t kind, int64_t value = 0, std::optional<std::string> name = {}) {
  return VariantKey{std::move(name), value, kind, 0};
}

// TableParser: each blank-separated name found in the table gives its rules
// (in table order, keyed by name); unknown names are reported; "group" and
// "group/NAME" declare group names.
struct TableParser {
  std::map<std::string, std::vector<ClassRule>, std::less<>> table;
  int calls = 0;

  ParsedClasses operator()(std::string_view key) {
    ++calls;
    ParsedClasses out;
    std::size_t at = 0;
    while (at < key.size()) {
      while (at < key.size() && key[at] == ' ') ++at;
      std::size_t end = at;
      while (end < key.size() && key[end] != ' ') ++end;
      const std::string_view name = key.substr(at, end - at);
      at = end;
      if (name.empty()) continue;
      if (name == "group") {
        out.group_names.emplace_back("");
      } else if (name.starts_with("group/")) {
        out.group_names.emplace_back(name.substr(6));
      } else if (auto found = table.find(name); found != table.end()) {
        out.rules.insert(out.rules.end(), found->second.begin(), found->second.end());
      } else {
        out.unknown.emplace_back(name);
      }
    }
    return out;
  }
};

// A tree whose class parser is `parser` (shared, so calls can be counted).
inline void use_parser(ComponentTree& tree, std::shared_ptr<TableParser> parser) {
  tree_classes(tree).utility.parser = [parser](std::string_view key) { return (*parser)(key); };
}

}  // namespace kiz_core::core::classes::testing
