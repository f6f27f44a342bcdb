// Test support for the services: a script host with services (arguments,
// a configured context, spawned tasks) over a JsonHost, a driver that polls a
// future until it answers, a blocking pool that runs its jobs when the test
// says so, and temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <kiz_core/element/json_host.hpp>
#include <kiz_core/element/system.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/runtime/fs/dispatch.hpp>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kiz_testing {

namespace element = kiz_core::element;
namespace system_ = kiz_core::element::system;
namespace task = kiz_core::element::task;

// ServiceTestHost: the JSON host's values, with call arguments and services.
class ServiceTestHost final : public element::ScriptHost, public system_::ServiceHost {
 public:
  using Id = element::HostValueId;
  template <class T>
  using Result = element::HostResult<T>;

  element::JsonHost inner;
  std::vector<nlohmann::json> args;  // the current call's arguments
  system_::ServiceContext context = system_::ServiceContext::builtin();
  int contexts_made = 0;
  std::vector<system_::DeferredTask> spawned;

  // value: a host value of this host holding `v`.
  element::HostValue value(const nlohmann::json& v) { return rewrap(v); }
  nlohmann::json json_of(const element::HostValue& v) { return inner.to_json(v.id()); }

  // ServiceHost
  system_::ServiceContext service_context() override {
    ++contexts_made;
    return context;
  }
  void spawn_task(system_::DeferredTask task) override { spawned.push_back(std::move(task)); }
  element::HostCallback on_dispose(element::HostCallback) override {
    return [] {};
  }

  // ScriptHost
  element::HostValueKind kind(const Id& v) override { return inner.kind(v); }
  std::optional<bool> as_bool(const Id& v) override { return inner.as_bool(v); }
  std::optional<double> as_number(const Id& v) override { return inner.as_number(v); }
  std::optional<std::string> as_string(const Id& v) override { return inner.as_string(v); }
  std::optional<std::vector<uint8_t>> as_bytes(const Id& v) override { return inner.as_bytes(v); }
  Result<std::optional<uint64_t>> array_len(const Id& v) override { return inner.array_len(v); }
  Result<Id> get_index(const Id& v, uint64_t i) override { return inner.get_index(v, i); }
  Result<Id> get_property(const Id& v, std::string_view n) override {
    return inner.get_property(v, n);
  }
  Result<std::vector<std::string>> keys(const Id& v) override { return inner.keys(v); }
  std::optional<double> as_date(const Id& v) override { return inner.as_date(v); }
  std::optional<std::vector<uint8_t>> as_buffer(const Id& v) override { return inner.as_buffer(v); }
  nlohmann::json to_json(const Id& v) override { return inner.to_json(v); }
  std::string describe(const Id& v) override { return inner.describe(v); }
  element::HostResult<kiz_core::style::StyleDecls> to_style(const Id& v) override { return inner.to_style(v); }
  std::optional<uint32_t> as_node(const Id& v) override { return inner.as_node(v); }
  Id make_null_alias() override { return inner.make_null_alias(); }
  std::optional<kiz_core::base::AnyRc> as_native_object(const Id& v) override {
    return inner.as_native_object(v);
  }
  std::shared_ptr<element::HostFunction> as_function(const Id& v) override {
    return inner.as_function(v);
  }
  std::optional<kiz_core::base::AnyRc> as_shared_handle(const Id& v) override {
    return inner.as_shared_handle(v);
  }
  int released = 0;
  void release(const Id& v) override {
    ++released;
    inner.release(v);
  }
  Id make_undefined() override { return inner.make_undefined(); }
  Id make_null() override { return inner.make_null(); }
  Id make_bool(bool b) override { return inner.make_bool(b); }
  Id make_number(double n) override { return inner.make_number(n); }
  Result<Id> make_string(std::string_view t) override { return inner.make_string(t); }
  Result<Id> make_bytes(std::span<const uint8_t> b) override { return inner.make_bytes(b); }
  Result<Id> make_date(double t) override { return inner.make_date(t); }
  Result<Id> make_array(std::vector<Id> items) override {
    return inner.make_array(std::move(items));
  }
  Result<Id> make_object() override { return inner.make_object(); }
  Result<void> set_property(const Id& o, std::string_view n, const Id& v) override {
    return inner.set_property(o, n, v);
  }
  Result<Id> from_json(const nlohmann::json& v) override { return inner.from_json(v); }
  Result<Id> make_function(element::NativeFunction f) override {
    return inner.make_function(std::move(f));
  }
  Result<Id> make_instance(kiz_core::base::AnyRc o) override {
    return inner.make_instance(std::move(o));
  }
  Id argument(uint64_t index) override {
    if (index < args.size()) return inner.push(element::json_entry::Json{args[index]});
    return inner.make_undefined();
  }
  Id this_value() override { return inner.this_value(); }
  Result<Id> make_instance_alias(kiz_core::base::AnyRc o) override {
    return inner.make_instance_alias(std::move(o));
  }
  void accept_callback(element::HostCallback c) override { inner.accept_callback(std::move(c)); }
  std::optional<kiz_core::base::SharedStr> as_imported_asset(const Id& v) override {
    return inner.as_imported_asset(v);
  }

