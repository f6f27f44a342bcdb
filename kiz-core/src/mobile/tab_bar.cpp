#include <kiz_core/element/system/decode.hpp>
#include <kiz_core/mobile/tab_bar.hpp>

namespace kiz_core::mobile::tab_bar {

using element::Decoded;
using element::HostValue;
using element::HostValueKind;

Decoded<TabBarItem> decode_item(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error("an object"));
  element::HostResult<HostValue> title = value.get_property("title");
  if (!title) return std::unexpected(std::move(title.error()));
  if (title->is_nullish()) return std::unexpected(std::string("`title` is missing"));
  Decoded<base::SharedStr> title_text = title->to_shared_str();
  if (!title_text) {
    return std::unexpected(element::prefix_property("title", title_text.error()));
  }
  Decoded<std::optional<base::SharedStr>> icon = value.optional_string_property("icon");
  if (!icon) return std::unexpected(std::move(icon.error()));
  return TabBarItem{std::move(*title_text), std::move(*icon)};
}

Decoded<std::vector<TabBarItem>> decode_items(const HostValue& value) {
  return element::system::read_list<TabBarItem>(value, decode_item);
}

Decoded<uint32_t> decode_selected_index(const HostValue& value) { return value.to_u32(); }

Decoded<bool> decode_hidden(const HostValue& value) { return value.to_bool(); }

}  // namespace kiz_core::mobile::tab_bar
