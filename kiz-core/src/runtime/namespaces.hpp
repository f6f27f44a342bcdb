// The descriptors of the service namespaces and classes whose services are
// not built yet. Their members answer ERR_FEATURE_UNAVAILABLE_ON_PLATFORM
// ("{member}: not available in this build"); a service that is built moves
// its descriptor next to its bindings, as `Fs` and `Fonts` do.
#pragma once

#include <kiz_core/element/script/registry.hpp>

namespace kiz_core::runtime {

namespace stub {

using element::script::NamespaceDescriptor;
using element::script::ScriptClass;

extern const NamespaceDescriptor kApplication;
extern const NamespaceDescriptor kKeyboard;
extern const NamespaceDescriptor kImage;
extern const NamespaceDescriptor kDevice;
extern const NamespaceDescriptor kAccessibility;
extern const NamespaceDescriptor kClipboard;
extern const NamespaceDescriptor kPicker;
extern const NamespaceDescriptor kSpeech;
extern const NamespaceDescriptor kNotifications;
extern const NamespaceDescriptor kUrlScheme;
extern const NamespaceDescriptor kWebView;
extern const NamespaceDescriptor kStorage;
extern const NamespaceDescriptor kHost;
extern const NamespaceDescriptor kFps;
extern const NamespaceDescriptor kBackHandler;
extern const NamespaceDescriptor kHaptics;
extern const NamespaceDescriptor kOs;
extern const NamespaceDescriptor kProcess;
extern const NamespaceDescriptor kNet;
extern const NamespaceDescriptor kWebSocket;
extern const NamespaceDescriptor kUpdater;

extern const ScriptClass kSocket;
extern const ScriptClass kAudioPlayer;
extern const ScriptClass kSound;
extern const ScriptClass kSpeechSession;
extern const ScriptClass kChildProcess;
extern const ScriptClass kWebSocketConnection;

}  // namespace stub

}  // namespace kiz_core::runtime