 private:
  element::HostValue rewrap(const nlohmann::json& v) {
    return element::HostValue(*this, inner.push(element::json_entry::Json{v}));
  }
};

// WakeSignal: a waker target that a test thread can wait on.
class WakeSignal final : public task::WakeTarget {
 public:
  void wake() const override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
      ++wakes_;
    }
    cv_.notify_all();
  }
  bool wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    const bool ok = cv_.wait_for(lock, timeout, [&] { return woken_; });
    woken_ = false;
    return ok;
  }
  int wakes() const {
    std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  mutable bool woken_ = false;
  mutable int wakes_ = 0;
};

// Poller: polls one pollable with its own waker.
struct Poller {
  std::shared_ptr<WakeSignal> signal = std::make_shared<WakeSignal>();
  task::Waker waker{signal};
  task::TaskContext cx{waker};

  template <class P>
  auto poll(P& pollable) {
    return pollable.poll(cx);
  }

  // drive: polls until the pollable answers, waiting for wakes in between.
  template <class P>
  auto drive(P& pollable, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    for (;;) {
      auto out = pollable.poll(cx);
      if (out) return std::move(*out);
      if (!signal->wait(timeout)) {
        ADD_FAILURE() << "a future did not answer in time";
        throw std::runtime_error("a future did not answer in time");
      }
    }
  }
};

// ManualPool: a blocking pool whose jobs run when the test runs them, on a
// thread of their own.
class ManualPool final : public kiz_core::runtime::fs::BlockingPool {
 public:
  uint64_t spawn(std::move_only_function<void()> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    return ++next_;
  }
  std::size_t queued() {
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }
  // run_one: runs the oldest job on a new thread and waits for it.
  bool run_one() {
    std::move_only_function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return false;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::thread worker([&] { job(); });
    worker.join();
    return true;
  }
  // drop_one: drops the oldest job unrun, as a pool that shuts down.
  bool drop_one() {
    std::move_only_function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return false;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<std::move_only_function<void()>> jobs_;
  uint64_t next_ = 0;
};

// utf8: a path as UTF-8 text.
inline std::string utf8(const std::filesystem::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// TempDir: a fresh folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() /
            ("kiz-fs-test-" + std::to_string(device()) + "-" + std::to_string(device()));
    std::filesystem::create_directories(path_);
    path_ = std::filesystem::canonical(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string text() const { return utf8(path_); }
  std::filesystem::path operator/(std::string_view rest) const { return path_ / from_utf8(rest); }

  void write(std::string_view relative, std::string_view content) const {
    const std::filesystem::path p = *this / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
  }
  std::string read(std::string_view relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void mkdir(std::string_view relative) const {
    std::filesystem::create_directories(*this / relative);
  }
  bool exists(std::string_view relative) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(*this / relative, ignored));
  }

  // snapshot: every entry below the folder with its size, for checking that
  // a refused call touched nothing.
  std::vector<std::pair<std::string, uintmax_t>> snapshot() const {
    std::vector<std::pair<std::string, uintmax_t>> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
      std::error_code ec;
      const uintmax_t size = entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
      out.emplace_back(utf8(entry.path()), size);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace kiz_testing
