// The stand-in instance of a registered widget whose component is not part
// of this build: it keeps the owners it is given, refuses props and makes an
// empty view with a warning naming the widget.
#pragma once

#include <memory>
#include <string_view>

#include <kiz_core/element/script/component.hpp>

namespace kiz_base::lib {

using kiz_core::element::script::HostedComponent;

inline constexpr std::string_view kUnbuiltTarget = "kiz_base::lib";

// make_unbuilt: an instance that stands for `type_path`.
std::unique_ptr<HostedComponent> make_unbuilt(std::string_view type_path);

// unbuilt_factory<Path>: the factory of the widget `*Path`.
template <const std::string_view* Path>
std::unique_ptr<HostedComponent> unbuilt_factory() {
  return make_unbuilt(*Path);
}

}  // namespace kiz_base::lib
