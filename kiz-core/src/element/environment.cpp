#include <kiz_core/element/environment.hpp>

#include <algorithm>
#include <cstring>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::element::ambient {

using reactive::Memo;
using reactive::Signal;
using kiz_core::reactive::kNoneIndex;
using kiz_core::reactive::OwnerObserverGuard;

LanguageTag LanguageTag::of(std::string_view text) noexcept {
  LanguageTag tag;
  tag.length = static_cast<uint8_t>(std::min(text.size(), tag.bytes.size()));
  std::memcpy(tag.bytes.data(), text.data(), tag.length);
  return tag;
}

Environment Environment::windows_default() noexcept {
  Environment environment;
  environment.platform = PlatformKind::Windows;
  environment.device_class = DeviceClass::Desktop;
  environment.features[2] = 1;
  environment.features[4] = 1;
  environment.features[5] = 1;
  return environment;
}

Environment Environment::tree_initial() noexcept {
  Environment environment;
  environment.spare_metric = 0.0f;
  return environment;
}

namespace {

// A memo that copies one field out of the environment signal.
template <class T, class Field>
Memo<T> field_memo(Signal<Environment> environment, Field field) {
  return Memo<T>::new_([environment, field] { return T(environment.get().*field); });
}

std::shared_ptr<const AmbientEnvironment> make_environment(const Environment& record) {
  auto bundle = std::make_shared<AmbientEnvironment>();
  const Signal<Environment> signal = Signal<Environment>::new_(record);
  bundle->environment = signal;
  bundle->viewport_size = field_memo<Size2>(signal, &Environment::viewport_size);
  bundle->safe_area_insets = field_memo<Rect4>(signal, &Environment::safe_area_insets);
  bundle->keyboard_frame = field_memo<Rect4>(signal, &Environment::keyboard_frame);
  bundle->main_window =
      field_memo<std::optional<MainWindowState>>(signal, &Environment::main_window);
  bundle->keyboard_inset = field_memo<float>(signal, &Environment::keyboard_inset);
  bundle->spare_metric = field_memo<float>(signal, &Environment::spare_metric);
  bundle->dark = field_memo<bool>(signal, &Environment::dark);
  bundle->text_scale = field_memo<float>(signal, &Environment::text_scale);
  bundle->right_to_left = field_memo<bool>(signal, &Environment::right_to_left);
  bundle->reduced_motion = field_memo<bool>(signal, &Environment::reduced_motion);
  bundle->screen_reader = field_memo<bool>(signal, &Environment::screen_reader);
  bundle->display_scale = field_memo<float>(signal, &Environment::display_scale);
  bundle->language = field_memo<LanguageTag>(signal, &Environment::language);
  bundle->locale = field_memo<LocaleSettings>(signal, &Environment::locale);
  bundle->activity = field_memo<uint8_t>(signal, &Environment::activity);
  bundle->feature_2 = Memo<uint8_t>::new_([signal] { return signal.get().features[1]; });
  bundle->feature_10 = Memo<uint8_t>::new_([signal] { return signal.get().features[9]; });
  return bundle;
}

const AmbientEnvironment& slot(std::string_view message) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  if (runtime.environment == nullptr) base::panic(std::string(message));
  return *runtime.environment;
}

Environment record() { return slot(kNoEnvironment).environment.get_untracked(); }

}  // namespace

void set_environment(ReactiveRuntime& runtime, const Environment& environment) {
  ReactiveRuntime* previous = ReactiveRuntime::swap_current(&runtime);
  struct Restore {
    ReactiveRuntime* previous;
    ~Restore() { ReactiveRuntime::set_current(previous); }
  } restore{previous};
  if (runtime.environment != nullptr) {
    runtime.environment->environment.set(environment);
    return;
  }
  OwnerObserverGuard keep(runtime);
  runtime.owner = kNoneIndex;
  runtime.observer = kNoneIndex;
  if (runtime.pending.has_value()) {
    runtime.environment = make_environment(environment);
    return;
  }
  const bool nested = runtime.open_batch();
  runtime.environment = make_environment(environment);
  runtime.end_batch(nested);
}

PlatformKind platform() { return record().platform; }
DeviceClass device_class() { return record().device_class; }
bool is_desktop_or_terminal() {
  const DeviceClass device = device_class();
  return device == DeviceClass::Desktop || device == DeviceClass::Terminal;
}

Size2 viewport_size() { return slot(kNoEnvironmentMemo).viewport_size.get(); }
Rect4 safe_area_insets() { return slot(kNoEnvironmentMemo).safe_area_insets.get(); }
float keyboard_inset() { return slot(kNoEnvironmentMemo).keyboard_inset.get(); }
bool dark() { return slot(kNoEnvironmentMemo).dark.get(); }
float text_scale() { return slot(kNoEnvironmentMemo).text_scale.get(); }
bool right_to_left() { return slot(kNoEnvironmentMemo).right_to_left.get(); }
bool reduced_motion() { return slot(kNoEnvironmentMemo).reduced_motion.get(); }
bool screen_reader() { return slot(kNoEnvironmentMemo).screen_reader.get(); }
float display_scale() { return slot(kNoEnvironmentMemo).display_scale.get(); }
uint8_t environment_flag() { return reduced_motion() ? 1 : 0; }

std::pair<float, float> environment_size() {
  const Size2 size = viewport_size();
  return {size.width, size.height};
}

bool environment_check() {
  const Environment environment = record();
  const auto first = static_cast<uint8_t>(environment.platform);
  const auto second = static_cast<uint8_t>(environment.device_class);
  return first == 2 || first == 3 || first == 4 || second == 5 || (first == 5 && second == 4);
}

}  // namespace kiz_core::element::ambient
