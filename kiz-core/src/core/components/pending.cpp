#include <kiz_core/core/components/pending.hpp>

#include <algorithm>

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

void PendingReplies::abandon(uint32_t request_id) {
  auto it = entries_.find(request_id);
  if (it == entries_.end()) return;
  PendingReply dropped = std::move(it->second);
  entries_.erase(it);
  dropped.reply->fill(reply_outcome::Message{std::string(kRequesterGone)});
}

void FetchHandles::collect_abandoned(std::vector<uint32_t>& out) {
  // The ids go out in the order of the ids, not of the map.
  const std::size_t first = out.size();
  std::erase_if(entries_, [&out](const auto& entry) {
    if (!entry.second.expired()) return false;
    out.push_back(entry.first);
    return true;
  });
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

}  // namespace kiz_core::core::components
