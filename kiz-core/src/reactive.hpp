// The engine thread's reactive runtime: the arena of nodes and its handles,
// dependency tracking and flushing, signals, memos and computations, owners,
// scopes, cleanups and context, and the runtime's shared stores.
//
// Components use the typed handles of <kiz_core/element/reactive.hpp>; this
// header is the untyped layer beneath them.
#pragma once

#include <kiz_core/reactive/handles.hpp>
#include <kiz_core/reactive/node.hpp>
#include <kiz_core/reactive/runtime.hpp>
#include <kiz_core/reactive/value_cache.hpp>
