// Pending replies: requests answered later and in pieces (an HTTP response
// head, body chunks, an end or a failure). The tree keeps one
// `PendingReply` per request id; the waiting task holds the other
// reference to the entry's `ReplyCell`. Engine thread only.
#pragma once

#include <cstdint>
#include <kiz_core/element/system/host_task.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kiz_core::core::components {

// ResponseHead: the head of an HTTP response as the engine hands it over;
// passed through unchanged. The empty head has empty texts, no headers,
// status 0 and flag 0.
struct ResponseHead {
  std::string status_text;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  uint16_t status = 0;
  uint8_t flags = 0;
};

// ReplyOutcome: what a request's `ReplyCell` is answered with.
namespace reply_outcome {
struct Response {
  ResponseHead head;
  std::vector<uint8_t> body;
};
struct Message {
  std::string text;
};
struct TextAndBytes {
  std::string text;
  std::vector<uint8_t> bytes;
};
}  // namespace reply_outcome
using ReplyOutcome =
    std::variant<reply_outcome::Response, reply_outcome::Message, reply_outcome::TextAndBytes>;

using ReplyCell = element::system::ReplyCell<ReplyOutcome>;

// PendingReply: one request in flight.
struct PendingReply {
  ResponseHead head;
  std::vector<uint8_t> body;
  std::shared_ptr<ReplyCell> reply;
};

// ReplyEvent: what the engine reports for a request, by kind 0 to 4.
namespace reply_event {
struct None {};
struct Head {
  ResponseHead head;
};
struct Chunk {
  std::vector<uint8_t> bytes;
};
struct End {};
struct Failure {
  std::string message;
};
}  // namespace reply_event
struct ReplyEvent {
  std::variant<reply_event::None, reply_event::Head, reply_event::Chunk, reply_event::End,
               reply_event::Failure>
      kind;
};

// PendingReplies: the pending-reply table and its id counter.
class PendingReplies {
 public:
  // open: stores a fresh entry (empty head and body) for `reply` under the
  // next id and answers the id. An entry still under that id is replaced.
  uint32_t open(std::shared_ptr<ReplyCell> reply);
  // deliver: one event for `request_id`; true while the request stays open.
  // An unknown id, an entry whose task is gone (nobody else holds the
  // cell), an end and a failure answer false.
  bool deliver(uint32_t request_id, ReplyEvent event);

  // abandon: removes the request; its waiting task is answered with
  // kRequesterGone, so that it ends.
  void abandon(uint32_t request_id);

  bool contains(uint32_t request_id) const { return entries_.contains(request_id); }
  std::size_t size() const noexcept { return entries_.size(); }
  uint32_t next_id() const noexcept { return next_id_; }

 private:
  std::unordered_map<uint32_t, PendingReply> entries_;
  uint32_t next_id_ = 0;
};

inline constexpr std::string_view kRequesterGone = "the requester of the fetch is gone";

// FetchHandles: the fetch-handle table: per fetch of the tree (by request
// id), the handle that its requester holds. A requester that is gone (its
// task dropped, its node unmounted) has given its handle up.
class FetchHandles {
 public:
  // track: the requester of fetch `request_id` holds `handle`.
  void track(uint32_t request_id, std::weak_ptr<const void> handle) {
    entries_.insert_or_assign(request_id, std::move(handle));
  }
  // forget: the fetch ended; nothing is collected for it.
  void forget(uint32_t request_id) { entries_.erase(request_id); }
  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  // collect_abandoned: removes every entry whose handle nobody holds any
  // more and appends its request id to `out`.
  void collect_abandoned(std::vector<uint32_t>& out);

 private:
  std::unordered_map<uint32_t, std::weak_ptr<const void>> entries_;
};

}  // namespace kiz_core::core::components
