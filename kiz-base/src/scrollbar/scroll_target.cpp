#include <kiz_base/scrollbar/scroll_target.hpp>

#include <kiz_base/lib/decode.hpp>

namespace kiz_base::scrollbar {

std::optional<uint32_t> observed_node(const ScrollTarget& target) {
  if (const auto* node = std::get_if<scroll_target::Node>(&target)) return node->id;
  return std::nullopt;
}

kiz_core::element::Decoded<ScrollTarget> to_scroll_target(
    const kiz_core::element::HostValue& value) {
  if (value.is_nullish()) return ScrollTarget(scroll_target::None{});
  kiz_core::element::Decoded<uint32_t> node = lib::to_node(value);
  if (!node) return std::unexpected(std::move(node.error()));
  return ScrollTarget(scroll_target::Node{*node});
}

}  // namespace kiz_base::scrollbar
