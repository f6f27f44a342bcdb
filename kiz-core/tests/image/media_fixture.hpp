// Shared pieces of the media tests: a temporary folder, byte helpers and a
// scripted HTTP agent that stands in for the engine's client.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <kiz_core/image/cache.hpp>
#include <kiz_core/image/fetch.hpp>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace kiz_testing::media {

namespace image = kiz_core::image;

class TempFolder {
 public:
  TempFolder() {
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() /
            ("kiz-media-test-" + std::to_string(device()) + "-" + std::to_string(device()));
    std::filesystem::create_directories(path_);
    path_ = std::filesystem::canonical(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // native: the UTF-8 path of `relative` (written with "/") below the folder.
  std::string native(std::string_view relative = {}) const {
    std::filesystem::path p = path_;
    if (!relative.empty()) p /= std::filesystem::path(std::string(relative)).make_preferred();
    return image::path_text(p.lexically_normal());
  }
  void write(std::string_view relative, std::string_view content) const {
    const std::filesystem::path p = path_ / std::filesystem::path(std::string(relative));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
  }
  void mkdir(std::string_view relative) const {
    std::filesystem::create_directories(path_ / std::filesystem::path(std::string(relative)));
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
inline std::string text_of(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// Reply: a scripted answer of the fake agent.
struct Reply {
  uint16_t status = 200;
  image::HeaderList headers;
  std::string body;
  std::optional<uint64_t> stated;  // the Content-Length the agent reports
  std::string error;               // a transport error instead of an answer
};

// FakeResponse: serves a body, optionally in a fixed chunk size.
class FakeResponse final : public image::HttpResponse {
 public:
  FakeResponse(Reply reply, std::function<void(std::size_t)> on_read)
      : reply_(std::move(reply)), on_read_(std::move(on_read)) {}
  uint16_t status() const override { return reply_.status; }
  const image::HeaderList& headers() const override { return reply_.headers; }
  std::optional<uint64_t> content_length() const override { return reply_.stated; }
  std::expected<std::size_t, std::string> read(std::span<uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), reply_.body.size() - position_);
    std::copy_n(reply_.body.data() + position_, n, buffer.data());
    position_ += n;
    if (on_read_) on_read_(position_);
    return n;
  }

 private:
  Reply reply_;
  std::size_t position_ = 0;
  std::function<void(std::size_t)> on_read_;
};

// Script: what the process's fake agents answer; one per test.
struct Script {
  struct Sent {
    std::string url;
    image::HeaderList headers;
    bool loopback;
  };
  std::mutex lock;
  std::function<Reply(const std::string& url, const image::HeaderList&)> answer;
  std::function<void(std::size_t)> on_read;
  std::vector<Sent> sent;
};

inline Script*& current_script() {
  static Script* s = nullptr;
  return s;
}

class ScriptedAgent final : public image::HttpAgent {
 public:
  explicit ScriptedAgent(bool loopback) : loopback_(loopback) {}
  std::expected<std::unique_ptr<image::HttpResponse>, std::string> get(
      const std::string& url, const image::HeaderList& headers) override {
    Script* s = current_script();
    if (s == nullptr) return std::unexpected(std::string("no script"));
    std::function<Reply(const std::string&, const image::HeaderList&)> answer;
    {
      std::lock_guard guard(s->lock);
      s->sent.push_back({url, headers, loopback_});
      answer = s->answer;
    }
    Reply r = answer(url, headers);
    if (!r.error.empty()) return std::unexpected(r.error);
    return std::make_unique<FakeResponse>(std::move(r), s->on_read);
  }

 private:
  bool loopback_;
};

// ScriptedFetch: installs the scripted agents (once per process) and makes
// `script` the current one for the test.
class ScriptedFetch : public ::testing::Test {
 protected:
  Script script;
  void SetUp() override {
    static const bool installed = image::install_http_agents(
        [](bool loopback) { return std::make_shared<ScriptedAgent>(loopback); });
    (void)installed;
    current_script() = &script;
  }
  void TearDown() override { current_script() = nullptr; }
};

}  // namespace kiz_testing::media
