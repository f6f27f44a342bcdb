// The records that the node flush boxes into mount operations for the
// platform: the picture of an image node, the bar settings of a page root,
// the window a layout root belongs to and the content of a media node.
// Copies only: the platform reads them on the user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/element/style_value.hpp>
#include <kiz_core/image/source.hpp>

namespace kiz_core::core {

// ImageOutput: carried by `SetImage`. The sources are resolved for the
// display scale; an absent one is not set.
struct ImageOutput {
  float option_a = 0.0f;
  float option_b_number = 0.0f;
  uint32_t option_b_word = 0;
  std::optional<image::ImageSource> source;
  std::optional<image::ImageSource> placeholder;
  // The inherited paint context, for a picture that follows the current
  // colour: the flag and the colour (0 otherwise).
  bool follows_color = false;
  uint32_t current_color = 0;
  // The node's object-fit byte; unset (255) is sent as 0.
  uint8_t object_fit = 0;
};

// ImageOutput flag byte of `SetImage`.
inline constexpr uint8_t kImageFollowsColor = 1;

// InputContentBox: carried by `SetTextInputStyle` when a text input is
// placed: where its text area lies inside the view (left and top insets)
// and its size.
struct InputContentBox {
  float left = 0.0f;
  float top = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const InputContentBox&, const InputContentBox&) = default;
};

// PageBarOutput: carried by `SetNavigationState` for a page root: the page's
// bar settings as its props gave them.
struct PageBarOutput {
  std::vector<element::StyleValue> values;
};

// WindowAssociation: carried by `SetNavigationGroup` for a layout root: the
// window it is shown in (1: the main window).
struct WindowAssociation {
  NodeId node = 0;
  uint32_t window = 1;
};

// MediaOutput: carried by `SetNativeProps` for a web view or video.
struct MediaOutput {
  bool video = false;
  uint8_t object_fit = 1;
};

}  // namespace kiz_core::core
