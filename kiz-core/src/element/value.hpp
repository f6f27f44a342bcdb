// Error messages for values of the wrong type that come from the script side.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kiz_core::element::value {

// type_mismatch: "expected {expected}, got {value}", where `expected` is a noun
// phrase ("a string") and the value is its compact JSON text, cut to at most
// 40 bytes at a character boundary and followed by "…" when longer.
std::string type_mismatch(std::string_view expected, const nlohmann::json& value);

}  // namespace kiz_core::element::value
