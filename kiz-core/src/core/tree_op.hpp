// TreeOp and TreeError: the operations that change the component tree, as
// `ComponentTree::apply` takes them, and the ways they fail.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/canvas/drawing.hpp>
#include <kiz_core/core/engine_tree.hpp>
#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/core/tree_node.hpp>
#include <kiz_core/element/style_value.hpp>
#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/decl.hpp>

namespace kiz_core::core {

// --- TreeError ------------------------------------------------------------

namespace tree_error {
struct UnknownNode {
  uint32_t id;
};
struct DuplicateNode {
  uint32_t id;
};
struct NotAChild {
  uint32_t id;
};
struct BadAnchor {
  uint32_t id;
};
struct Cycle {
  uint32_t id;
};
struct TooManyNodes {
  uint64_t limit;
};
struct IdOutOfRange {
  uint32_t id;
};
}  // namespace tree_error

struct TreeError
    : std::variant<tree_error::UnknownNode, tree_error::DuplicateNode, tree_error::NotAChild,
                   tree_error::BadAnchor, tree_error::Cycle, tree_error::TooManyNodes,
                   tree_error::IdOutOfRange> {
  using variant::variant;

  // debug: the variant's name and its payload in parentheses,
  // "UnknownNode(7)".
  std::string debug() const;
  // op_error: the engine's form of the error.
  OpError op_error() const;
  // stops_batch: TooManyNodes and IdOutOfRange end the engine's batch.
  bool stops_batch() const noexcept { return index() == 5 || index() == 6; }
};

bool operator==(const TreeError& a, const TreeError& b);

using TreeResult = std::expected<void, TreeError>;

// --- TreeOp ---------------------------------------------------------------

using element::StyleValue;

// ElementKindCode: the creator's kind (0 to 21), mapped onto TreeNodeKind.
inline constexpr uint8_t kElementKindCodes = 22;
inline constexpr uint8_t kWebViewCode = 13;
// node_kind_for_code: the node kind of a code; shader codes 17 to 21 give
// kind 18. Codes above 21 give nothing.
std::optional<TreeNodeKind> node_kind_for_code(uint8_t code) noexcept;

// Duration: seconds and nanoseconds.
struct Duration {
  uint64_t seconds = 0;
  uint32_t nanos = 0;
};

namespace op {
struct Evaluate {
  std::string script;
  Duration time_limit;
  uint32_t node = 0;
  uint32_t call_id = 0;
};
struct SetCanvas {
  std::unique_ptr<canvas::CanvasDrawing> drawing;
  uint32_t node = 0;
};
struct Create {
  uint32_t node = 0;
  uint8_t kind = 0;  // ElementKindCode
};
struct CreateText {
  std::string text;
  uint32_t node = 0;
};
struct SetText {
  std::string text;
  uint32_t node = 0;
};
struct SetStyle {
  std::vector<style::StyleDecl> declarations;
  std::unique_ptr<style::ComputedStyle> style;
  uint32_t node = 0;
};
struct SetProp {
  StyleValue value;
  uint32_t node = 0;
};
struct Listen {
  uint32_t node = 0;
  uint8_t kind = 0;  // EventKind
  bool on = false;
};
struct Insert {
  bool has_anchor = false;
  uint32_t anchor = 0;
  uint32_t parent = 0;
  uint32_t child = 0;
};
struct Reserve {
  uint32_t node = 0;
};
struct RemoveChild {
  uint32_t parent = 0;
  uint32_t child = 0;
};
struct Remove {
  uint32_t node = 0;
};
struct Relay {
  std::array<uint64_t, 11> payload{};
};
struct Request {
  PlatformRequest request;
  uint32_t node = 0;
};
struct ComponentCall {
  std::array<uint64_t, 4> words{};
};
}  // namespace op

using TreeOp = std::variant<op::Evaluate, op::SetCanvas, op::Create, op::CreateText, op::SetText,
                            op::SetStyle, op::SetProp, op::Listen, op::Insert, op::Reserve,
                            op::RemoveChild, op::Remove, op::Relay, op::Request,
                            op::ComponentCall>;
static_assert(std::variant_size_v<TreeOp> == 15);

}  // namespace kiz_core::core
