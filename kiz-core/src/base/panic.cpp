#include <kiz_core/base/panic.hpp>

namespace kiz_core::base {

Panic::Panic(std::string message, std::source_location location) noexcept
    : message_(std::move(message)), location_(location) {}

const char* Panic::what() const noexcept { return message_.c_str(); }

void panic(std::string message, std::source_location location) {
  throw Panic(std::move(message), location);
}

std::string describe_current_exception() {
  try {
    throw;
  } catch (const Panic& p) {
    return p.message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "a panic";
  }
}

}  // namespace kiz_core::base
