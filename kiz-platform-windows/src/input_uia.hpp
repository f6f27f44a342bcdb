// UI Automation's entries into input: the view a provider speaks of, and
// ShowContextMenu. The answers are HRESULT values as 32-bit integers, so
// that this code builds without the Windows headers.
#pragma once

#include <cstdint>
#include <expected>

#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::mount {

// UIA_E_ELEMENTNOTAVAILABLE: the provider's window or node is gone.
inline constexpr int32_t kUiaElementNotAvailable = static_cast<int32_t>(0x80040201u);

// view_for_node: the view mounted for a node of a live surface of this
// thread (node 1 is the root view).
std::expected<view::ViewRef, int32_t> view_for_node(uint64_t surface_id, uint32_t node);

}  // namespace kiz_platform_windows::mount

namespace kiz_platform_windows::input {

// UIA_E_NOTSUPPORTED: the view has no context menu to open.
inline constexpr int32_t kUiaNotSupported = static_cast<int32_t>(0x80040204u);

// show_context_menu: ShowContextMenu of the provider of (surface, node): 0
// (S_OK) when a keyboard-style context menu was opened for the node's view
// (`context_menu_for_view`), kUiaNotSupported when nothing takes it, the
// lookup's error when the view is gone. A failure inside stops the program
// rather than unwinding into the COM caller.
int32_t show_context_menu(uint64_t surface_id, uint32_t node) noexcept;

}  // namespace kiz_platform_windows::input
