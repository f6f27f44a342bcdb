#include <kiz_base/lib/hosted.hpp>

namespace kiz_base::lib {

std::string prop_type_error(std::string_view name) {
  return fmt::format("`{}`: a value of another type", name);
}

std::string unknown_prop(std::string_view name) { return fmt::format("unknown prop `{}`", name); }

}  // namespace kiz_base::lib
