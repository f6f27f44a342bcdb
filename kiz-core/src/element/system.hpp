// The host bridge's machinery: errors, quotas, service contexts and states,
// and the host tasks through which asynchronous members answer.
#pragma once

#include <kiz_core/element/system/context.hpp>
#include <kiz_core/element/system/decode.hpp>
#include <kiz_core/element/system/host_error.hpp>
#include <kiz_core/element/system/host_task.hpp>
#include <kiz_core/element/system/io_error.hpp>
#include <kiz_core/element/system/quota.hpp>
#include <kiz_core/element/system/service_states.hpp>
