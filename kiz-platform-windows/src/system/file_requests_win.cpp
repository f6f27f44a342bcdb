// The Shell side of file requests: IFileOpenDialog and IFileSaveDialog,
// ShellExecuteW, SHOpenFolderAndSelectItems and IFileOperation, each run on
// the request's own worker thread in a single-threaded apartment.
#include <kiz_platform_windows/system/file_requests.hpp>

#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <exception>
#include <expected>
#include <system_error>

#include <kiz_core/base/log.hpp>
#include <kiz_engine/engine/os_thread.hpp>
#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/wide.hpp>

namespace kiz_platform_windows::file_requests {
namespace {

using com::ComPtr;
namespace core = kiz_core::core;

constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);
// FOFX_RECYCLEONDELETE | FOF_NOERRORUI | FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT
constexpr DWORD kTrashFlags = 0x80454;

// Failure: a failed call's code.
struct Failure {
  HRESULT code;
};
template <class T>
using Result = std::expected<T, Failure>;

std::string trimmed(std::wstring_view text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n' ||
                           text.back() == L'\t')) {
    text.remove_suffix(1);
  }
  return wide::narrow(text);
}

// error_message: the error-info description of the failure, else the
// system's text for its code.
std::string error_message(HRESULT code) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
      std::string text = trimmed(std::wstring_view(description, SysStringLen(description)));
      SysFreeString(description);
      if (!text.empty()) return text;
    }
  }
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = trimmed(std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = com::hresult_text(code);
  return text;
}

Result<void> check(HRESULT hr) {
  if (SUCCEEDED(hr)) return {};
  return std::unexpected(Failure{hr});
}

// last_error: the calling thread's last error as a failure.
Failure last_error() {
  const DWORD error = GetLastError();
  return Failure{error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error)};
}

// file_system_path: the item's file-system path.
Result<std::string> file_system_path(IShellItem* item) {
  wchar_t* name = nullptr;
  if (auto ok = check(item->GetDisplayName(SIGDN_FILESYSPATH, &name)); !ok) {
    return std::unexpected(ok.error());
  }
  std::string path = wide::narrow(name);
  CoTaskMemFree(name);
  return path;
}

// Options: what the open and save dialogs share.
struct Options {
  const std::vector<core::FileFilter>* filters = nullptr;
  const std::optional<std::string>* title = nullptr;
  const std::optional<std::string>* button_label = nullptr;
  const std::optional<std::string>* directory = nullptr;
};

Result<void> apply_options(IFileDialog* dialog, const Options& options, bool with_filters) {
  if (*options.title) {
    if (auto ok = check(dialog->SetTitle(wide::widen(**options.title).c_str())); !ok) return ok;
  }
  if (*options.button_label) {
    if (auto ok = check(dialog->SetOkButtonLabel(wide::widen(**options.button_label).c_str()));
        !ok) {
      return ok;
    }
  }
  if (*options.directory) {
    // A folder that does not parse leaves the Shell's default folder.
    ComPtr<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(wide::widen(**options.directory).c_str(), nullptr,
                                              IID_PPV_ARGS(&folder)))) {
      if (auto ok = check(dialog->SetFolder(folder.Get())); !ok) return ok;
    }
  }
  if (with_filters && !options.filters->empty()) {
    const std::vector<FilterType> types = filter_types(*options.filters);
    std::vector<std::wstring> names;
    std::vector<std::wstring> patterns;
    for (const FilterType& type : types) {
      names.push_back(wide::widen(type.name));
      patterns.push_back(wide::widen(type.pattern));
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    for (std::size_t i = 0; i < types.size(); ++i) {
      specs.push_back({names[i].c_str(), patterns[i].c_str()});
    }
    if (auto ok = check(dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data())); !ok) {
      return ok;
    }
    const core::FileFilter& first = options.filters->front();
    if (!first.extensions.empty()) {
      if (auto ok = check(dialog->SetDefaultExtension(wide::widen(first.extensions[0]).c_str()));
          !ok) {
        return ok;
      }
    }
  }
  return {};
}

