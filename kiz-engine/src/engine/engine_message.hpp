// EngineMessage: everything that reaches the engine thread from outside
// (input, window environment, platform answers, HTTP results, host events,
// wake-ups, the stop request) travels as one of these over the engine
// channel. The variant's index is the message's number; code that matches on
// a message uses a visitor.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <kiz_core/base/any.hpp>
#include <kiz_core/core/engine_tree.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_core/element/timer.hpp>

namespace kiz_engine {

class FrameStats;

using kiz_core::core::NodeId;
using kiz_core::element::NodeEventPayload;

// RequestId: who asked for a fetch. Kind 1 is a component node (id is the
// node id), kind 0 the engine itself; `sequence` is the engine's fetch
// counter when the fetch started, so a late result of an earlier fetch for
// the same requester is told apart.
struct RequestId {
  uint32_t kind = 0;
  uint32_t id = 0;
  uint64_t sequence = 0;
  friend bool operator==(const RequestId&, const RequestId&) = default;
};

// FetchRequest: one request as the component tree queues it. `prepare`
// asks for the request to be completed before it is sent.
struct FetchRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::vector<uint8_t>> body;
  uint8_t prepare = 0;
};

// HttpResponseRecord: the head of a response.
struct HttpResponseRecord {
  std::string reason;
  std::string url;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> headers;
  uint16_t status = 0;
  uint8_t flags = 0;
};

// HttpResult: one part of a response. End and Error finish a fetch.
namespace http_result {
struct None {};
struct Head {
  HttpResponseRecord head;
};
struct Chunk {
  std::vector<uint8_t> bytes;
};
struct End {};
struct Error {
  std::string message;
};
}  // namespace http_result
using HttpResult = std::variant<http_result::None, http_result::Head, http_result::Chunk,
                                http_result::End, http_result::Error>;

// HttpOutcome: an asset loader's whole result: the bytes or an error text.
using HttpOutcome = std::expected<std::vector<uint8_t>, std::string>;

namespace message {

struct NodeEvent {
  NodeEventPayload payload;
  NodeId node = 0;
  uint8_t kind = 0;
};
struct ScrollOffset {
  NodeId node = 0;
  float x = 0.0f;
  float y = 0.0f;
  uint32_t extra = 0;
};
struct SelectionNodes {
  std::vector<NodeId> nodes;
};
struct SetActive {
  bool active = false;
};
struct TextInputGeometry {
  NodeId node = 0;
  std::array<float, 6> geometry{};
};
struct NodeValue {
  NodeId node = 0;
  uint32_t value = 0;
};
struct NodeSize {
  float width = 0.0f;
  float height = 0.0f;
  NodeId node = 0;
};
struct QueryAnswers {
  std::vector<kiz_core::core::QueryAnswer> answers;
};
struct Resize {
  float width = 0.0f;
  float height = 0.0f;
};
struct Wake {};
struct SurfaceMetrics {
  std::unique_ptr<kiz_core::core::SurfaceMetrics> record;
};
struct ShadersUnavailable {};
struct Displays {
  kiz_core::core::DisplayList displays;
};
struct ViewOffset {
  NodeId node = 0;
  float x = 0.0f;
  float y = 0.0f;
  std::array<float, 4> extra{};
};
struct ZoomScale {
  uint32_t set = 0;
  float scale = 0.0f;
  NodeId node = 0;
};
struct FrameReady {};
struct InteractionState {
  NodeId node = 0;
  uint32_t state = 0;
};
struct InputModality {
  bool pointer = false;
};
struct Relayout {};
struct Restyle {};
struct HttpResponse {
  HttpResult result;
  RequestId requester;
};
struct HttpBlockingResult {
  HttpOutcome outcome;
  FetchRequest request;
  RequestId requester;
};
struct KeepAlive {
  std::string first;
  std::string second;
  std::optional<kiz_core::base::AnyRc> handle;
};
struct Ignored {
  uint32_t kind = 0;
  std::string first;
  std::string second;
  std::optional<kiz_core::base::AnyRc> handle;
};
struct StatsRecorder {
  std::shared_ptr<FrameStats> recorder;
};
struct ThemeOverride {
  std::optional<kiz_core::base::AnyBox> theme;
};
struct RegisterFont {
  std::vector<uint8_t> bytes;
};
struct HostEvent {
  std::string name;
  nlohmann::json value;
};
struct HostReply {
  std::expected<nlohmann::json, std::string> reply;
};
struct NodeText {
  std::string text;
  NodeId node = 0;
  bool clear = false;
};
// AdvanceClock: moves the manual clock forward by `by`, then calls `done`.
struct AdvanceClock {
  std::move_only_function<void()> done;
  kiz_core::element::task::Duration by;
};
// RunAfterFlush: called with whether the engine settled.
struct RunAfterFlush {
  std::move_only_function<void(bool)> callback;
};
struct Stop {};

}  // namespace message

using EngineMessage = std::variant<
    message::NodeEvent, message::ScrollOffset, message::SelectionNodes, message::SetActive,
    message::TextInputGeometry, message::NodeValue, message::NodeSize, message::QueryAnswers,
    message::Resize, message::Wake, message::SurfaceMetrics, message::ShadersUnavailable,
    message::Displays, message::ViewOffset, message::ZoomScale, message::FrameReady,
    message::InteractionState, message::InputModality, message::Relayout, message::Restyle,
    message::HttpResponse, message::HttpBlockingResult, message::KeepAlive, message::Ignored,
    message::StatsRecorder, message::ThemeOverride, message::RegisterFont, message::HostEvent,
    message::HostReply, message::NodeText, message::AdvanceClock, message::RunAfterFlush,
    message::Stop>;

static_assert(std::variant_size_v<EngineMessage> == 33);
static_assert(std::is_same_v<std::variant_alternative_t<20, EngineMessage>, message::HttpResponse>);
static_assert(std::is_same_v<std::variant_alternative_t<32, EngineMessage>, message::Stop>);

}  // namespace kiz_engine
