// DiagnosticLogger: the process logger behind the logging facade.
//
// Errors and warnings are always shown, script diagnostics (target "js")
// always, everything else only in development runs. A shown record is written
// as "{LEVEL} {target}: {message}\n" to the debugger output (Windows) and, in
// development runs, to standard error as well.
#pragma once

#include <string>
#include <string_view>

#include <kiz_core/base/log.hpp>

namespace kiz_core::core {

class DiagnosticLogger final : public base::Logger {
 public:
  // set_development_flag: sets the process-wide development flag. Only the
  // first call takes effect (and returns true); until then the flag is false.
  static bool set_development_flag(bool development) noexcept;
  static bool development_flag() noexcept;

  bool enabled(base::Level level, std::string_view target) const override;
  void log(const base::Record& record) override;
  void flush() override {}
};

// install_diagnostic_logger: sets the development flag (once), installs the
// process's DiagnosticLogger and, only when that installation succeeds, sets
// the facade's maximum level to Info. Returns whether it was installed.
bool install_diagnostic_logger(bool development);

namespace detail {

// Where DiagnosticLogger writes. The default writes the debugger output
// (OutputDebugStringW on Windows, nothing elsewhere) and standard error.
class DiagnosticOutput {
 public:
  virtual ~DiagnosticOutput() = default;
  virtual void debugger(std::string_view line) = 0;
  virtual void standard_error(std::string_view line) = 0;
};

// Test support: redirects the output (nullptr restores the default) and
// returns the previous redirection.
DiagnosticOutput* set_output_for_tests(DiagnosticOutput* output) noexcept;

// Test support: makes the development flag unset again.
void reset_development_flag_for_tests() noexcept;

// utf16_for_debugger: `text` as UTF-16 with a terminating NUL; ill-formed
// UTF-8 becomes U+FFFD.
std::u16string utf16_for_debugger(std::string_view text);

}  // namespace detail
}  // namespace kiz_core::core
