// Environment insets of nodes: the eight selectors of a node (padding top,
// right, bottom, left, then the margins) travel in its computed style; the
// tree resolves them to lengths. The names are the style layer's.
#pragma once

#include <kiz_core/style/env_insets.hpp>

namespace kiz_core::core {

using style::env_inset_from_name;
using style::kNoEnvInset;

}  // namespace kiz_core::core
