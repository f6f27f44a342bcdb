#ifndef _WIN32
#include <pthread.h>

#include <cstring>
#include <system_error>

#include <kiz_core/base/panic.hpp>
#include <kiz_engine/engine/os_thread.hpp>

namespace kiz_engine {

namespace {

struct Start {
  std::move_only_function<void()> body;
  char name[16] = {};
};

void* run(void* argument) {
  std::unique_ptr<Start> start(static_cast<Start*>(argument));
  pthread_setname_np(pthread_self(), start->name);
  auto body = std::move(start->body);
  start.reset();
  body();
  return nullptr;
}

class PosixThread final : public OsThread {
 public:
  explicit PosixThread(pthread_t thread) : thread_(thread) {}
  ~PosixThread() override {
    if (!done_) pthread_detach(thread_);
  }
  void join() override {
    if (done_) return;
    done_ = true;
    pthread_join(thread_, nullptr);
  }
  void detach() override {
    if (done_) return;
    done_ = true;
    pthread_detach(thread_);
  }

 private:
  pthread_t thread_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<OsThread> start_os_thread(const char* name, std::size_t stack_size,
                                          std::move_only_function<void()> body) {
  auto start = std::make_unique<Start>();
  start->body = std::move(body);
  std::strncpy(start->name, name, sizeof start->name - 1);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, &run, start.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    throw std::system_error(failed, std::generic_category(), "failed to spawn thread");
  }
  start.release();
  return std::make_unique<PosixThread>(thread);
}

}  // namespace kiz_engine
#endif
