#include <kiz_core/element/script/stubs.hpp>
#include <kiz_core/runtime/namespaces.hpp>

// The native types of the classes, for their type identities.
namespace kiz_core::runtime::net {
class Socket;
}
namespace kiz_core::runtime::audio {
class AudioPlayer;
class Sound;
}  // namespace kiz_core::runtime::audio
namespace kiz_core::runtime::speech {
class SpeechSession;
}
namespace kiz_core::runtime::process {
class ChildProcess;
}
namespace kiz_core::runtime::websocket {
class WebSocketConnection;
}

namespace kiz_core::runtime::stub {

namespace {

namespace script = element::script;
using script::CallMode;
using script::ClassCollector;
using script::FixedString;
using script::MemberKind;
using script::ScriptClass;
using script::ScriptConstant;
using script::ScriptMember;
using script::ScriptOverload;
using script::ScriptParam;

constexpr bool kReturns = true;
constexpr bool kNoReturn = false;

// member: one stub member; `Qualified` names it in its error.
template <FixedString Qualified>
constexpr ScriptMember member(std::string_view name, CallMode mode,
                              std::span<const ScriptParam> params, bool returns = kReturns,
                              MemberKind kind = MemberKind::Function,
                              ClassCollector collect = &script::collects_nothing,
                              std::span<const ScriptOverload> overloads = {}) {
  script::Binding binding = &script::Unavailable<Qualified>::sync;
  switch (mode) {
    case CallMode::Sync:
      binding = &script::Unavailable<Qualified>::sync;
      break;
    case CallMode::Request:
      binding = &script::Unavailable<Qualified>::request;
      break;
    default:
      binding = &script::Unavailable<Qualified>::task;
      break;
  }
  return ScriptMember{mode,   binding, name,      "",
                      params, collect, overloads, returns ? &script::no_type_text : nullptr,
                      kind};
}

constexpr auto kSync = CallMode::Sync;
constexpr auto kRequest = CallMode::Request;
constexpr auto kLocal = CallMode::LocalTask;
constexpr auto kService = CallMode::ServiceTask;
constexpr ScriptParam opt(std::string_view name) { return {name, &script::no_type_text, true}; }

// Parameter lists.
constexpr std::span<const ScriptParam> kNone{};
constexpr ScriptParam kEventListener[] = {{"event"}, {"listener"}};
constexpr ScriptParam kEventHandler[] = {{"event"}, {"handler"}};
constexpr ScriptParam kSrc[] = {{"src"}};
constexpr ScriptParam kSrcOptions[] = {{"src"}, opt("options")};
constexpr ScriptParam kUrl[] = {{"url"}};
constexpr ScriptParam kUrlOptions[] = {{"url"}, opt("options")};
constexpr ScriptParam kMessage[] = {{"message"}};
constexpr ScriptParam kNode[] = {{"node"}};
constexpr ScriptParam kText[] = {{"text"}};
constexpr ScriptParam kOptionsOpt[] = {opt("options")};
constexpr ScriptParam kOptions[] = {{"options"}};
constexpr ScriptParam kId[] = {{"id"}};
constexpr ScriptParam kCount[] = {{"count"}};
constexpr ScriptParam kKey[] = {{"key"}};
constexpr ScriptParam kKeyValue[] = {{"key"}, {"value"}};
constexpr ScriptParam kHostCall[] = {{"name"}, opt("args"), opt("options")};
constexpr ScriptParam kHostPost[] = {{"name"}, opt("args")};
constexpr ScriptParam kEnabled[] = {{"enabled"}};
constexpr ScriptParam kStyle[] = {opt("style")};
constexpr ScriptParam kKind[] = {opt("kind")};
constexpr ScriptParam kCommand[] = {{"command"}, opt("args"), opt("options")};
constexpr ScriptParam kCode[] = {opt("code")};
constexpr ScriptParam kOnProgress[] = {opt("onProgress")};
constexpr ScriptParam kSize[] = {opt("size")};
constexpr ScriptParam kData[] = {{"data"}};
constexpr ScriptParam kSeconds[] = {{"seconds"}};
constexpr ScriptParam kValue[] = {{"value"}};
constexpr ScriptParam kCloseArgs[] = {opt("code"), opt("reason")};

constexpr ScriptOverload kTwoListenerOverloads[] = {{kEventListener}, {kEventListener}};
constexpr ScriptOverload kThreeListenerOverloads[] = {
    {kEventListener}, {kEventListener}, {kEventListener}};
constexpr ScriptOverload kFiveListenerOverloads[] = {
    {kEventListener}, {kEventListener}, {kEventListener}, {kEventListener}, {kEventListener}};
constexpr ScriptOverload kTwoHandlerOverloads[] = {{kEventHandler}, {kEventHandler}};

void collect_socket(std::vector<const ScriptClass*>& out) { out.push_back(&kSocket); }
void collect_audio_player(std::vector<const ScriptClass*>& out) { out.push_back(&kAudioPlayer); }
void collect_sound(std::vector<const ScriptClass*>& out) { out.push_back(&kSound); }
void collect_speech_session(std::vector<const ScriptClass*>& out) {
  out.push_back(&kSpeechSession);
}
void collect_child_process(std::vector<const ScriptClass*>& out) { out.push_back(&kChildProcess); }
void collect_child_process_thrice(std::vector<const ScriptClass*>& out) {
  for (int i = 0; i < 3; ++i) out.push_back(&kChildProcess);
}
void collect_websocket_connection(std::vector<const ScriptClass*>& out) {
  out.push_back(&kWebSocketConnection);
}

// --- Namespaces ---

const ScriptMember kApplicationMembers[] = {
    member<"Application.quit">("quit", kRequest, kNone, kNoReturn),
    member<"Application.restart">("restart", kRequest, kNone, kNoReturn),
    member<"Application.on">("on", kSync, kEventListener, kReturns, MemberKind::Function,
                             &script::collects_nothing, kThreeListenerOverloads),
};
const ScriptMember kKeyboardMembers[] = {
    member<"Keyboard.dismiss">("dismiss", kRequest, kNone, kNoReturn),
};
const ScriptMember kImageMembers[] = {
    member<"Image.getSize">("getSize", kLocal, kSrc),
    member<"Image.prefetch">("prefetch", kLocal, kSrc),
};
const ScriptMember kDeviceMembers[] = {
    member<"openUrl">("openUrl", kService, kUrl),
};
const ScriptMember kAccessibilityMembers[] = {
    member<"announce">("announce", kRequest, kMessage, kNoReturn),
    member<"Accessibility.setAccessibilityFocus">("setAccessibilityFocus", kRequest, kNode,
                                                  kNoReturn),
};
const ScriptMember kClipboardMembers[] = {
    member<"Clipboard.writeText">("writeText", kLocal, kText),
    member<"Clipboard.readText">("readText", kLocal, kNone),
    member<"Clipboard.hasText">("hasText", kLocal, kNone),
    member<"Clipboard.writeImage">("writeImage", kLocal, kSrc),
    member<"Clipboard.readImage">("readImage", kLocal, kNone),
    member<"Clipboard.hasImage">("hasImage", kLocal, kNone),
    member<"Clipboard.readFiles">("readFiles", kLocal, kNone),
};
const ScriptMember kPickerMembers[] = {
    member<"Picker.pickImages">("pickImages", kService, kOptionsOpt),
    member<"Picker.pickFiles">("pickFiles", kService, kOptionsOpt),
};
const ScriptMember kSpeechMembers[] = {
    member<"Speech.available">("available", kService, kNone),
    member<"Speech.start">("start", kSync, kOptionsOpt, kReturns, MemberKind::Function,
                           &collect_speech_session),
};
const ScriptMember kNotificationsMembers[] = {
    member<"Notifications.permission">("permission", kLocal, kNone),
    member<"Notifications.requestPermission">("requestPermission", kLocal, kNone),
    member<"Notifications.show">("show", kLocal, kOptions),
    member<"Notifications.close">("close", kLocal, kId),
    member<"Notifications.setBadge">("setBadge", kLocal, kCount),
    member<"Notifications.on">("on", kSync, kEventListener),
};
const ScriptMember kUrlSchemeMembers[] = {
    member<"UrlScheme.on">("on", kSync, kEventListener, kReturns, MemberKind::Function,
                           &script::collects_nothing, kTwoListenerOverloads),
    member<"UrlScheme.url">("url", kSync, kNone),
    member<"UrlScheme.setUrl">("setUrl", kSync, kUrlOptions),
};
const ScriptMember kWebViewMembers[] = {
    member<"WebView.inputAvailable">("inputAvailable", kService, kNone),
    member<"WebView.evaluateAvailable">("evaluateAvailable", kService, kNone),
    member<"WebView.available">("available", kService, kNone),
};
const ScriptMember kStorageMembers[] = {
    member<"Storage.getItem">("getItem", kLocal, kKey),
    member<"Storage.setItem">("setItem", kLocal, kKeyValue),
    member<"Storage.removeItem">("removeItem", kLocal, kKey),
    member<"Storage.keys">("keys", kLocal, kNone),
    member<"Storage.clear">("clear", kLocal, kNone),
};
const ScriptMember kHostMembers[] = {
    member<"host.call">("call", kLocal, kHostCall),
    member<"host.post">("post", kSync, kHostPost),
};
const ScriptMember kFpsMembers[] = {
    member<"Fps.setFpsEnabled">("setFpsEnabled", kRequest, kEnabled, kNoReturn),
};
const ScriptMember kBackHandlerMembers[] = {
    member<"BackHandler.exitApp">("exitApp", kRequest, kNone, kNoReturn),
};
const ScriptMember kHapticsMembers[] = {
    member<"Haptics.selection">("selection", kRequest, kNone, kNoReturn),
    member<"Haptics.impact">("impact", kRequest, kStyle, kNoReturn),
    member<"Haptics.notification">("notification", kRequest, kKind, kNoReturn),
};
const ScriptMember kOsMembers[] = {
    member<"Os.platform">("platform", kSync, kNone),
    member<"Os.arch">("arch", kSync, kNone),
    member<"Os.homedir">("homedir", kSync, kNone),
};
const ScriptMember kProcessMembers[] = {
    member<"run">("run", kService, kCommand),
    member<"spawn">("spawn", kSync, kCommand, kReturns, MemberKind::Function,
                    &collect_child_process),
    member<"exit">("exit", kSync, kCode),
    member<"env">("env", kSync, kNone, kReturns, MemberKind::Method),
    member<"dataDir">("dataDir", kSync, kNone, kReturns, MemberKind::Method),
};
const ScriptMember kNetMembers[] = {
    member<"connect">("connect", kService, kOptions, kReturns, MemberKind::Function,
                      &collect_socket),
};
const ScriptMember kWebSocketMembers[] = {
    member<"WebSocket.connect">("connect", kService, kUrlOptions, kReturns, MemberKind::Function,
                                &collect_websocket_connection),
};
const ScriptMember kUpdaterMembers[] = {
    member<"Updater.checkForUpdate">("checkForUpdate", kService, kNone),
    member<"Updater.downloadUpdate">("downloadUpdate", kService, kOnProgress),
    member<"Updater.installAndRestart">("installAndRestart", kService, kNone),
    member<"Updater.checkForPackage">("checkForPackage", kService, kNone),
    member<"Updater.downloadPackage">("downloadPackage", kService, kOnProgress),
    member<"Updater.restartToPackage">("restartToPackage", kService, kNone),
    member<"Updater.runningPackage">("runningPackage", kSync, kNone),
    member<"Updater.shellInfo">("shellInfo", kSync, kNone),
};

constexpr ScriptConstant kOsConstants[] = {{1, "\r\n", "EOL", ""}};
constexpr ScriptConstant kProcessConstants[] = {{1, "windows", "platform", ""},
                                                {1, "x86_64", "arch", ""}};

// --- Classes ---

const ScriptMember kSocketMembers[] = {
    member<"Socket.read">("read", kLocal, kSize, kReturns, MemberKind::Method),
    member<"Socket.write">("write", kLocal, kData, kReturns, MemberKind::Method),
    member<"Socket.close">("close", kSync, kNone, kNoReturn, MemberKind::Method),
};
const ScriptMember kAudioPlayerMembers[] = {
    member<"AudioPlayer.new">("new", kSync, kSrcOptions, kReturns, MemberKind::Function,
                              &collect_audio_player),
    member<"AudioPlayer.available">("available", kLocal, kNone, kReturns, MemberKind::StaticMethod),
    member<"AudioPlayer.on">("on", kSync, kEventListener, kReturns, MemberKind::Method,
                             &script::collects_nothing, kFiveListenerOverloads),
    member<"AudioPlayer.play">("play", kLocal, kNone, kReturns, MemberKind::Method),
    member<"AudioPlayer.preload">("preload", kSync, kNone, kNoReturn, MemberKind::Method),
    member<"AudioPlayer.pause">("pause", kSync, kNone, kNoReturn, MemberKind::Method),
    member<"AudioPlayer.seek">("seek", kSync, kSeconds, kReturns, MemberKind::Method),
    member<"AudioPlayer.volume">("volume", kSync, kNone, kReturns, MemberKind::Getter),
    member<"AudioPlayer.volume">("volume", kSync, kValue, kReturns, MemberKind::Setter),
    member<"AudioPlayer.rate">("rate", kSync, kNone, kReturns, MemberKind::Getter),
    member<"AudioPlayer.rate">("rate", kSync, kValue, kReturns, MemberKind::Setter),
    member<"AudioPlayer.loop">("loop", kSync, kNone, kReturns, MemberKind::Getter),
    member<"AudioPlayer.loop">("loop", kSync, kValue, kNoReturn, MemberKind::Setter),
    member<"AudioPlayer.currentTime">("currentTime", kSync, kNone, kReturns, MemberKind::Getter),
    member<"AudioPlayer.duration">("duration", kSync, kNone, kReturns, MemberKind::Getter),
    member<"AudioPlayer.state">("state", kSync, kNone, kReturns, MemberKind::Getter),
};
const ScriptMember kSoundMembers[] = {
    member<"Sound.available">("available", kLocal, kNone, kReturns, MemberKind::StaticMethod),
    member<"Sound.load">("load", kLocal, kSrc, kReturns, MemberKind::StaticMethod, &collect_sound),
    member<"Sound.play">("play", kSync, kOptionsOpt, kReturns, MemberKind::Method),
    member<"Sound.stop">("stop", kSync, kNone, kNoReturn, MemberKind::Method),
    member<"Sound.duration">("duration", kSync, kNone, kReturns, MemberKind::Getter),
};
const ScriptMember kSpeechSessionMembers[] = {
    member<"SpeechSession.on">("on", kSync, kEventListener, kReturns, MemberKind::Method,
                               &script::collects_nothing, kThreeListenerOverloads),
    member<"SpeechSession.text">("text", kSync, kNone, kReturns, MemberKind::Getter),
    member<"SpeechSession.ended">("ended", kSync, kNone, kReturns, MemberKind::Getter),
    member<"SpeechSession.stop">("stop", kSync, kNone, kNoReturn, MemberKind::Method),
    member<"SpeechSession.abort">("abort", kSync, kNone, kNoReturn, MemberKind::Method),
};
const ScriptMember kChildProcessMembers[] = {
    member<"ChildProcess.pid">("pid", kSync, kNone, kReturns, MemberKind::Getter),
    member<"ChildProcess.on">("on", kSync, kEventHandler, kReturns, MemberKind::Method,
                              &collect_child_process_thrice, kTwoHandlerOverloads),
    member<"ChildProcess.write">("write", kSync, kText, kReturns, MemberKind::Method),
    member<"ChildProcess.end">("end", kSync, kNone, kNoReturn, MemberKind::Method),
    member<"ChildProcess.kill">("kill", kSync, kNone, kNoReturn, MemberKind::Method),
};
const ScriptMember kWebSocketConnectionMembers[] = {
    member<"WebSocketConnection.write">("write", kLocal, kData, kReturns, MemberKind::Method),
    member<"WebSocketConnection.read">("read", kLocal, kNone, kReturns, MemberKind::Method),
    member<"WebSocketConnection.close">("close", kLocal, kCloseArgs, kReturns, MemberKind::Method),
    member<"WebSocketConnection.closeCode">("closeCode", kSync, kNone, kReturns,
                                            MemberKind::Getter),
    member<"WebSocketConnection.closeReason">("closeReason", kSync, kNone, kReturns,
                                              MemberKind::Getter),
};

template <class T, FixedString Path>
struct ClassIdentity {
  static base::TypeId id() { return base::type_id<T>(); }
  static std::string_view path() { return Path.view(); }
};

using SocketIdentity = ClassIdentity<net::Socket, "kiz_core::runtime::net::Socket">;
using AudioPlayerIdentity =
    ClassIdentity<audio::AudioPlayer, "kiz_core::runtime::audio::AudioPlayer">;
using SoundIdentity = ClassIdentity<audio::Sound, "kiz_core::runtime::audio::Sound">;
using SpeechSessionIdentity =
    ClassIdentity<speech::SpeechSession, "kiz_core::runtime::speech::SpeechSession">;
using ChildProcessIdentity =
    ClassIdentity<process::ChildProcess, "kiz_core::runtime::process::ChildProcess">;
using WebSocketConnectionIdentity =
    ClassIdentity<websocket::WebSocketConnection,
                  "kiz_core::runtime::websocket::WebSocketConnection">;

}  // namespace

const NamespaceDescriptor kApplication{
    "Application", "kiz_core::runtime::desktop::Application", kApplicationMembers, {}, false,
    false};
const NamespaceDescriptor kKeyboard{
    "Keyboard", "kiz_core::element::keyboard::Keyboard", kKeyboardMembers, {}, false, false};
const NamespaceDescriptor kImage{
    "Image", "kiz_core::runtime::image::Image", kImageMembers, {}, false, false};
const NamespaceDescriptor kDevice{
    "Device", "kiz_core::runtime::device::Device", kDeviceMembers, {}, true, false};
const NamespaceDescriptor kAccessibility{"Accessibility",
                                         "kiz_core::runtime::accessibility::Accessibility",
                                         kAccessibilityMembers,
                                         {},
                                         true,
                                         false};
const NamespaceDescriptor kClipboard{
    "Clipboard", "kiz_core::runtime::clipboard::Clipboard", kClipboardMembers, {}, false, false};
const NamespaceDescriptor kPicker{
    "Picker", "kiz_core::runtime::picker::Picker", kPickerMembers, {}, false, false};
const NamespaceDescriptor kSpeech{
    "Speech", "kiz_core::runtime::speech::Speech", kSpeechMembers, {}, false, false};
const NamespaceDescriptor kNotifications{"Notifications",
                                         "kiz_core::runtime::notifications::Notifications",
                                         kNotificationsMembers,
                                         {},
                                         false,
                                         false};
const NamespaceDescriptor kUrlScheme{
    "UrlScheme", "kiz_core::runtime::url_scheme::UrlScheme", kUrlSchemeMembers, {}, false, false};
const NamespaceDescriptor kWebView{
    "WebView", "kiz_core::runtime::webview::WebView", kWebViewMembers, {}, false, false};
const NamespaceDescriptor kStorage{
    "Storage", "kiz_core::runtime::storage::Storage", kStorageMembers, {}, false, false};
const NamespaceDescriptor kHost{"host", "kiz_core::runtime::host::Host", kHostMembers, {}, false,
                                false};
const NamespaceDescriptor kFps{"Fps", "kiz_core::runtime::fps::Fps", kFpsMembers, {}, true, false};
const NamespaceDescriptor kBackHandler{
    "BackHandler", "kiz_core::runtime::android::BackHandler", kBackHandlerMembers, {}, false,
    false};
const NamespaceDescriptor kHaptics{
    "Haptics", "kiz_core::runtime::haptics::Haptics", kHapticsMembers, {}, false, false};
const NamespaceDescriptor kOs{"Os", "kiz_core::runtime::os::Os", kOsMembers, kOsConstants, true,
                              true};
const NamespaceDescriptor kProcess{
    "Process", "kiz_core::runtime::process::Process", kProcessMembers, kProcessConstants, true,
    true};
const NamespaceDescriptor kNet{"Net", "kiz_core::runtime::net::Net", kNetMembers, {}, true, true};
const NamespaceDescriptor kWebSocket{
    "WebSocket", "kiz_core::runtime::websocket::WebSocket", kWebSocketMembers, {}, true, true};
const NamespaceDescriptor kUpdater{
    "Updater", "kiz_core::runtime::updater::Updater", kUpdaterMembers, {}, true, false};

const ScriptClass kSocket{"Socket", "", &SocketIdentity::id, &SocketIdentity::path, kSocketMembers};
const ScriptClass kAudioPlayer{"AudioPlayer", "", &AudioPlayerIdentity::id,
                               &AudioPlayerIdentity::path, kAudioPlayerMembers};
const ScriptClass kSound{"Sound", "", &SoundIdentity::id, &SoundIdentity::path, kSoundMembers};
const ScriptClass kSpeechSession{"SpeechSession", "", &SpeechSessionIdentity::id,
                                 &SpeechSessionIdentity::path, kSpeechSessionMembers};
const ScriptClass kChildProcess{"ChildProcess", "", &ChildProcessIdentity::id,
                                &ChildProcessIdentity::path, kChildProcessMembers};
const ScriptClass kWebSocketConnection{"WebSocketConnection", "", &WebSocketConnectionIdentity::id,
                                       &WebSocketConnectionIdentity::path,
                                       kWebSocketConnectionMembers};

}  // namespace kiz_core::runtime::stub
