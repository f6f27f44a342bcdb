// A small HTTP/1.1 server on 127.0.0.1 for picture-load tests: each path
// answers a fixed status and body (with Content-Length, then the connection
// closes). A route may hold the second half of its body until the test
// opens its gate, so that a test can act while a body is being read.
// Windows only (Winsock).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace image_testing {

class LocalHttpServer {
 public:
  struct Route {
    int status = 200;
    std::vector<uint8_t> body;
    bool gated = false;  // the second half waits for `open_gate`
  };

  LocalHttpServer() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!started_) return;
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    int len = sizeof(addr);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      closesocket(listener_);
      listener_ = INVALID_SOCKET;
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~LocalHttpServer() {
    open_gate();
    stopping_ = true;
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    if (thread_.joinable()) thread_.join();
    for (std::thread& t : connections_) t.join();
    if (started_) WSACleanup();
  }

  bool ready() const { return port_ != 0; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void route(const std::string& path, Route r) {
    std::lock_guard lock(lock_);
    routes_[path] = std::move(r);
  }
  void open_gate() {
    {
      std::lock_guard lock(lock_);
      gate_open_ = true;
    }
    wake_.notify_all();
  }
  // requests: how many requests reached `path`.
  int requests(const std::string& path) {
    std::lock_guard lock(lock_);
    return counts_[path];
  }

 private:
  void serve() {
    for (;;) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      if (stopping_) {
        closesocket(client);
        return;
      }
      connections_.emplace_back([this, client] { answer(client); });
    }
  }

  void answer(SOCKET client) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        closesocket(client);
        return;
      }
      request.append(buffer, static_cast<size_t>(n));
    }
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    Route r;
    bool found = false;
    {
      std::lock_guard lock(lock_);
      ++counts_[path];
      if (auto it = routes_.find(path); it != routes_.end()) {
        r = it->second;
        found = true;
      }
    }
    if (!found) r = Route{404, std::vector<uint8_t>{'n', 'o'}, false};
    const std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Type: application/octet-stream\r\n" +
                             "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
    send_all(client, head.data(), head.size());
    const size_t half = r.gated ? r.body.size() / 2 : r.body.size();
    send_all(client, reinterpret_cast<const char*>(r.body.data()), half);
    if (r.gated) {
      std::unique_lock lock(lock_);
      wake_.wait(lock, [&] { return gate_open_; });
    }
    send_all(client, reinterpret_cast<const char*>(r.body.data()) + half, r.body.size() - half);
    shutdown(client, SD_SEND);
    while (recv(client, buffer, sizeof(buffer), 0) > 0) {
    }
    closesocket(client);
  }

  static void send_all(SOCKET s, const char* data, size_t size) {
    while (size > 0) {
      const int n = send(s, data, static_cast<int>(size), 0);
      if (n <= 0) return;
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  bool started_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> connections_;  // touched only by the accept thread, then joined
  std::mutex lock_;
  std::condition_variable wake_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> counts_;
  bool gate_open_ = false;
};

}  // namespace image_testing