// show: true when chosen, false when the user cancelled.
Result<bool> show(IFileDialog* dialog, uintptr_t owner) {
  const HRESULT hr = dialog->Show(reinterpret_cast<HWND>(owner));
  if (hr == kCancelled) return false;
  if (FAILED(hr)) return std::unexpected(Failure{hr});
  return true;
}

Result<std::vector<std::string>> open_dialog(const core::OpenDialog& request, uintptr_t owner) {
  ComPtr<IFileOpenDialog> dialog;
  if (auto ok = check(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&dialog)));
      !ok) {
    return std::unexpected(ok.error());
  }
  FILEOPENDIALOGOPTIONS flags = 0;
  if (auto ok = check(dialog->GetOptions(&flags)); !ok) return std::unexpected(ok.error());
  const bool folders = request.kind == core::components::OpenDialogKind::Folders;
  flags |= FOS_FORCEFILESYSTEM;
  if (request.multiple) flags |= FOS_ALLOWMULTISELECT;
  flags |= folders ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
  if (auto ok = check(dialog->SetOptions(flags)); !ok) return std::unexpected(ok.error());
  const Options options{&request.filters, &request.title, &request.button_label, &request.directory};
  if (auto ok = apply_options(dialog.Get(), options, !folders); !ok) {
    return std::unexpected(ok.error());
  }
  Result<bool> chosen = show(dialog.Get(), owner);
  if (!chosen) return std::unexpected(chosen.error());
  std::vector<std::string> paths;
  if (!*chosen) return paths;
  ComPtr<IShellItemArray> items;
  if (auto ok = check(dialog->GetResults(&items)); !ok) return std::unexpected(ok.error());
  DWORD count = 0;
  if (auto ok = check(items->GetCount(&count)); !ok) return std::unexpected(ok.error());
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    if (auto ok = check(items->GetItemAt(i, &item)); !ok) return std::unexpected(ok.error());
    Result<std::string> path = file_system_path(item.Get());
    if (!path) return std::unexpected(path.error());
    paths.push_back(std::move(*path));
  }
  return paths;
}

Result<std::vector<std::string>> save_dialog(const core::SaveDialog& request, uintptr_t owner) {
  ComPtr<IFileSaveDialog> dialog;
  if (auto ok = check(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&dialog)));
      !ok) {
    return std::unexpected(ok.error());
  }
  FILEOPENDIALOGOPTIONS flags = 0;
  if (auto ok = check(dialog->GetOptions(&flags)); !ok) return std::unexpected(ok.error());
  if (auto ok = check(dialog->SetOptions(flags | FOS_FORCEFILESYSTEM)); !ok) {
    return std::unexpected(ok.error());
  }
  if (request.file_name) {
    if (auto ok = check(dialog->SetFileName(wide::widen(*request.file_name).c_str())); !ok) {
      return std::unexpected(ok.error());
    }
  }
  const Options options{&request.filters, &request.title, &request.button_label, &request.directory};
  if (auto ok = apply_options(dialog.Get(), options, true); !ok) return std::unexpected(ok.error());
  Result<bool> chosen = show(dialog.Get(), owner);
  if (!chosen) return std::unexpected(chosen.error());
  std::vector<std::string> paths;
  if (!*chosen) return paths;
  ComPtr<IShellItem> item;
  if (auto ok = check(dialog->GetResult(&item)); !ok) return std::unexpected(ok.error());
  Result<std::string> path = file_system_path(item.Get());
  if (!path) return std::unexpected(path.error());
  paths.push_back(std::move(*path));
  return paths;
}

Result<void> open_path(const std::string& path) {
  // The path is the file to open, never part of a command line.
  SetLastError(0);
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide::widen(path).c_str(), nullptr,
                                         nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<intptr_t>(result) <= 32) return std::unexpected(last_error());
  return {};
}

Result<void> reveal_path(const std::string& path) {
  SetLastError(0);
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(wide::widen(path).c_str());
  if (list == nullptr) return std::unexpected(last_error());
  const HRESULT hr = SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
  ILFree(list);
  return check(hr);
}

