#include <fmt/format.h>

#include <kiz_core/element/fetch.hpp>
#include <kiz_core/runtime/fonts.hpp>

namespace kiz_core::runtime::fonts {

namespace {

namespace fetch = element::fetch;
namespace script = element::script;
using element::system::HostError;
using element::system::ServiceResult;

std::expected<element::system::DeferredTask, HostError> register_font_binding(
    element::ScriptHost& host) {
  element::Decoded<element::system::Source> source =
      element::system::to_source(element::HostValue(host, host.argument(0)));
  if (!source) {
    return std::unexpected(
        HostError::argument(std::move(source.error()), "registerFont", "source"));
  }
  return element::system::eager<FontFamily>(register_font(std::move(*source)));
}

constexpr script::ScriptParam kSource[] = {{"source"}};
const script::ScriptMember kMembers[] = {
    {script::CallMode::ServiceTask,
     &register_font_binding,
     "registerFont",
     "",
     kSource,
     &script::collects_nothing,
     {},
     &script::no_type_text,
     script::MemberKind::Function},
};

}  // namespace

element::task::Task<ServiceResult<FontFamily>> register_font(element::system::Source source) {
  std::vector<uint8_t> bytes;
  if (auto* url = std::get_if<std::string>(&source)) {
    const std::string shown = *url;
    element::task::Task<fetch::FetchOutcome> fetching = fetch::fetch(fetch::get_request(*url));
    fetch::FetchOutcome outcome = co_await fetching;
    if (auto* denied = std::get_if<fetch::fetch_outcome::Denied>(&outcome)) {
      co_return std::unexpected(HostError::access_denied(
          fmt::format("registerFont: {}", denied->message), "network", denied->resource));
    }
    if (auto* failed = std::get_if<fetch::fetch_outcome::Failed>(&outcome)) {
      co_return std::unexpected(
          HostError::failure(fmt::format("registerFont: {}: {}", shown, failed->error)));
    }
    fetch::ResponseRecord& response = std::get<fetch::fetch_outcome::Answered>(outcome).response;
    if (response.status < 200 || response.status > 299) {
      co_return std::unexpected(
          HostError::failure(fmt::format("registerFont: {}: status {}", shown, response.status)));
    }
    bytes = std::move(response.body);
  } else {
    bytes = std::move(std::get<std::vector<uint8_t>>(source));
  }
  auto reply =
      element::system::core_request<fetch::FontOutcome>([bytes = std::move(bytes)]() mutable {
        return fetch::start_font_registration(std::move(bytes));
      });
  fetch::FontOutcome registered = co_await reply;
  if (auto* failed = std::get_if<fetch::font_outcome::Failed>(&registered)) {
    co_return std::unexpected(HostError::failure(fmt::format("registerFont: {}", failed->error)));
  }
  co_return FontFamily{std::move(std::get<fetch::font_outcome::Done>(registered).family)};
}

const script::NamespaceDescriptor Fonts::kDescriptor{
    "Fonts", "kiz_core::runtime::fonts::Fonts", kMembers, {}, true, false};

script::ScriptModule& Fonts::register_(script::ScriptModule& module) {
  return script::Registry::register_namespace(module, kDescriptor);
}

}  // namespace kiz_core::runtime::fonts
