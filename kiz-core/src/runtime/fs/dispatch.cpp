#include <fmt/format.h>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/system/io_error.hpp>
#include <kiz_core/runtime/fs/dispatch.hpp>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace kiz_core::runtime::fs {

namespace {

thread_local BlockingPool* t_pool = nullptr;

void name_this_thread() {
#ifdef _WIN32
  // SetThreadDescription is missing on older systems: looked up at run time.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) set_description(GetCurrentThread(), L"kiz-files");
#else
  pthread_setname_np(pthread_self(), "kiz-files");
#endif
}

}  // namespace

BlockingPool* current_blocking_pool() noexcept { return t_pool; }

EnterBlockingPool::EnterBlockingPool(BlockingPool* pool) noexcept
    : previous_(std::exchange(t_pool, pool)) {}

EnterBlockingPool::~EnterBlockingPool() { t_pool = previous_; }

std::string detail::join_failure_text(uint64_t task, const JoinFailure& failure) {
  if (failure.cancelled) return fmt::format("task {} was cancelled", task);
  if (!failure.message) return fmt::format("task {} panicked", task);
  return fmt::format("task {} panicked with message {}", task, access::quoted(*failure.message));
}

std::optional<std::string> detail::abort_message() {
  try {
    throw;
  } catch (const base::Panic& panic) {
    return panic.message();
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> detail::start_files_thread(std::move_only_function<void()> body) {
  try {
    std::thread thread([body = std::move(body)]() mutable {
      name_this_thread();
      // A thread main records what stops it; the step's reply is dropped
      // unsent, which its waiter reports.
      if (std::optional<std::string> failure = base::catch_panic([&] { body(); })) {
        KIZ_WARN("kiz_core::runtime::fs", "fs: a blocking step stopped: {}", *failure);
      }
      body = nullptr;
    });
    thread.detach();
  } catch (const std::system_error& error) {
    return element::system::IoError::from_errno(error.code().value()).text();
  }
  return std::nullopt;
}

}  // namespace kiz_core::runtime::fs
