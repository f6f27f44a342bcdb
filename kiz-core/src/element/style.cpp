// Element style groups: interning of group names, copy-on-write rule lists
// and the merge of one style into another under a selector.
#include <kiz_core/element/style.hpp>

#include <string>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::element {

bool same_declaration(const StyleDecl& a, const StyleDecl& b) noexcept {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using D = std::remove_cvref_t<decltype(x)>;
        const D& y = std::get<D>(b);
        if constexpr (std::is_same_v<D, decl::Colors>) {
          return x.property == y.property && x.colors == y.colors;
        } else {
          return x.property == y.property && x.value == y.value;
        }
      },
      a);
}

uint8_t ElementStyle::group_index(std::string_view name) {
  if (name.empty()) return 0;
  for (std::size_t i = 0; i < group_names.size(); ++i) {
    if (group_names[i] == name) return static_cast<uint8_t>(i + 1);
  }
  if (group_names.size() >= 255) base::panic(std::string(kTooManyGroups));
  group_names.push_back(name);
  return static_cast<uint8_t>(group_names.size());
}

std::vector<StyleRule>& ElementStyle::rules_mut() {
  if (rules == nullptr) {
    rules = std::make_shared<std::vector<StyleRule>>();
  } else if (rules.use_count() > 1) {
    // Shared with another style: this one gets a copy of its own.
    rules = std::make_shared<std::vector<StyleRule>>(*rules);
  }
  return *rules;
}

void ElementStyle::push_rule(StyleDecl declaration) {
  if (rules == nullptr || rules->capacity() == 0) rules_mut().reserve(8);
  rules_mut().push_back(StyleRule{0, 0, 0, 0, std::move(declaration)});
}

void ElementStyle::add_style(StyleSelector selector, ElementStyle other) {
  // 1. The rules of `other`, moved out when it holds them alone.
  std::vector<StyleRule> taken;
  if (other.rules != nullptr) {
    if (other.rules.use_count() == 1) {
      taken = std::move(*other.rules);
    } else {
      taken = *other.rules;
    }
    other.rules.reset();
  }
  // 2. Each rule under the selector.
  for (StyleRule& rule : taken) {
    uint8_t group = 0;
    if (rule.group != 0) {
      KIZ_ASSERT(rule.group <= other.group_names.size(), "a style rule names a group its style has");
      group = group_index(other.group_names[rule.group - 1]);
    }
    StyleRule merged{0, 0, 0, 0, std::move(rule.declaration)};
    if (selector.group_state != 0) {
      merged.group_state = static_cast<uint16_t>(selector.group_state |
                                                 (group == selector.group ? rule.group_state : 0));
      merged.group = selector.group;
    } else {
      merged.group_state = rule.group_state;
      merged.group = group;
    }
    merged.state = static_cast<uint16_t>(rule.state | selector.state);
    merged.dark = rule.dark == 1 ? uint8_t{1} : selector.dark;
    rules_mut().push_back(std::move(merged));
  }
  // 3. Each binding, wrapped so that its output is merged the same way.
  for (StyleBinding& binding : other.bindings) {
    bindings.push_back(std::make_shared<std::move_only_function<void(ElementStyle&)>>(
        [inner = std::move(binding), selector](ElementStyle& target) {
          ElementStyle produced;
          (*inner)(produced);
          target.add_style(selector, std::move(produced));
        }));
  }
  // 4. The group names of `other` go with it; unused ones are not carried.
}

namespace {

bool same_rules(const std::shared_ptr<std::vector<StyleRule>>& a,
                const std::shared_ptr<std::vector<StyleRule>>& b) {
  if (a == b) return true;
  // An absent list equals only an absent list; an empty one is a list.
  if (a == nullptr || b == nullptr) return false;
  return *a == *b;
}

}  // namespace

bool operator==(const ElementStyle& a, const ElementStyle& b) noexcept {
  return same_rules(a.rules, b.rules) && a.group_names == b.group_names && a.bindings == b.bindings;
}

bool operator==(const StylePropValue& a, const StylePropValue& b) noexcept {
  if ((a.entries == nullptr) != (b.entries == nullptr)) return false;
  if (a.entries != nullptr && a.entries != b.entries) {
    if (a.entries->size() != b.entries->size()) return false;
    for (std::size_t i = 0; i < a.entries->size(); ++i) {
      if (!same_declaration((*a.entries)[i], (*b.entries)[i])) return false;
    }
  }
  return a.style == b.style;
}

}  // namespace kiz_core::element
