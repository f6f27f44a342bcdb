#include <fmt/format.h>

#include <kiz_core/element/script/stubs.hpp>

namespace kiz_core::element::script {

HostError unavailable_error(std::string_view member) {
  return HostError::with_code(system::kErrUnavailable,
                              fmt::format("{}: not available in this build", member));
}

}  // namespace kiz_core::element::script
