// The bindings of the `Fs` members and the descriptors of `Fs`, `Stats` and
// `Dirent`.
#include <kiz_core/element/script/stubs.hpp>
#include <kiz_core/runtime/fs.hpp>

namespace kiz_core::runtime::fs {

namespace {

using element::HostValue;
using element::ScriptHost;
using element::system::DeferredTask;
using element::system::eager;
namespace script = element::script;

using BindingResult = std::expected<DeferredTask, HostError>;

HostValue argument(ScriptHost& host, uint64_t index) {
  return HostValue(host, host.argument(index));
}

// A string argument; its decode error named with the bare member name.
ServiceResult<std::string> string_argument(ScriptHost& host, uint64_t index,
                                           std::string_view member, std::string_view param) {
  Decoded<std::string> text = argument(host, index).to_string();
  if (!text) return std::unexpected(HostError::argument(std::move(text.error()), member, param));
  return std::move(*text);
}

// An optional argument: undefined or null gives `fallback`.
template <class T, class Decode>
ServiceResult<T> optional_argument(ScriptHost& host, uint64_t index, std::string_view member,
                                   std::string_view param, T fallback, Decode decode) {
  HostValue value = argument(host, index);
  if (value.is_nullish()) return fallback;
  Decoded<T> decoded = decode(value);
  if (!decoded)
    return std::unexpected(HostError::argument(std::move(decoded.error()), member, param));
  return std::move(*decoded);
}

template <class T>
BindingResult deferred(ServiceResult<Task<ServiceResult<T>>> task) {
  if (!task) return std::unexpected(std::move(task.error()));
  return eager<T>(std::move(*task));
}

BindingResult read_file_binding(ScriptHost& host) {
  ServiceResult<std::string> path = string_argument(host, 0, "readFile", "path");
  if (!path) return std::unexpected(std::move(path.error()));
  ServiceResult<bool> text =
      optional_argument<bool>(host, 1, "readFile", "encoding", false, decode_encoding);
  if (!text) return std::unexpected(std::move(text.error()));
  return deferred(call_read_file(std::move(*path), *text, element::system::service_context(host)));
}

BindingResult write_file_binding(ScriptHost& host) {
  ServiceResult<std::string> path = string_argument(host, 0, "writeFile", "path");
  if (!path) return std::unexpected(std::move(path.error()));
  Decoded<FileData> data = decode_file_data(argument(host, 1));
  if (!data)
    return std::unexpected(HostError::argument(std::move(data.error()), "writeFile", "data"));
  return deferred(
      call_write_file(std::move(*path), std::move(*data), element::system::service_context(host)));
}

BindingResult readdir_binding(ScriptHost& host) {
  ServiceResult<std::string> path = string_argument(host, 0, "readdir", "path");
  if (!path) return std::unexpected(std::move(path.error()));
  ServiceResult<bool> with_types =
      optional_argument<bool>(host, 1, "readdir", "options", false, decode_readdir_options);
  if (!with_types) return std::unexpected(std::move(with_types.error()));
  return deferred(
      call_readdir(std::move(*path), *with_types, element::system::service_context(host)));
}

BindingResult mkdir_binding(ScriptHost& host) {
  ServiceResult<std::string> path = string_argument(host, 0, "mkdir", "path");
  if (!path) return std::unexpected(std::move(path.error()));
  ServiceResult<bool> recursive =
      optional_argument<bool>(host, 1, "mkdir", "options", false, decode_mkdir_options);
  if (!recursive) return std::unexpected(std::move(recursive.error()));
  return deferred(call_mkdir(std::move(*path), *recursive, element::system::service_context(host)));
}

BindingResult rename_binding(ScriptHost& host) {
  ServiceResult<std::string> from = string_argument(host, 0, "rename", "from");
  if (!from) return std::unexpected(std::move(from.error()));
  ServiceResult<std::string> to = string_argument(host, 1, "rename", "to");
  if (!to) return std::unexpected(std::move(to.error()));
  return deferred(
      call_rename(std::move(*from), std::move(*to), element::system::service_context(host)));
}

// The members that take one path.
template <auto Entry, script::FixedString Member>
BindingResult path_binding(ScriptHost& host) {
  ServiceResult<std::string> path = string_argument(host, 0, Member.view(), "path");
  if (!path) return std::unexpected(std::move(path.error()));
  return deferred(Entry(std::move(*path), element::system::service_context(host)));
}

void collect_dirent(std::vector<const script::ScriptClass*>& classes) {
  classes.push_back(&Fs::kDirentClass);
  classes.push_back(&Fs::kDirentClass);
}

void collect_stats(std::vector<const script::ScriptClass*>& classes) {
  classes.push_back(&Fs::kStatsClass);
}

using script::CallMode;
using script::MemberKind;
using script::ScriptMember;
using script::ScriptOverload;
using script::ScriptParam;

constexpr ScriptParam kPath[] = {{"path"}};
constexpr ScriptParam kPathEncoding[] = {{"path"}, {"encoding", &script::no_type_text, true}};
constexpr ScriptParam kPathEncodingGiven[] = {{"path"}, {"encoding"}};
constexpr ScriptParam kPathData[] = {{"path"}, {"data"}};
constexpr ScriptParam kPathOptions[] = {{"path"}, {"options", &script::no_type_text, true}};
constexpr ScriptParam kPathOptionsGiven[] = {{"path"}, {"options"}};
constexpr ScriptParam kFromTo[] = {{"from"}, {"to"}};

constexpr ScriptOverload kReadFileOverloads[] = {{kPath}, {kPathEncodingGiven}};
constexpr ScriptOverload kReaddirOverloads[] = {{kPathOptionsGiven}, {kPathOptions}};

constexpr ScriptMember fs_member(std::string_view name, script::TaskBinding binding,
                                 std::span<const ScriptParam> params,
                                 script::ClassCollector collect = &script::collects_nothing,
                                 std::span<const ScriptOverload> overloads = {}) {
  return ScriptMember{
      CallMode::ServiceTask, binding, name, "", params, collect, overloads, &script::no_type_text,
      MemberKind::Function};
}

const ScriptMember kFsMembers[] = {
    fs_member("readFile", &read_file_binding, kPathEncoding, &script::collects_nothing,
              kReadFileOverloads),
    fs_member("writeFile", &write_file_binding, kPathData),
    fs_member("readdir", &readdir_binding, kPathOptions, &collect_dirent, kReaddirOverloads),
    fs_member("exists", &path_binding<&call_exists, "exists">, kPath),
    fs_member("unlink", &path_binding<&call_unlink, "unlink">, kPath),
    fs_member("rmdir", &path_binding<&call_rmdir, "rmdir">, kPath),
    fs_member("mkdir", &mkdir_binding, kPathOptions),
    fs_member("stat", &path_binding<&call_stat, "stat">, kPath, &collect_stats),
    fs_member("lstat", &path_binding<&call_lstat, "lstat">, kPath, &collect_stats),
    fs_member("rename", &rename_binding, kFromTo),
    fs_member("readlink", &path_binding<&call_readlink, "readlink">, kPath),
};

// `Stats` and `Dirent` members answer unavailable until their objects exist.
template <script::FixedString Name>
constexpr ScriptMember sync_stub(std::string_view name, MemberKind kind) {
  return ScriptMember{CallMode::Sync,
                      &script::Unavailable<Name>::sync,
                      name,
                      "",
                      {},
                      &script::collects_nothing,
                      {},
                      &script::no_type_text,
                      kind};
}

const ScriptMember kStatsMembers[] = {
    sync_stub<"Stats.size">("size", MemberKind::Getter),
    sync_stub<"Stats.mode">("mode", MemberKind::Getter),
    sync_stub<"Stats.mtimeMs">("mtimeMs", MemberKind::Getter),
    sync_stub<"Stats.atimeMs">("atimeMs", MemberKind::Getter),
    sync_stub<"Stats.birthtimeMs">("birthtimeMs", MemberKind::Getter),
    sync_stub<"Stats.mtime">("mtime", MemberKind::Getter),
    sync_stub<"Stats.atime">("atime", MemberKind::Getter),
    sync_stub<"Stats.birthtime">("birthtime", MemberKind::Getter),
    sync_stub<"Stats.isFile">("isFile", MemberKind::Method),
    sync_stub<"Stats.isDirectory">("isDirectory", MemberKind::Method),
    sync_stub<"Stats.isSymbolicLink">("isSymbolicLink", MemberKind::Method),
};

const ScriptMember kDirentMembers[] = {
    sync_stub<"Dirent.name">("name", MemberKind::Getter),
    sync_stub<"Dirent.isDirectory">("isDirectory", MemberKind::Method),
};

base::TypeId stats_type() { return base::type_id<Stats>(); }
std::string_view stats_name() { return "kiz_core::runtime::fs::Stats"; }
base::TypeId dirent_type() { return base::type_id<Dirent>(); }
std::string_view dirent_name() { return "kiz_core::runtime::fs::Dirent"; }

}  // namespace

const script::NamespaceDescriptor Fs::kDescriptor{
    "Fs", "kiz_core::runtime::fs::Fs", kFsMembers, {}, true, true};
const script::ScriptClass Fs::kStatsClass{"Stats", "", &stats_type, &stats_name, kStatsMembers};
const script::ScriptClass Fs::kDirentClass{"Dirent", "", &dirent_type, &dirent_name,
                                           kDirentMembers};

script::ScriptModule& Fs::register_(script::ScriptModule& module) {
  return script::Registry::register_namespace(module, kDescriptor);
}

}  // namespace kiz_core::runtime::fs
