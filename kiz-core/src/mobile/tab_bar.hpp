// The mobile tab bar's script-facing parts: its items and the decoders of
// its props "items", "selectedIndex" and "hidden".
#pragma once

#include <cstdint>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/host_value.hpp>
#include <optional>
#include <vector>

namespace kiz_core::mobile {

// TabBar: the hosted component `kiz_core::mobile::TabBar`. Its view (the
// native element "kiz/tab-bar") joins with the hosted-component machinery.
class TabBar;

namespace tab_bar {

// TabBarItem: one item: a required title and an optional icon.
struct TabBarItem {
  base::SharedStr title;
  std::optional<base::SharedStr> icon;

  friend bool operator==(const TabBarItem&, const TabBarItem&) = default;
};

// decode_item: an object with `title` and an optional `icon`.
element::Decoded<TabBarItem> decode_item(const element::HostValue& value);
// The prop decoders, in the order of the props schema.
element::Decoded<std::vector<TabBarItem>> decode_items(const element::HostValue& value);
element::Decoded<uint32_t> decode_selected_index(const element::HostValue& value);
element::Decoded<bool> decode_hidden(const element::HostValue& value);

}  // namespace tab_bar
}  // namespace kiz_core::mobile
