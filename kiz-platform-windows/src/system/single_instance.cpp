#include <kiz_platform_windows/system/single_instance.hpp>

namespace kiz_platform_windows::single_instance {

nlohmann::ordered_json launch_to_json(const LaunchRecord& launch) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["args"] = launch.args;
  out["cwd"] = launch.cwd;
  return out;
}

std::string launch_to_text(const LaunchRecord& launch) {
  // Invalid UTF-8 is replaced rather than refused: the text always goes out.
  return launch_to_json(launch).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<LaunchRecord> launch_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto args = value.find("args");
  if (args == value.end() || !args->is_array()) return std::nullopt;
  LaunchRecord out;
  out.args.reserve(args->size());
  for (const nlohmann::json& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    out.args.push_back(arg.get<std::string>());
  }
  if (const auto cwd = value.find("cwd"); cwd != value.end() && cwd->is_string()) {
    out.cwd = cwd->get<std::string>();
  }
  return out;
}

std::optional<LaunchRecord> launch_from_text(std::string_view text) {
  // The parser accepts only blank, tab, line feed and carriage return after
  // the value.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return launch_from_json(value);
}

}  // namespace kiz_platform_windows::single_instance
