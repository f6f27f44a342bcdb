// HostError: the one error value of the script-facing API and of every
// service behind it.
//
// A binding returns it at once (the script's call fails) or a host task ends
// with it (the script's promise is rejected). Apps tell failures apart by the
// `code` property; the message is written for the app's author and says what
// to change. Errors are plain owned data: one made on a worker thread travels
// in a result to the engine thread.
//
// Which code to pick:
//   ERR_ACCESS_DENIED                  a capability grant refuses the call
//                                      (never a quota code for a refusal)
//   ERR_KIZ_QUOTA_EXCEEDED             a per-runtime quota or fixed limit is used up
//   ERR_OUT_OF_RANGE                   a size, count or position argument is out of range
//   ERR_FS_FILE_TOO_LARGE              a file is larger than a read may return
//   ERR_FEATURE_UNAVAILABLE_ON_PLATFORM  this platform or host lacks the feature
//   a POSIX name (`from_io`)           an I/O call failed with that kind
#pragma once

#include <cstdint>
#include <kiz_core/element/system/io_error.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kiz_core::element::system {

// Codes that services put into `code`.
inline constexpr std::string_view kErrAccessDenied = "ERR_ACCESS_DENIED";
inline constexpr std::string_view kErrQuotaExceeded = "ERR_KIZ_QUOTA_EXCEEDED";
inline constexpr std::string_view kErrOutOfRange = "ERR_OUT_OF_RANGE";
inline constexpr std::string_view kErrFileTooLarge = "ERR_FS_FILE_TOO_LARGE";
inline constexpr std::string_view kErrUnavailable = "ERR_FEATURE_UNAVAILABLE_ON_PLATFORM";
inline constexpr std::string_view kErrHostError = "ERR_KIZ_HOST_ERROR";
inline constexpr std::string_view kErrSocketClosed = "ERR_SOCKET_CLOSED";
inline constexpr std::string_view kErrWebviewAborted = "ERR_KIZ_WEBVIEW_ABORTED";
inline constexpr std::string_view kErrWebviewScript = "ERR_KIZ_WEBVIEW_SCRIPT";

// HostErrorKind: what an error is about.
enum class HostErrorKind : uint8_t {
  Type = 0,     // an argument that does not decode, a wrong receiver, a disposed object
  Range = 1,    // a number outside its allowed range
  Failure = 2,  // an operation that failed or was refused; errors with a code
};

// HostErrorProperty: one (key, value) property. Keys are static texts; every
// value this system sets is a JSON string.
struct HostErrorProperty {
  std::string_view key;
  nlohmann::json value;

  friend bool operator==(const HostErrorProperty&, const HostErrorProperty&) = default;
};

// HostErrorObject: the form of an error with properties. `kind` is the form
// the error had before its first property.
struct HostErrorObject {
  std::string message;
  std::vector<HostErrorProperty> properties;
  HostErrorKind kind = HostErrorKind::Failure;

  // remove_property: removes every property named `key`; the others keep
  // their order.
  void remove_property(std::string_view key);

  friend bool operator==(const HostErrorObject&, const HostErrorObject&) = default;
};

namespace host_error_form {
struct Type {
  std::string message;
  friend bool operator==(const Type&, const Type&) = default;
};
struct Range {
  std::string message;
  friend bool operator==(const Range&, const Range&) = default;
};
struct Failure {
  std::string message;
  friend bool operator==(const Failure&, const Failure&) = default;
};
}  // namespace host_error_form

class [[nodiscard]] HostError {
 public:
  using Form = std::variant<host_error_form::Type, host_error_form::Range, host_error_form::Failure,
                            HostErrorObject>;

  // The three message forms.
  static HostError type_error(std::string message);
  static HostError range_error(std::string message);
  static HostError failure(std::string message);
  // with_code: a Failure with the message and the property `code`.
  static HostError with_code(std::string_view code, std::string message);
  // access_denied: a Failure with `code` "ERR_ACCESS_DENIED", `permission`
  // (the grant group) and `resource` (empty when the refusal names none), in
  // that order.
  static HostError access_denied(std::string message, std::string_view permission,
                                 std::string_view resource);
  // from_io: a Failure with the I/O error's text, and `code` when its kind
  // has a name.
  static HostError from_io(IoError error);
  // argument: "{label}: `{param}`: {decode error}", a Type error.
  static HostError argument(std::string decode_error, std::string_view label,
                            std::string_view param);
  // illegal_invocation: "{label}: Illegal invocation: not a {class}".
  static HostError illegal_invocation(std::string_view label, std::string_view class_name);
  // disposed: "{class} is disposed".
  static HostError disposed(std::string_view class_name);
  // reentrant: the text "{class} used re-entrantly"; callers make it a Type error.
  static std::string reentrant(std::string_view class_name);

  // with_property: the error in its object form with the string property
  // `key` set last (an earlier one of the same key is removed).
  HostError with_property(std::string_view key, std::string_view value) &&;
  HostError with_property_owned(std::string_view key, std::string value) &&;
  HostError set_code(std::string_view code) && {
    return std::move(*this).with_property("code", code);
  }

  // Readers for script hosts.
  const std::string& message() const noexcept;
  HostErrorKind kind() const noexcept;
  std::span<const HostErrorProperty> properties() const noexcept;
  // property: the value of `key` as a string, when it is set.
  std::optional<std::string_view> property(std::string_view key) const;
  std::optional<std::string_view> code() const { return property("code"); }
  const Form& form() const noexcept { return form_; }

  friend bool operator==(const HostError&, const HostError&) = default;

 private:
  explicit HostError(Form form) : form_(std::move(form)) {}
  HostErrorObject& make_object();

  Form form_;
};

// Formats an error as its message followed by its properties, for test
// failures and logs.
std::string describe(const HostError& error);

}  // namespace kiz_core::element::system
