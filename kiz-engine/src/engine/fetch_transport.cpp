#include <kiz_engine/engine/fetch_transport.hpp>

#include <utility>

namespace kiz_engine {

namespace fetch = kiz_core::element::fetch;

namespace {

// Collecting: the state of one running request, on its worker thread.
struct Collecting {
  std::weak_ptr<NetFetchTransport::Shared> shared;
  fetch::FetchTransport::Done done;
  fetch::ResponseRecord response;
  bool finished = false;

  void finish(std::variant<fetch::ResponseRecord, std::string> answer) {
    if (finished) return;
    finished = true;
    std::shared_ptr<NetFetchTransport::Shared> live = shared.lock();
    if (!live) return;  // the engine is gone: nobody waits
    std::function<void()> wake;
    {
      std::lock_guard guard(live->lock);
      live->finished.push_back(NetFetchTransport::Finished{std::move(done), std::move(answer)});
      wake = live->wake;
    }
    if (wake) wake();
  }

  void on_event(net::FetchEvent event) {
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, net::fetch_event::Head>) {
            response.status = e.head.status;
            response.status_text = std::move(e.head.status_text);
            response.url = std::move(e.head.url);
            response.headers = std::move(e.head.headers);
          } else if constexpr (std::is_same_v<T, net::fetch_event::Chunk>) {
            response.body.insert(response.body.end(), e.bytes.begin(), e.bytes.end());
          } else if constexpr (std::is_same_v<T, net::fetch_event::End>) {
            finish(std::move(response));
          } else if constexpr (std::is_same_v<T, net::fetch_event::Failed>) {
            finish(std::move(e.message));
          }
        },
        event);
  }
};

}  // namespace

net::RequestRecord to_net_request(fetch::RequestRecord request) {
  net::RequestRecord out;
  out.method = std::move(request.method);
  out.url = std::move(request.url);
  out.headers = std::move(request.headers);
  if (request.body) {
    out.body = net::request_body::Bytes{std::move(*request.body)};
  } else {
    out.body = net::request_body::None{};
  }
  out.follow_redirects = true;
  return out;
}

NetFetchTransport::NetFetchTransport(std::shared_ptr<net::HttpBackend> backend,
                                     std::function<void()> wake)
    : backend_(std::move(backend)), shared_(std::make_shared<Shared>()) {
  shared_->wake = std::move(wake);
}

void NetFetchTransport::start(fetch::RequestRecord request, Done done) {
  if (!backend_) {
    done(std::string("this host has no HTTP client"));
    return;
  }
  auto collecting = std::make_shared<Collecting>();
  collecting->shared = shared_;
  collecting->done = std::move(done);
  auto sink = std::make_shared<net::EventSink>(
      [collecting](net::FetchEvent event) { collecting->on_event(std::move(event)); });
  ++in_flight_;
  // The handle is dropped: that does not cancel the request.
  (void)backend_->start(to_net_request(std::move(request)), std::move(sink));
}

std::size_t NetFetchTransport::deliver() {
  std::vector<Finished> finished;
  {
    std::lock_guard guard(shared_->lock);
    finished = std::exchange(shared_->finished, {});
  }
  // The callbacks fill reply cells and wake tasks; they run with no lock.
  for (Finished& answer : finished) {
    Done done = std::move(answer.done);
    if (in_flight_ > 0) --in_flight_;
    done(std::move(answer.answer));
  }
  return finished.size();
}

}  // namespace kiz_engine
