#include <fmt/format.h>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/url.hpp>
#include <kiz_core/base/log.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/requests.hpp>
#include <kiz_core/element/open_url.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core {

namespace fetch = element::fetch;
namespace system_ = element::system;
namespace task = element::task;

namespace {

constexpr std::string_view kTarget = "kiz_core::core::components";

const access::AccessGrants& grants_of(const ComponentTree& tree) {
  return components::grants_in_force(tree);
}

std::shared_ptr<task::ComponentExecutor> executor_of(ComponentTree& tree) {
  reactive::ReactiveRuntime& runtime =
      tree.runtime != nullptr ? *tree.runtime : reactive::ReactiveRuntime::current();
  if (runtime.executor == nullptr) base::panic(std::string(system_::kNoExecutor));
  return runtime.executor;
}

// forward_reply: waits for the pending reply of a queued fetch and fills
// the requester's reply with its outcome, unless the requester is gone.
task::Task<void> forward_reply(system_::ReplyWait<components::ReplyOutcome> wait,
                               std::weak_ptr<fetch::FetchReply> requester) {
  components::ReplyOutcome outcome = co_await wait;
  std::shared_ptr<fetch::FetchReply> reply = requester.lock();
  if (!reply) co_return;
  if (auto* response = std::get_if<components::reply_outcome::Response>(&outcome)) {
    fetch::ResponseRecord record;
    record.status_text = std::move(response->head.status_text);
    record.url = std::move(response->head.url);
    record.headers = std::move(response->head.headers);
    record.status = response->head.status;
    record.body = std::move(response->body);
    reply->fill(fetch::fetch_outcome::Answered{std::move(record)});
  } else if (auto* message = std::get_if<components::reply_outcome::Message>(&outcome)) {
    reply->fill(fetch::fetch_outcome::Failed{std::move(message->text)});
  } else {
    reply->fill(fetch::fetch_outcome::Failed{
        std::move(std::get<components::reply_outcome::TextAndBytes>(outcome).text)});
  }
}

// queue_fetch: a fetch for the engine's network side: after the grants, a
// pending reply under a fresh request id, the request in the outgoing fetch
// list and the requester's reply in the fetch-handle table. Only a weak
// reference to the requester's reply stays with the tree, so that a
// requester that is gone leaves its handle expired.
void queue_fetch(ComponentTree& tree, fetch::FetchEntry entry) {
  if (!fetch::admit_fetch(entry, grants_of(tree))) return;
  auto cell = std::make_shared<components::ReplyCell>();
  ComponentTree::EventState& state = tree.event_state();
  const uint32_t id = state.replies.open(cell);
  state.outgoing_fetches.push_back(components::OutgoingFetch{id, std::move(*entry.request)});
  state.fetch_handles.track(id, entry.reply);
  executor_of(tree)->insert_task(
      0, task::boxed(forward_reply(system_::ReplyWait<components::ReplyOutcome>(std::move(cell)),
                                   entry.reply)));
}

}  // namespace

namespace components {

bool is_unicode_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control(char32_t c) noexcept { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// has_space_or_control: decodes UTF-8; bytes that are not UTF-8 count as
// neither.
bool has_space_or_control(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0) {
      c = lead & 0x1F;
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      c = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      c = lead & 0x07;
      length = 4;
    }
    if (length > 1) {
      if (i + length > text.size()) return false;
      for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
    }
    if (is_unicode_space(c) || is_control(c)) return true;
    i += length;
  }
  return false;
}

}  // namespace components

namespace components::open_url {

std::optional<std::string> check_address(std::string_view address) {
  if (address.size() > kMaxOpenAddressBytes) {
    return fmt::format("openUrl: a URL has at most {} bytes (this one has {})",
                       kMaxOpenAddressBytes, address.size());
  }
  if (components::has_space_or_control(address)) {
    return std::string("openUrl: a URL has no whitespace or control characters");
  }
  const std::optional<std::string> scheme = access::url::read_scheme(address);
  if (!scheme) {
    return fmt::format("openUrl: not a URL: {} ({})", "relative URL without a base", address);
  }
  std::optional<access::url::Url> parsed;
  if (access::url::is_special(*scheme)) {
    parsed = access::url::parse(address);
    if (!parsed) return fmt::format("openUrl: not a URL: {} ({})", "invalid URL", address);
  }
  for (std::string_view refused :
       {"data", "blob", "file", "about", "asset", "vbscript", "javascript"}) {
    if (*scheme == refused) return fmt::format("openUrl: `{}:` URLs are not opened", *scheme);
  }
  if ((*scheme == "http" || *scheme == "https") && (!parsed->host || parsed->host->empty())) {
    return fmt::format("openUrl: a web address has a host ({})", address);
  }
  return std::nullopt;
}

}  // namespace components::open_url

ComponentTree::EventState& ComponentTree::event_state() {
  if (event_state_ == nullptr) event_state_ = std::make_shared<EventState>();
  return *event_state_;
}

void ComponentTree::flush_deferred_requests() {
  reactive::ReactiveRuntime* runtime =
      this->runtime != nullptr ? this->runtime : *reactive::ReactiveRuntime::runtime_slot();
  if (runtime == nullptr || runtime->executor == nullptr) return;
  std::deque<task::CoreCommand> batch = runtime->executor->take_commands();
  while (!batch.empty()) {
    task::CoreCommand request = std::move(batch.front());
    batch.pop_front();
    handle_request(std::move(request));
  }
}

void ComponentTree::handle_request(task::CoreCommand request) {
  if (request.tag != system_::kServiceEntryTag || !request.payload) {
    KIZ_WARN(kTarget, "a request with tag {:#x} is dropped", request.tag);
    return;
  }
  base::AnyBox& payload = *request.payload;
  if (auto* entry = payload.try_get<fetch::FetchEntry>()) {
    if (fetch_transport == nullptr) {
      queue_fetch(*this, std::move(*entry));
    } else {
      fetch::serve_fetch(std::move(*entry), grants_of(*this), *fetch_transport);
    }
    return;
  }
  if (auto* entry = payload.try_get<element::open_url::OpenUrlEntry>()) {
    components::handle_component_request(*this,
                                         components::component_request::OpenUrl{std::move(*entry)});
    return;
  }
  if (auto* entry = payload.try_get<components::ComponentRequest>()) {
    components::handle_component_request(*this, std::move(*entry));
    return;
  }
  if (auto* entry = payload.try_get<fetch::FontEntry>()) {
    // The text engine that registers fonts belongs to the engine, which
    // takes these entries before they reach the tree; answered so that the
    // waiting task does not wait forever.
    entry->reply->fill(fetch::font_outcome::Failed{"no text engine registers fonts here"});
    return;
  }
  KIZ_WARN(kTarget, "a request of a kind the tree does not serve is dropped");
}

bool ComponentTree::deliver_reply_event(uint32_t request_id, components::ReplyEvent event) {
  EventState& state = event_state();
  const bool open = state.replies.deliver(request_id, std::move(event));
  if (!open) state.fetch_handles.forget(request_id);
  return open;
}

std::vector<components::OutgoingFetch> ComponentTree::take_outgoing_fetches() {
  return std::exchange(event_state().outgoing_fetches, {});
}

}  // namespace kiz_core::core
