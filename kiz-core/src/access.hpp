// Capability checks: the grants, file roots, network rules and the
// environment allow-list.
#pragma once

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/path.hpp>
#include <kiz_core/access/roots.hpp>
