#include "uninstall/UninstallLauncher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "uninstall/ChildProcess.h"
#include "uninstall/LauncherPaths.h"

namespace uninstall {

namespace {

std::string systemError(int error) { return std::string(std::strerror(error)); }

std::string readLink(const std::string& path) {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

std::string UninstallLauncher::launcherFolder(const std::string& programPath) const {
  std::string folder;
  if (getDirectoryOfPath(programPath, folder)) return folder;
  // A bare name: the shell found us through PATH, not in the current folder.
  const std::string self = ownExecutable_.empty() ? readLink("/proc/self/exe") : ownExecutable_;
  folder.clear();
  if (!self.empty()) getDirectoryOfPath(self, folder);
  return folder;
}

std::string UninstallLauncher::temporaryBase() const {
  std::string base = tempFolder_;
  if (base.empty()) {
    const char* env = std::getenv("TMPDIR");
    base = (env != nullptr && *env != '\0') ? env : "/tmp";
  }
  if (!endsWithNoCase(base, "/") && !endsWithNoCase(base, "\\")) base += '/';
  return base;
}

int UninstallLauncher::run(const std::string& programPath) {
  logPath_.clear();
  const std::string uninstaller = uninstallerPath(launcherFolder(programPath));
  if (!fileExists(uninstaller)) {
    err_ << uninstaller << " konnte nicht gefunden werden!!" << std::endl;
    return -1;
  }

  // A fresh folder that only we can enter: nobody can place a file or link under the log's
  // name before the uninstaller writes it, nor swap the log while we read it.
  std::string privateFolder = temporaryBase() + "uninstall-XXXXXX";
  if (::mkdtemp(privateFolder.data()) == nullptr) {
    const int error = errno;
    err_ << "No private folder for the uninstall log in " << temporaryBase() << ": " << systemError(error)
         << std::endl;
    return -1;
  }
  logPath_ = privateFolder + "/uninstall" + std::to_string(static_cast<long long>(std::time(nullptr))) +
             std::to_string(static_cast<long long>(std::clock())) + ".log";

  const ChildOutcome outcome = runChild({uninstaller, "/S", "/LOG", logPath_}, clock_, uninstallerTimeout_);
  if (!outcome.started)
    err_ << uninstaller << " could not be started: " << systemError(outcome.startError) << std::endl;
  else if (outcome.timedOut)
    err_ << uninstaller << " did not finish in time and was stopped" << std::endl;

  // The log is awaited whatever the uninstaller's outcome: it may tell why it failed.
  const bool echoed = waitForUninstallLog(logPath_);
  ::rmdir(privateFolder.c_str());  // stays when the uninstaller left more in it
  return (outcome.succeeded() && echoed) ? 0 : -1;
}

bool UninstallLauncher::waitForUninstallLog(const std::string& logPath) {
  const std::string marker = readyFileName(logPath);
  const auto start = clock_.now();
  while (!fileExists(marker) && clock_.now() - start < MARKER_WAIT) clock_.sleepFor(MARKER_POLL);
  std::remove(marker.c_str());

  const int fd = ::open(logPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  echoLines(fd);
  ::close(fd);
  std::remove(logPath.c_str());
  return true;
}

// Lines end at a line feed; a carriage return just before it goes, as a text-mode read of a
// CR LF log would drop it. Every line, the last one too, is written with one line end.
void UninstallLauncher::echoLines(int fd) {
  std::string pending;
  std::vector<char> buffer(64 * 1024);
  auto emit = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    err_ << line << std::endl;
  };
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer.data(), static_cast<size_t>(n));
    size_t begin = 0;
    for (size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1)
      emit(std::string_view(pending).substr(begin, end - begin));
    pending.erase(0, begin);
  }
  if (!pending.empty()) err_ << pending << std::endl;
}

}  // namespace uninstall
