// The launch record that a second launch of a single-instance app hands to
// the running instance, and its JSON form (also the payload of the app's
// SecondInstance event).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiz_platform_windows::single_instance {

// LaunchRecord: a launch's command-line arguments after the program path,
// in order, and its current directory (empty when it could not be read).
struct LaunchRecord {
  std::vector<std::string> args;
  std::string cwd;
  friend bool operator==(const LaunchRecord&, const LaunchRecord&) = default;
};

// launch_to_json: {"args": [...], "cwd": "..."}, keys in that order.
[[nodiscard]] nlohmann::ordered_json launch_to_json(const LaunchRecord& launch);

// launch_to_text: the compact JSON text of `launch_to_json`.
[[nodiscard]] std::string launch_to_text(const LaunchRecord& launch);

// launch_from_json: the record, or none unless "args" is an array of
// strings; a "cwd" that is not a string reads as empty.
[[nodiscard]] std::optional<LaunchRecord> launch_from_json(const nlohmann::json& value);

// launch_from_text: `launch_from_json` of JSON text that only white space
// may follow; none for text that does not parse.
[[nodiscard]] std::optional<LaunchRecord> launch_from_text(std::string_view text);

// current_launch: this process's record (Windows).
[[nodiscard]] LaunchRecord current_launch();

}  // namespace kiz_platform_windows::single_instance
