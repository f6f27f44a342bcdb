// Readers of node event payloads: the named values of a `Fields` payload
// and the rule that turns a number into an id. Every reader scans the field
// list from the start and takes the first field whose name matches and
// whose value has the wanted form; a field of another form is skipped.
#pragma once

#include <array>
#include <cstdint>
#include <kiz_core/access/url.hpp>
#include <kiz_core/element/node_event.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiz_core::core::components {

using element::NodeEventPayload;
using Fields = std::vector<element::payload::Field>;

// Answers of the three-state boolean readers.
inline constexpr uint8_t kFieldAbsent = 2;
// Answers of `fields_change`.
inline constexpr uint8_t kChangeBack = 0;
inline constexpr uint8_t kChangeForward = 1;
inline constexpr uint8_t kChangeAddress = 2;
inline constexpr uint8_t kChangeOther = 0xFF;
inline constexpr uint8_t kChangeAbsent = 0xFE;

// payload_fields: the field list of a `Fields` payload, or null.
const Fields* payload_fields(const NodeEventPayload& payload) noexcept;

// fields_number: the first number field named `name`.
std::optional<double> fields_number(const Fields& fields, std::string_view name) noexcept;
// payload_number: `fields_number` of a `Fields` payload; none for other forms.
std::optional<double> payload_number(const NodeEventPayload& payload,
                                     std::string_view name) noexcept;
// fields_text: the first text field named `name`, borrowed from the payload.
const std::string* fields_text(const Fields& fields, std::string_view name) noexcept;

// fields_bool: 0 or 1, `kFieldAbsent` without a boolean field of that name.
uint8_t fields_bool(const Fields& fields, std::string_view name) noexcept;
bool fields_flag_opened(const Fields& fields) noexcept;
bool fields_flag_closed(const Fields& fields) noexcept;
uint8_t fields_flag_registered(const Fields& fields) noexcept;
const std::string* fields_url(const Fields& fields) noexcept;
std::optional<std::string> fields_error(const Fields& fields);
// fields_bounds: the "bounds" rectangle as x, y, width, height.
std::optional<std::array<float, 4>> fields_bounds(const Fields& fields) noexcept;
// fields_change: "back" 0, "forward" 1, "address" 2, another text 0xFF,
// absent 0xFE.
uint8_t fields_change(const Fields& fields) noexcept;
// fields_base: the "base" text parsed as a URL.
std::optional<access::url::Url> fields_base(const Fields& fields);

// id_from_number: the clamped u32 of an id field: negative and NaN give 0,
// values beyond the range its maximum, the fraction is cut off.
uint32_t id_from_number(double value) noexcept;
// payload_id: the clamped "id" number of a `Fields` payload.
std::optional<uint32_t> payload_id(const NodeEventPayload& payload) noexcept;

}  // namespace kiz_core::core::components
