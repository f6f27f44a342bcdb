// CanvasDrawing: the recorded drawing of a canvas node, stored shared in the
// node. This is the part the node tree reads: the commands, the image
// entries, the resource table and the bindings that tie commands to the
// node's style; resolving and painting them belong to the canvas code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <kiz_core/base/shared_str.hpp>

namespace kiz_core::canvas {

// CanvasCommand: one drawing command, a kind (its position in the painter's
// command enumeration) with its numbers; the image command (kind 34) names
// its source.
struct CanvasCommand {
  uint8_t kind = 0;
  std::vector<float> numbers;
  base::SharedStr source;
  friend bool operator==(const CanvasCommand&, const CanvasCommand&) = default;
};
inline constexpr uint8_t kImageCommand = 34;

// CanvasBinding: ties command `command` to the node's style. Kinds 0 and 1
// are the fit bindings (values: align x, align y, origin x, origin y, view
// width, view height); kind 9 is a background fill.
struct CanvasBinding {
  uint32_t command = 0;
  uint32_t kind = 0;
  std::array<float, 6> values{};
  uint8_t flag = 0;
  friend bool operator==(const CanvasBinding&, const CanvasBinding&) = default;
};

struct CanvasFit {
  uint32_t kind = 0;
  float view_width = 0.0f;
  float view_height = 0.0f;
};

struct CanvasDrawing {
  std::vector<CanvasCommand> commands;
  std::vector<uint32_t> images;
  std::vector<base::SharedStr> resources;
  std::vector<CanvasBinding> bindings;

  friend bool operator==(const CanvasDrawing&, const CanvasDrawing&) = default;

  // has_background_fill: whether any binding has kind 9.
  bool has_background_fill() const noexcept {
    for (const CanvasBinding& b : bindings) {
      if (b.kind == 9) return true;
    }
    return false;
  }

  // fit: the first binding of kind 0 or 1, or none.
  std::optional<CanvasFit> fit() const noexcept {
    for (const CanvasBinding& b : bindings) {
      if (b.kind == 0 || b.kind == 1) return CanvasFit{b.kind, b.values[4], b.values[5]};
    }
    return std::nullopt;
  }

  // has_binding: whether any binding has `kind`.
  bool has_binding(uint32_t kind) const noexcept {
    for (const CanvasBinding& b : bindings) {
      if (b.kind == kind) return true;
    }
    return false;
  }
};

}  // namespace kiz_core::canvas
