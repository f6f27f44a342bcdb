// StyleCache: the style-derived rule records of element styles without
// bindings, by the content of the style (group names and rules), so that
// nodes whose styles are equal share one record and the style is resolved
// once. Styles with bindings are resolved afresh: what a binding gives is
// not part of the style's content. Engine thread only.
#pragma once

#include <cstddef>
#include <unordered_map>

#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/element/style.hpp>

namespace kiz_core::core::components {

// kStyleCacheLimit: the records the cache holds before it is emptied as a
// whole; records that nodes hold stay alive.
inline constexpr std::size_t kStyleCacheLimit = 4096;

class StyleCache {
 public:
  // rules_for: the record of `style` (`style_rules_for`): for a style
  // without bindings the cached one, made and cached on a miss.
  StyleRecord rules_for(const element::ElementStyle& style);

  std::size_t size() const noexcept { return entries_.size(); }
  // resolved: how many styles were resolved on a miss.
  std::size_t resolved() const noexcept { return resolved_; }

 private:
  struct KeyHash {
    std::size_t operator()(const element::ElementStyle& style) const noexcept;
  };
  std::unordered_map<element::ElementStyle, StyleRecord, KeyHash> entries_;
  std::size_t resolved_ = 0;
};

}  // namespace kiz_core::core::components
