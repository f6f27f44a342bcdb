// The component tree's HTTP client over the engine's HTTP layer.
//
// A request runs on its own worker thread (`net::HttpBackend`); the worker
// collects the response head and body and, at the end or on a failure,
// queues the answer and wakes the engine thread. The engine thread then calls
// `deliver`, which hands every queued answer to its request's callback:
// callbacks of `FetchTransport` always run on the engine thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <kiz_core/element/fetch.hpp>
#include <kiz_engine/net.hpp>

namespace kiz_engine {

class NetFetchTransport final : public kiz_core::element::fetch::FetchTransport {
 public:
  // `wake` is called from worker threads after an answer was queued.
  NetFetchTransport(std::shared_ptr<net::HttpBackend> backend, std::function<void()> wake);

  // start: engine thread. The request follows redirects.
  void start(kiz_core::element::fetch::RequestRecord request, Done done) override;

  // deliver: engine thread; answers how many callbacks ran.
  std::size_t deliver();

  // in_flight: requests started and not yet delivered.
  std::size_t in_flight() const noexcept { return in_flight_; }

  // Finished: one answer waiting for the engine thread.
  struct Finished {
    Done done;
    std::variant<kiz_core::element::fetch::ResponseRecord, std::string> answer;
  };
  struct Shared {
    std::mutex lock;
    std::vector<Finished> finished;
    std::function<void()> wake;
  };

 private:
  std::shared_ptr<net::HttpBackend> backend_;
  std::shared_ptr<Shared> shared_;
  std::size_t in_flight_ = 0;
};

// to_net_request: the HTTP layer's form of a component request.
net::RequestRecord to_net_request(kiz_core::element::fetch::RequestRecord request);

}  // namespace kiz_engine
