#include <kiz_platform_windows/app.hpp>

#include <mutex>
#include <shared_mutex>
#include <utility>

#include <kiz_core/css/utf8.hpp>

namespace kiz_platform_windows::app {
namespace {

thread_local bool t_on_ui_thread = false;
thread_local bool t_restart_requested = false;

std::shared_mutex g_registry_hook_mutex;
std::shared_ptr<const RegistryHook> g_registry_hook;

uint32_t accent_entry(const uint8_t* bytes, std::size_t index) {
  const uint8_t* entry = bytes + index * 4;
  return uint32_t{entry[0]} << 24 | uint32_t{entry[1]} << 16 | uint32_t{entry[2]} << 8 | 0xFF;
}

}  // namespace

bool on_ui_thread() noexcept { return t_on_ui_thread; }

bool request_restart() noexcept {
  if (!t_on_ui_thread) return false;
  t_restart_requested = true;
  return true;
}

bool restart_requested() noexcept { return t_restart_requested; }

namespace detail {
void set_on_ui_thread(bool value) noexcept { t_on_ui_thread = value; }
void set_restart_requested(bool value) noexcept { t_restart_requested = value; }
}  // namespace detail

bool composition_requested(const kiz_core::element::WindowAttributes& attributes) noexcept {
  return attributes.transparent.value_or(false) ||
         (attributes.backdrop.has_value() &&
          *attributes.backdrop != kiz_core::element::WindowBackdrop::None);
}

std::string notification_app_id(std::string_view app_id) {
  std::string out = "kiz.notifications:";
  out.append(app_id);
  return out;
}

std::array<uint64_t, 2> fnv1a_128(std::string_view bytes) noexcept {
  using u128 = unsigned __int128;
  constexpr u128 kOffset = (u128{0x6c62272e07bb0142u} << 64) | 0x62b821756295c58du;
  constexpr u128 kPrime = (u128{0x0000000001000000u} << 64) | 0x000000000000013bu;
  u128 hash = kOffset;
  for (const char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= kPrime;
  }
  return {static_cast<uint64_t>(hash >> 64), static_cast<uint64_t>(hash)};
}

Guid toast_activator_clsid(std::string_view app_id) noexcept {
  const std::array<uint64_t, 2> hash = fnv1a_128(notification_app_id(app_id));
  std::array<uint8_t, 16> b{};
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<uint8_t>(hash[0] >> (56 - 8 * i));
    b[8 + i] = static_cast<uint8_t>(hash[1] >> (56 - 8 * i));
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 10
  Guid guid;
  guid.data1 = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  guid.data2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
  guid.data3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
  for (int i = 0; i < 8; ++i) guid.data4[i] = b[8 + i];
  return guid;
}

std::size_t utf16_length(std::string_view utf8) noexcept {
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const kiz_core::css::Utf8Char ch = kiz_core::css::decode_utf8(utf8, at);
    units += ch.code_point >= 0x10000 ? 2 : 1;
    at += ch.length;
  }
  return units;
}

void set_registry_hook(RegistryHook hook) {
  std::shared_ptr<const RegistryHook> shared =
      hook ? std::make_shared<const RegistryHook>(std::move(hook)) : nullptr;
  std::unique_lock lock(g_registry_hook_mutex);
  g_registry_hook.swap(shared);
}

void call_registry_hook(const AppConfig& config) {
  std::shared_ptr<const RegistryHook> hook;
  {
    std::shared_lock lock(g_registry_hook_mutex);
    hook = g_registry_hook;
  }
  if (hook) (*hook)(config);
}

AccentColours parse_accent_palette(const uint8_t* bytes, std::size_t size) noexcept {
  if (bytes == nullptr || size < 24) return {};
  return AccentColours{true, accent_entry(bytes, 4), accent_entry(bytes, 1)};
}

}  // namespace kiz_platform_windows::app
