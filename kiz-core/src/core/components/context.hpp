// Inherited view context: what the chain of views hosting a view says about
// the view's root node (the host's event kinds, style declarations, class
// and style rules, inherited attribute values), the merge of those values
// into the root node's attributes, and the bounded memo of rule record
// merges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/style/decl.hpp>

namespace kiz_core::core::components {

// InheritedContext: see the file comment. Fields in their declared order.
struct InheritedContext {
  // The event kinds of the outermost host visited.
  std::optional<EventMask> host_events;
  // The de-duplicated declarations; absent when none were collected.
  std::optional<std::vector<style::StyleDecl>> decls;
  // The view's rule record merged with the class and rule records of the chain.
  StyleRecord rules;
  // The text of the last kind-106 value absorbed.
  std::optional<InheritedShared> shared_value;
  // The last extra padding and extra margin absorbed.
  InheritedValue value_a;
  InheritedValue value_b;
  // 1 when the view is hosted or has attributes of its own.
  uint8_t computed = 0;
  // 1 once an attribute block was absorbed.
  uint8_t attrs_seen = 0;

  // absorb_attrs: takes what one attribute block passes on.
  static void absorb_attrs(std::vector<style::StyleDecl>& acc, InheritedContext& context,
                           const element::ElementAttrs& attrs);
};

// with_inherited: `attrs` with the context's extra padding and margin set
// where the context has them and its shared value upserted as the kind-106
// value.
element::ElementAttrs with_inherited(const InheritedContext& context, element::ElementAttrs attrs);

// with_remembered: `attrs` with the inherited values that `view` last merged
// into its root node in place of its own: both optional values, and its
// kind-106 values replaced by the remembered one (none when none is kept).
element::ElementAttrs with_remembered(element::ElementAttrs attrs, const ViewRecord& view);

// remember_inherited: `view` keeps the inherited fields of `attrs`, the
// attributes just merged into its root node.
void remember_inherited(ViewRecord& view, const element::ElementAttrs& attrs);

// kRuleMemoLimit: the merges the memo holds before it is emptied as a whole.
inline constexpr std::size_t kRuleMemoLimit = 4096;

// RuleMergeMemo: merged rule records by the identity of their two inputs.
// Each entry holds both inputs, so an address is not reused while listed.
class RuleMergeMemo {
 public:
  StyleRecord find(const StyleRecord& first, const StyleRecord& second) const;
  void insert(StyleRecord first, StyleRecord second, StyleRecord merged);
  std::size_t size() const noexcept { return entries_.size(); }
  void clear() noexcept { entries_.clear(); }

 private:
  using Key = std::pair<const void*, const void*>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      const std::size_t a = std::hash<const void*>()(key.first);
      return a ^ (std::hash<const void*>()(key.second) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
  };
  struct Entry {
    StyleRecord first;
    StyleRecord second;
    StyleRecord merged;
  };
  std::unordered_map<Key, Entry, KeyHash> entries_;
};

}  // namespace kiz_core::core::components
