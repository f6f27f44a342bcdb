// Records that component requests carry to the platform: the speech
// recognition command and its request, and the kind of an open dialog, with
// their debug forms for log records.
//
// Debug forms print a fieldless value by its name and a record as its name
// followed by its fields in braces ("Stop { id: 7 }"). Texts print quoted
// and escaped, optional values as "None" or "Some(...)". The format spec of
// a command (for example "{:x}") applies to its id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

namespace kiz_core::core::components {

// SpeechRequest: what a recognition asks for: the language (the platform's
// default when absent) and whether interim results are reported.
struct SpeechRequest {
  std::optional<std::string> lang;
  bool interim = false;
  friend bool operator==(const SpeechRequest&, const SpeechRequest&) = default;
};

// SpeechCommand: starts recognition `id`, or stops or aborts it.
namespace speech {
struct Start {
  uint32_t id = 0;
  SpeechRequest request;
  friend bool operator==(const Start&, const Start&) = default;
};
struct Stop {
  uint32_t id = 0;
  friend bool operator==(const Stop&, const Stop&) = default;
};
struct Abort {
  uint32_t id = 0;
  friend bool operator==(const Abort&, const Abort&) = default;
};
}  // namespace speech
using SpeechCommand = std::variant<speech::Start, speech::Stop, speech::Abort>;

// OpenDialogKind: what an open dialog lets the user pick.
enum class OpenDialogKind : uint8_t { Files = 0, Folders = 1, FilesAndFolders = 2 };

// open_dialog_kind_name: "Files", "Folders" or "FilesAndFolders".
constexpr std::string_view open_dialog_kind_name(OpenDialogKind kind) noexcept {
  switch (kind) {
    case OpenDialogKind::Files:
      return "Files";
    case OpenDialogKind::Folders:
      return "Folders";
    case OpenDialogKind::FilesAndFolders:
      return "FilesAndFolders";
  }
  return "Files";
}

}  // namespace kiz_core::core::components

template <>
struct fmt::formatter<kiz_core::core::components::SpeechRequest> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class FormatContext>
  auto format(const kiz_core::core::components::SpeechRequest& r, FormatContext& ctx) const {
    if (!r.lang) return fmt::format_to(ctx.out(), "SpeechRequest {{ lang: None, interim: {} }}", r.interim);
    return fmt::format_to(ctx.out(), "SpeechRequest {{ lang: Some({:?}), interim: {} }}", *r.lang,
                          r.interim);
  }
};

// The spec of a command ("", "x", "#x", "X", "d", ...) is the id's.
template <>
struct fmt::formatter<kiz_core::core::components::SpeechCommand> {
  fmt::formatter<uint32_t> id;
  constexpr auto parse(fmt::format_parse_context& ctx) { return id.parse(ctx); }
  template <class FormatContext>
  auto format(const kiz_core::core::components::SpeechCommand& command, FormatContext& ctx) const {
    namespace speech = kiz_core::core::components::speech;
    auto out = ctx.out();
    const auto write_id = [&](uint32_t value) {
      out = fmt::format_to(out, "id: ");
      ctx.advance_to(out);
      out = id.format(value, ctx);
    };
    if (const auto* start = std::get_if<speech::Start>(&command)) {
      out = fmt::format_to(out, "Start {{ ");
      write_id(start->id);
      return fmt::format_to(out, ", request: {} }}", start->request);
    }
    const auto* stop = std::get_if<speech::Stop>(&command);
    out = fmt::format_to(out, "{} {{ ", stop != nullptr ? "Stop" : "Abort");
    write_id(stop != nullptr ? stop->id : std::get<speech::Abort>(command).id);
    return fmt::format_to(out, " }}");
  }
};

template <>
struct fmt::formatter<kiz_core::core::components::OpenDialogKind> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(kiz_core::core::components::OpenDialogKind kind, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(
        kiz_core::core::components::open_dialog_kind_name(kind), ctx);
  }
};
