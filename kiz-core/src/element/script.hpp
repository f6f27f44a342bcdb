// The script API: descriptors, the registry of script modules, and the
// bindings of members whose service this build lacks.
#pragma once

#include <kiz_core/element/script/descriptors.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/element/script/stubs.hpp>
