#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "uninstall/LauncherClock.h"

namespace uninstall {

// Runs the product's uninstaller that lies beside the launcher silently, waits until it
// reports its log complete, copies the log line by line to the error stream and removes it.
//
// The uninstaller is started with an argument vector: its path, "/S", "/LOG" and the log
// path. The log and its marker live in a private folder (mode 0700) made for this run, so no
// other user can plant or swap them; the uninstaller creates both files there.
class UninstallLauncher {
 public:
  using Duration = LauncherClock::Duration;

  // How long the uninstaller's marker is awaited, and how often it is looked for.
  static constexpr std::chrono::seconds MARKER_WAIT{10};
  static constexpr std::chrono::milliseconds MARKER_POLL{100};
  // An uninstaller still running after this is stopped, so the launcher cannot hang.
  static constexpr std::chrono::minutes DEFAULT_UNINSTALLER_TIMEOUT{30};

  UninstallLauncher(std::ostream& err, LauncherClock& clock) : err_(err), clock_(clock) {}

  // The whole run, given the launcher's own path as it was started. The exit code: 0 when
  // the uninstaller ended with 0 and its log was echoed, else -1.
  int run(const std::string& programPath);

  // Waits for the marker, then echoes and deletes the log. False when the log could not be
  // opened (it is then left as it is).
  bool waitForUninstallLog(const std::string& logPath);

  // Where the private folder is made; empty: $TMPDIR, else /tmp.
  void setTempFolder(std::string folder) { tempFolder_ = std::move(folder); }
  void setUninstallerTimeout(Duration timeout) { uninstallerTimeout_ = timeout; }
  // The launcher's own executable, used when it was started by a bare name (found through
  // PATH, so the current folder says nothing about where it lies). Empty: /proc/self/exe.
  void setOwnExecutable(std::string path) { ownExecutable_ = std::move(path); }

  // The log path of the last run, for tests.
  const std::string& lastLogPath() const { return logPath_; }

 private:
  std::string launcherFolder(const std::string& programPath) const;
  std::string temporaryBase() const;
  void echoLines(int fd);

  std::ostream& err_;
  LauncherClock& clock_;
  std::string tempFolder_;
  std::string ownExecutable_;
  Duration uninstallerTimeout_ = DEFAULT_UNINSTALLER_TIMEOUT;
  std::string logPath_;
};

}  // namespace uninstall
