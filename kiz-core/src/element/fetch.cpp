#include <fmt/format.h>

#include <kiz_core/access/network.hpp>
#include <kiz_core/element/fetch.hpp>

namespace kiz_core::element::fetch {

RequestRecord get_request(std::string_view url) { return get_request_owned(std::string(url)); }

RequestRecord get_request_owned(std::string url) {
  return RequestRecord{"GET", std::move(url), {}, std::nullopt, 1};
}

std::pair<std::shared_ptr<FetchReply>, FetchEntry> start_fetch(RequestRecord request) {
  auto reply = std::make_shared<FetchReply>();
  FetchEntry entry{std::make_unique<RequestRecord>(std::move(request)), reply};
  return {std::move(reply), std::move(entry)};
}

std::pair<std::shared_ptr<FontReply>, FontEntry> start_font_registration(
    std::vector<uint8_t> bytes) {
  auto reply = std::make_shared<FontReply>();
  FontEntry entry{std::move(bytes), reply};
  return {std::move(reply), std::move(entry)};
}

task::Task<FetchOutcome> fetch(RequestRecord request) {
  auto reply = system::core_request<FetchOutcome>(
      [request = std::move(request)]() mutable { return start_fetch(std::move(request)); });
  FetchOutcome outcome = co_await reply;
  co_return outcome;
}

bool admit_fetch(FetchEntry& entry, const access::AccessGrants& grants) {
  RequestRecord& request = *entry.request;
  access::CheckOutcome checked = access::check_fetch(grants, request.method, request.url);
  if (access::refused(checked)) {
    entry.reply->fill(fetch_outcome::Denied{
        fmt::format("fetch {} {} is not granted: {}", request.method, request.url,
                    access::network_hint(request.url, "network.hosts")),
        request.url});
    return false;
  }
  if (auto* rewritten = std::get_if<access::outcome::Rewritten>(&checked)) {
    request.url = std::move(rewritten->text);
  }
  return true;
}

void serve_fetch(FetchEntry entry, const access::AccessGrants& grants, FetchTransport& transport) {
  if (!admit_fetch(entry, grants)) return;
  RequestRecord& request = *entry.request;
  std::shared_ptr<FetchReply> reply = std::move(entry.reply);
  transport.start(std::move(request),
                  [reply = std::move(reply)](std::variant<ResponseRecord, std::string> answer) {
                    if (auto* response = std::get_if<ResponseRecord>(&answer)) {
                      reply->fill(fetch_outcome::Answered{std::move(*response)});
                    } else {
                      reply->fill(fetch_outcome::Failed{std::move(std::get<std::string>(answer))});
                    }
                  });
}

}  // namespace kiz_core::element::fetch
