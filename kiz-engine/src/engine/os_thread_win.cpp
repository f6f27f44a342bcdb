#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <process.h>

#include <cerrno>
#include <string>
#include <utility>
#include <system_error>

#include <kiz_engine/engine/os_thread.hpp>

namespace kiz_engine {

namespace {

struct Start {
  std::move_only_function<void()> body;
  std::wstring name;
};

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

void name_thread(const std::wstring& name) {
  // SetThreadDescription exists from Windows 10 1607; look it up.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set != nullptr) set(GetCurrentThread(), name.c_str());
}

unsigned __stdcall run(void* argument) {
  std::unique_ptr<Start> start(static_cast<Start*>(argument));
  name_thread(start->name);
  auto body = std::move(start->body);
  start.reset();
  body();
  return 0;
}

class WinThread final : public OsThread {
 public:
  explicit WinThread(HANDLE handle) : handle_(handle) {}
  ~WinThread() override {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  void join() override {
    if (handle_ == nullptr) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(std::exchange(handle_, nullptr));
  }
  void detach() override {
    if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<OsThread> start_os_thread(const char* name, std::size_t stack_size,
                                          std::move_only_function<void()> body) {
  auto start = std::make_unique<Start>();
  start->body = std::move(body);
  for (const char* c = name; *c != '\0'; ++c) start->name.push_back(static_cast<wchar_t>(*c));
  const uintptr_t handle =
      _beginthreadex(nullptr, static_cast<unsigned>(stack_size), &run, start.get(),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    throw std::system_error(errno, std::generic_category(), "failed to spawn thread");
  }
  start.release();
  return std::make_unique<WinThread>(reinterpret_cast<HANDLE>(handle));
}

}  // namespace kiz_engine