Result<void> move_to_trash_by_shell_item(const std::string& path);

// move_to_trash_by_file_operation: SHFileOperationW, for a system whose
// IFileOperation is not implemented (Wine).
Result<void> move_to_trash_by_file_operation(const std::string& path) {
  std::wstring from = wide::widen(path);
  from.push_back(L'\0');  // the list ends with an empty name
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  const int result = SHFileOperationW(&operation);
  if (operation.fAnyOperationsAborted) return std::unexpected(Failure{E_ABORT});
  if (result != 0) return std::unexpected(Failure{HRESULT_FROM_WIN32(static_cast<DWORD>(result))});
  return {};
}

Result<void> move_to_trash(const std::string& path) {
  Result<void> moved = move_to_trash_by_shell_item(path);
  if (!moved && moved.error().code == E_NOTIMPL) return move_to_trash_by_file_operation(path);
  return moved;
}

Result<void> move_to_trash_by_shell_item(const std::string& path) {
  ComPtr<IFileOperation> operation;
  if (auto ok = check(CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&operation)));
      !ok) {
    return ok;
  }
  if (auto ok = check(operation->SetOperationFlags(kTrashFlags)); !ok) return ok;
  ComPtr<IShellItem> item;
  if (auto ok = check(SHCreateItemFromParsingName(wide::widen(path).c_str(), nullptr,
                                                  IID_PPV_ARGS(&item)));
      !ok) {
    return ok;
  }
  if (auto ok = check(operation->DeleteItem(item.Get(), nullptr)); !ok) return ok;
  if (auto ok = check(operation->PerformOperations()); !ok) return ok;
  BOOL aborted = FALSE;
  if (auto ok = check(operation->GetAnyOperationsAborted(&aborted)); !ok) return ok;
  if (aborted) return std::unexpected(Failure{E_ABORT});
  return {};
}

FileOutcome outcome_of(Result<std::vector<std::string>> result, bool dialog) {
  if (result) return FileOutcome{std::move(*result), std::nullopt};
  std::string message = error_message(result.error().code);
  if (dialog) KIZ_WARN(kTarget, "the file dialog failed: {}", message);
  return FileOutcome{{}, std::move(message)};
}

FileOutcome outcome_of(Result<void> result) {
  if (result) return FileOutcome{};
  if (result.error().code == E_ABORT) return FileOutcome{{}, std::string(kTrashCancelled)};
  return FileOutcome{{}, error_message(result.error().code)};
}

FileOutcome execute(const FileCommand& command, uintptr_t owner) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(init)) return FileOutcome{{}, error_message(init)};
  FileOutcome outcome = std::visit(
      [&](const auto& request) -> FileOutcome {
        using R = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<R, core::OpenDialog>) {
          return outcome_of(open_dialog(request, owner), true);
        } else if constexpr (std::is_same_v<R, core::SaveDialog>) {
          return outcome_of(save_dialog(request, owner), true);
        } else if constexpr (std::is_same_v<R, core::file_command::OpenPath>) {
          return outcome_of(open_path(request.path));
        } else if constexpr (std::is_same_v<R, core::file_command::RevealPath>) {
          return outcome_of(reveal_path(request.path));
        } else {
          return outcome_of(move_to_trash(request.path));
        }
      },
      command);
  CoUninitialize();
  return outcome;
}

std::optional<std::string> spawn(const char* name, std::move_only_function<void()> body) {
  try {
    std::unique_ptr<kiz_engine::OsThread> thread = kiz_engine::start_os_thread(
        name, 0, [body = std::move(body)]() mutable {
          try {
            body();
          } catch (const std::exception& e) {
            KIZ_ERROR(kTarget, "a file request failed: {}", e.what());
          } catch (...) {
            KIZ_ERROR(kTarget, "a file request failed: a panic");
          }
        });
    thread->detach();
    return std::nullopt;
  } catch (const std::system_error& e) {
    return std::string(e.what());
  }
}

}  // namespace

FileOps win32_ops() noexcept { return FileOps{&execute, &spawn}; }

}  // namespace kiz_platform_windows::file_requests
