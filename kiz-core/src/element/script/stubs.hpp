// Bindings of members whose service this build does not have: each answers
// ERR_FEATURE_UNAVAILABLE_ON_PLATFORM with "{member}: not available in this
// build", in the shape its call mode asks for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <kiz_core/element/script/descriptors.hpp>
#include <string>
#include <string_view>

namespace kiz_core::element::script {

// FixedString: a string literal as a template argument.
template <std::size_t N>
struct FixedString {
  char text[N]{};
  constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: implicit
  constexpr std::string_view view() const { return std::string_view(text, N - 1); }
};

HostError unavailable_error(std::string_view member);

template <FixedString Member>
struct Unavailable {
  static std::expected<HostValue, HostError> sync(ScriptHost&) {
    return std::unexpected(unavailable_error(Member.view()));
  }
  static std::expected<PlatformAction, HostError> request(ScriptHost&) {
    return std::unexpected(unavailable_error(Member.view()));
  }
  static std::expected<DeferredTask, HostError> task(ScriptHost&) {
    return std::unexpected(unavailable_error(Member.view()));
  }
};

}  // namespace kiz_core::element::script
