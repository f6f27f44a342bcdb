#include <kiz_core/core/components/pending.hpp>

namespace kiz_core::core::components {

uint32_t PendingReplies::open(std::shared_ptr<ReplyCell> reply) {
  const uint32_t id = next_id_++;
  entries_.insert_or_assign(id, PendingReply{ResponseHead{}, {}, std::move(reply)});
  return id;
}

bool PendingReplies::deliver(uint32_t request_id, ReplyEvent event) {
  auto it = entries_.find(request_id);
  if (it == entries_.end()) return false;
  // The task that waited gave its cell up: nobody reads an answer any more.
  if (it->second.reply.use_count() <= 1) {
    PendingReply dropped = std::move(it->second);
    entries_.erase(it);
    return false;
  }
  PendingReply& entry = it->second;
  struct Visit {
    PendingReplies& self;
    decltype(it) at;
    PendingReply& entry;
    bool operator()(reply_event::None&) const { return true; }
    bool operator()(reply_event::Head& e) const {
      entry.head = std::move(e.head);
      return true;
    }
    bool operator()(reply_event::Chunk& e) const {
      entry.body.insert(entry.body.end(), e.bytes.begin(), e.bytes.end());
      return true;
    }
    bool operator()(reply_event::End&) const {
      PendingReply done = std::move(entry);
      self.entries_.erase(at);
      done.reply->fill(reply_outcome::Response{std::move(done.head), std::move(done.body)});
      return false;
    }
    bool operator()(reply_event::Failure& e) const {
      PendingReply done = std::move(entry);
      self.entries_.erase(at);
      done.reply->fill(reply_outcome::Message{std::move(e.message)});
      return false;
    }
  };
  return std::visit(Visit{*this, it, entry}, event.kind);
}

}  // namespace kiz_core::core::components
