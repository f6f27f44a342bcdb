// Recording stand-ins for the layers behind the shell's ports, for the
// Windows tests of the run loop and the window procedure. A `FakePorts`
// installs all four for its lifetime; the records are taken under a lock,
// since the run loop's tests drive a user-interface thread of their own.
#pragma once

#include <kiz_platform_windows/app.hpp>
#include <kiz_platform_windows/ports.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kiz_testing {

namespace kpw = kiz_platform_windows;

class FakePorts final : public kpw::ports::Surface,
                        public kpw::ports::Input,
                        public kpw::ports::TextInput,
                        public kpw::ports::Shell {
 public:
  FakePorts()
      : previous_surface_(kpw::ports::install(static_cast<kpw::ports::Surface*>(this))),
        previous_input_(kpw::ports::install(static_cast<kpw::ports::Input*>(this))),
        previous_text_(kpw::ports::install(static_cast<kpw::ports::TextInput*>(this))),
        previous_shell_(kpw::ports::install(static_cast<kpw::ports::Shell*>(this))) {}
  ~FakePorts() override {
    kpw::ports::install(previous_surface_);
    kpw::ports::install(previous_input_);
    kpw::ports::install(previous_text_);
    kpw::ports::install(previous_shell_);
  }
  FakePorts(const FakePorts&) = delete;
  FakePorts& operator=(const FakePorts&) = delete;

  // What the tests set.
  std::function<void(kpw::app::MainWindow&)> on_mount;  // runs on the UI thread
  bool hand_over = false;       // register_links answers that a running instance took it
  bool keys_used = false;       // dispatch_key's answer
  int32_t activator_result = static_cast<int32_t>(0x80040111);

  // What the fakes saw.
  struct Seen {
    int mounts = 0;
    int register_links = 0;
    int teardowns = 0;
    int activators = 0;
    std::vector<kpw::window::PointerEvent> pointers;
    std::vector<kpw::window::WheelEvent> wheels;
    std::vector<kpw::window::KeyInput> keys;
    std::vector<std::string> texts;
    std::vector<bool> focus;
  };
  Seen seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_ = Seen{};
  }

  // Surface
  void mount(kpw::app::MainWindow& main, const kpw::launcher::AppLaunch&) override {
    {
      std::lock_guard lock(mutex_);
      ++seen_.mounts;
    }
    if (on_mount) on_mount(main);
  }
  bool has_renderer(kpw::ports::AppWindow&) override { return false; }
  void render_now(kpw::ports::AppWindow&) override {}
  void resize_to_client(kpw::ports::AppWindow&, kpw::ports::Hwnd) override {}
  // Overrides the surface's and the text input's teardown alike.
  void teardown(kpw::ports::AppWindow&) override { record([](Seen& s) { ++s.teardowns; }); }
  void on_engine_output(kpw::ports::AppWindow&) override {}
  void on_frame_tick(kpw::ports::AppWindow&) override {}
  std::optional<intptr_t> answer_get_object(kpw::ports::AppWindow&, kpw::ports::Hwnd, uintptr_t,
                                            intptr_t) override {
    return std::nullopt;
  }
  kpw::window::CursorKind cursor_at(kpw::ports::AppWindow&, float, float) override { return {}; }
  void update_environment(kpw::ports::AppWindow&) override {}

  // Input
  bool dispatch_key(kpw::ports::AppWindow&, kpw::window::KeyInput key) override {
    record([&](Seen& s) { s.keys.push_back(key); });
    return keys_used;
  }
  void dispatch_pointer(kpw::ports::AppWindow&, const kpw::window::PointerEvent& event) override {
    record([&](Seen& s) { s.pointers.push_back(event); });
  }
  void dispatch_wheel(kpw::ports::AppWindow&, const kpw::window::WheelEvent& event) override {
    record([&](Seen& s) { s.wheels.push_back(event); });
  }
  bool press_focuses_native_view(kpw::ports::AppWindow&, float, float) override { return false; }

  // TextInput
  void insert_text(kpw::ports::AppWindow&, std::string_view text) override {
    record([&](Seen& s) { s.texts.emplace_back(text); });
  }
  std::optional<intptr_t> on_ime_message(kpw::ports::AppWindow&, kpw::ports::Hwnd, uint32_t,
                                         uintptr_t, intptr_t) override {
    return std::nullopt;
  }
  void set_focus(kpw::ports::AppWindow&, bool gained) override {
    record([&](Seen& s) { s.focus.push_back(gained); });
  }

  // Shell
  bool register_links(const kpw::app_json::AppConfig&) override {
    record([](Seen& s) { ++s.register_links; });
    return hand_over;
  }
  void deliver_pending_launches(kpw::ports::AppWindow&) override {}
  void mark_window(kpw::app::MainWindow&) override {}
  std::optional<kpw::app_window::Environment> read_environment() override { return std::nullopt; }
  int32_t create_toast_activator(const void*, void** object) override {
    record([](Seen& s) { ++s.activators; });
    if (object != nullptr) *object = nullptr;
    return activator_result;
  }

 private:
  template <class F>
  void record(F&& f) {
    std::lock_guard lock(mutex_);
    f(seen_);
  }

  mutable std::mutex mutex_;
  Seen seen_;
  kpw::ports::Surface* previous_surface_;
  kpw::ports::Input* previous_input_;
  kpw::ports::TextInput* previous_text_;
  kpw::ports::Shell* previous_shell_;
};

// FakeEngine: an engine link that records what the window layer sends and
// keeps the callbacks for the test to run, as the engine thread would.
class FakeEngine final : public kpw::app_window::EngineLink {
 public:
  bool send_window_event(uint32_t node, const kpw::app_window::WindowEvent& event) override {
    nodes.push_back(node);
    events.push_back(event);
    return true;
  }
  bool send_callback(std::move_only_function<void()> callback) override {
    callbacks.push_back(std::move(callback));
    return true;
  }

  std::vector<uint32_t> nodes;
  std::vector<kpw::app_window::WindowEvent> events;
  std::vector<std::move_only_function<void()>> callbacks;
};

}  // namespace kiz_testing
