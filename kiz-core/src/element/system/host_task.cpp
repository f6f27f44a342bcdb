#include <kiz_core/element/system/host_task.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::element::system {

ServiceContext ServiceContext::builtin() {
  ServiceContext context;
  context.grants = access::AccessGrants::defaults();
  context.quotas = QuotaTable::make();
  context.services = std::make_shared<ServiceStates>();
  context.host_record = std::make_shared<const HostRecord>();
  return context;
}

namespace {

task::Task<ServiceResult<task::Unit>> run_detached(task::Task<void> body) {
  co_await body;
  co_return task::Unit{};
}

}  // namespace

DeferredTask spawn_detached(task::Task<void> body) {
  return eager<task::Unit>(run_detached(std::move(body)));
}

std::shared_ptr<task::ComponentExecutor> detail::ambient_executor() {
  reactive::ReactiveRuntime& runtime = reactive::ReactiveRuntime::current();
  if (runtime.executor == nullptr) base::panic(std::string(kNoExecutor));
  return runtime.executor;
}

ServiceContext service_context(ScriptHost& host) {
  if (auto* services = dynamic_cast<ServiceHost*>(&host)) return services->service_context();
  return ServiceContext::builtin();
}

void spawn_task(ScriptHost& host, DeferredTask task) {
  if (auto* services = dynamic_cast<ServiceHost*>(&host)) {
    services->spawn_task(std::move(task));
  }
  // Hosts without services run no tasks: the task is dropped uncalled.
}

HostCallback on_dispose(ScriptHost& host, HostCallback hook) {
  if (auto* services = dynamic_cast<ServiceHost*>(&host)) {
    return services->on_dispose(std::move(hook));
  }
  return [] {};
}

}  // namespace kiz_core::element::system
