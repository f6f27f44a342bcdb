// The `Fonts` namespace of the module "kiz": `Fonts.registerFont` makes a
// font, given as a URL or as the font file's bytes, available to the app's
// text. A URL is downloaded first through the core's fetch (element/fetch),
// which applies the network grants.
#pragma once

#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/element/system/decode.hpp>
#include <kiz_core/element/system/host_task.hpp>
#include <kiz_core/element/task.hpp>
#include <string>

namespace kiz_core::runtime::fonts {

// FontFamily: the family name the platform registered the font under.
struct FontFamily {
  std::string family;
};

// register_font: the registration task of one source.
element::task::Task<element::system::ServiceResult<FontFamily>> register_font(
    element::system::Source source);

struct Fonts {
  static const element::script::NamespaceDescriptor kDescriptor;
  static element::script::ScriptModule& register_(element::script::ScriptModule& module);
};

}  // namespace kiz_core::runtime::fonts

template <>
struct kiz_core::element::system::ToHost<kiz_core::runtime::fonts::FontFamily> {
  static ServiceResult<HostValue> convert(kiz_core::runtime::fonts::FontFamily value,
                                          ScriptHost& host) {
    return font_family_value(host, value.family);
  }
};
