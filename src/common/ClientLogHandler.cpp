#include "common/ClientLogHandler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/CommonFunc.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"

namespace {

constexpr int32_t kDefaultMaxLogFileSize = 31457280;  // 30 MiB

struct LogState {
  std::mutex fileMutex;
  int fd = -1;
  std::string fileName;
  int32_t maxFileSize = kDefaultMaxLogFileSize;
  int32_t backups = 0;

  std::mutex timeMutex;
  std::mutex coutMutex;
  std::atomic<bool> writeToCout{false};
  std::atomic<bool> writeToDebugView{false};

  std::mutex listenerMutex;
  std::vector<ClientLogHandler::LogListener> listeners;
};

// The lines of identities that wait out a repeated failure (see beginCollapsingRepeats).
class RepeatedLines {
 public:
  static constexpr std::chrono::seconds kWindow{60};

  struct Summary {
    LogLevel level;
    std::string instance, sub, method, text;
    uint64_t count;
  };

  void begin(const std::string& instance) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Identity& identity = identities_[instance];
    if (identity.depth++ == 0) identity.windowStart = platform::clock().now();
  }

  // The summaries of the identity's counted lines when its last wait ends.
  std::vector<Summary> end(const std::string& instance) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = identities_.find(instance);
    if (it == identities_.end() || --it->second.depth > 0) return {};
    std::vector<Summary> due = summaries(instance, it->second);
    identities_.erase(it);
    return due;
  }

  // Whether the line is to be written; `due` receives the summaries of a window that ended.
  bool admit(LogLevel level, std::string_view instance, std::string_view sub, std::string_view method,
             std::string_view text, std::vector<Summary>& due) {
    if (level != LogLevel::Warning && level != LogLevel::Error) return true;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (identities_.empty()) return true;
    const auto it = identities_.find(std::string(instance));
    if (it == identities_.end()) return true;
    Identity& identity = it->second;
    const auto now = platform::clock().now();
    if (now - identity.windowStart >= kWindow) {
      due = summaries(it->first, identity);
      identity.counts.clear();
      identity.windowStart = now;
    }
    std::string key = std::to_string(static_cast<int>(level)) + '\x1f' + std::string(sub) + '\x1f' +
                      std::string(method) + '\x1f' + std::string(text);
    const auto [entry, first] = identity.counts.try_emplace(std::move(key), 0);
    if (first) return true;
    ++entry->second;
    return false;
  }

 private:
  struct Identity {
    int depth = 0;
    std::chrono::steady_clock::time_point windowStart{};
    std::map<std::string, uint64_t> counts;  // level, sub-name, method, text -> lines not written
  };

  static std::vector<Summary> summaries(const std::string& instance, const Identity& identity) {
    std::vector<Summary> out;
    for (const auto& [key, count] : identity.counts) {
      if (count == 0) continue;
      const size_t a = key.find('\x1f');
      const size_t b = key.find('\x1f', a + 1);
      const size_t c = key.find('\x1f', b + 1);
      out.push_back({static_cast<LogLevel>(std::stoi(key.substr(0, a))), instance, key.substr(a + 1, b - a - 1),
                     key.substr(b + 1, c - b - 1), key.substr(c + 1), count});
    }
    return out;
  }

  std::mutex mutex_;
  std::map<std::string, Identity> identities_;
};

RepeatedLines& repeatedLines() {
  static RepeatedLines* lines = new RepeatedLines;
  return *lines;
}

// Never destroyed: the library's unload routine still closes the log, and code running from
// other static destructors may still write lines.
LogState& state() {
  static LogState* s = new LogState;
  return *s;
}

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Opens a log file for appending, or emptied, and takes an advisory lock on it: the lock is how
// a log file that another process is writing is recognised. -1 when it cannot be opened.
int openLogFd(const std::string& path, bool truncate) {
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  return ::open(path.c_str(), flags, 0666);
}

// Takes the lock; false only when another open file holds it (file systems without locks
// count as free).
bool lockLogFd(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

std::string timeStampText() {
  const time_t t = std::chrono::system_clock::to_time_t(platform::clock().systemNow());
  struct tm local {};
  {
    std::lock_guard<std::mutex> lock(state().timeMutex);
    localtime_r(&t, &local);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

std::string threadIdText() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(ClientLogHandler::currentThreadId()));
  return buf;
}

std::string composeLine(std::string_view levelTag, std::string_view instanceName, std::string_view subName,
                        std::string_view method, std::string_view text) {
  std::string line = timeStampText();
  line.reserve(line.size() + levelTag.size() + instanceName.size() + subName.size() + method.size() + text.size() + 32);
  line += levelTag;
  line += instanceName;
  line += "][";
  line += subName;
  line += "][TID=";
  line += threadIdText();
  line += "][";
  line += method;
  line += "] ";
  line += text;
  line += '\n';
  return line;
}

// Indices i (1 <= i < limit) for which NAME.bak<i> or NAME.bak<i>.zip exists. Listing the
// folder once keeps a rotation cheap even when the host asks for a huge number of backups.
std::set<int64_t> existingGenerations(const std::string& name, int64_t limit) {
  namespace fs = std::filesystem;
  std::set<int64_t> found;
  const fs::path path(name);
  const std::string prefix = path.filename().string() + ".bak";
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
    std::string_view rest(entry);
    rest.remove_prefix(prefix.size());
    if (rest.size() > 4 && rest.substr(rest.size() - 4) == ".zip") rest.remove_suffix(4);
    if (rest.empty() || rest.size() > 10 || rest.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const int64_t index = std::stoll(std::string(rest));
    if (index >= 1 && index < limit) found.insert(index);
  }
  return found;
}

std::string generationName(const std::string& name, int64_t index, bool zipped) {
  return name + ".bak" + std::to_string(index) + (zipped ? ".zip" : "");
}

}  // namespace

const char* logLevelTag(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "[INFO][";
    case LogLevel::Warning:
      return "[WARNING][";
    case LogLevel::Error:
      return "[ERROR][";
    case LogLevel::Debug:
      return "[DEBUG][";
  }
  return "[INFO][";
}

bool ClientLogHandler::openLogFile(const std::string& path) {
  LogState& s = state();
  bool opened = false;
  {
    std::lock_guard<std::mutex> lock(s.fileMutex);
    if (s.fd >= 0) return false;
    // A name that another process holds is skipped for path1, path2, ...; each candidate that
    // is passed over exists already, so none is created in vain.
    std::string current = path;
    int fd = openLogFd(current, false);
    for (uint64_t counter = 1; fd >= 0 && !lockLogFd(fd); ++counter) {
      ::close(fd);
      current = path + std::to_string(counter);
      fd = openLogFd(current, false);
    }
    s.fileName = current;
    s.fd = fd;
    opened = fd >= 0;
  }
  static const char* const kBanner[] = {"", "=====================================================",
                                        "========= KRNXClientLib Logfile opened ==============",
                                        "=====================================================", ""};
  for (const char* text : kBanner) log(LogLevel::Info, "ClientLogHandler::openLogFile", text);
  return opened;
}

void ClientLogHandler::closeLogFile() {
  LogState& s = state();
  bool open;
  {
    std::lock_guard<std::mutex> lock(s.fileMutex);
    open = s.fd >= 0;
  }
  if (open) {
    static const char* const kBanner[] = {"=====================================================",
                                          "========== KRNXClientLib Logfile closed =============",
                                          "====================================================="};
    for (const char* text : kBanner) log(LogLevel::Info, "ClientLogHandler::closeLogFile", text);
  }
  std::lock_guard<std::mutex> lock(s.fileMutex);
  if (s.fd >= 0) {
    ::close(s.fd);
    s.fd = -1;
  }
}

bool ClientLogHandler::isLogFileOpen() {
  std::lock_guard<std::mutex> lock(state().fileMutex);
  return state().fd >= 0;
}

std::string ClientLogHandler::getLogFileName() {
  std::lock_guard<std::mutex> lock(state().fileMutex);
  return state().fileName;
}

void ClientLogHandler::writeLogTimeStamp(std::ostream& os) {
  // Written as one preformatted text, so neither the stream's flags nor its locale matter.
  const std::string text = timeStampText();
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void ClientLogHandler::writeThreadId(std::ostream& os) {
  const std::string text = threadIdText();
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int64_t ClientLogHandler::currentThreadId() { return static_cast<int64_t>(::gettid()); }

void ClientLogHandler::writeLogLine(const std::string& line) {
  LogState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.fileMutex);
    if (s.fd >= 0) writeAll(s.fd, line);
    checkLogFileSize();
  }
  if (s.writeToCout.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> lock(s.coutMutex);
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
  }
  if (s.writeToDebugView.load(std::memory_order_relaxed)) platform::writeDebugOutput(line);
  // Listeners get the line without its line feed: hosts print or store lines with line ends
  // of their own.
  std::lock_guard<std::mutex> lock(s.listenerMutex);
  if (s.listeners.empty()) return;
  std::string bare = line;
  if (!bare.empty() && bare.back() == '\n') bare.pop_back();
  for (LogListener listener : s.listeners) listener(bare.c_str());
}

std::string ClientLogHandler::formatLogLine(LogLevel level, std::string_view instanceName, std::string_view subName,
                                            std::string_view method, std::string_view text) {
  return composeLine(logLevelTag(level), instanceName, subName, method, text);
}

namespace {

void writeSummaries(const std::vector<RepeatedLines::Summary>& due) {
  for (const RepeatedLines::Summary& s : due) {
    ClientLogHandler::writeLogLine(ClientLogHandler::formatLogLine(
        s.level, s.instance, s.sub, s.method, s.text + " (" + std::to_string(s.count) + " more times)"));
  }
}

}  // namespace

void ClientLogHandler::log(LogLevel level, std::string_view instanceName, std::string_view subName,
                           std::string_view method, std::string_view text) {
  std::vector<RepeatedLines::Summary> due;
  const bool write = repeatedLines().admit(level, instanceName, subName, method, text, due);
  writeSummaries(due);
  if (write) writeLogLine(formatLogLine(level, instanceName, subName, method, text));
}

void ClientLogHandler::beginCollapsingRepeats(const std::string& instanceName) { repeatedLines().begin(instanceName); }

void ClientLogHandler::endCollapsingRepeats(const std::string& instanceName) {
  writeSummaries(repeatedLines().end(instanceName));
}

void ClientLogHandler::writeLogEntry(const char* text, const char* levelTag, const char* instanceName,
                                     const char* subName, const char* method) {
  std::string_view body = text ? text : "";
  while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.remove_suffix(1);
  if (body.empty()) return;
  std::string level = levelTag ? levelTag : "";
  level += '[';
  // Composed before the file lock is taken, so the time lock is never taken inside it.
  const std::string line =
      composeLine(level, instanceName ? instanceName : "", subName ? subName : "", method ? method : "", body);
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.fileMutex);
  if (s.fd >= 0) writeAll(s.fd, line);
}

void ClientLogHandler::checkLogFileSize() {
  LogState& s = state();
  // A closed file is left alone: rotating it would delete or reopen a log the host closed.
  if (s.fd < 0) return;
  const off_t position = ::lseek(s.fd, 0, SEEK_CUR);
  if (position >= 0 && static_cast<int64_t>(position) >= s.maxFileSize) rotateLogFile();
}

void ClientLogHandler::rotateLogFile() {
  LogState& s = state();
  const std::string& name = s.fileName;
  if (s.fd >= 0) {
    ::close(s.fd);
    s.fd = -1;
  }
  bool keepContent = false;
  const int64_t backups = s.backups;
  if (backups <= 0) {
    ::unlink(name.c_str());
  } else {
    ::unlink(generationName(name, backups, false).c_str());
    ::unlink(generationName(name, backups, true).c_str());
    const std::set<int64_t> existing = existingGenerations(name, backups);
    for (auto it = existing.rbegin(); it != existing.rend(); ++it) {
      ::rename(generationName(name, *it, false).c_str(), generationName(name, *it + 1, false).c_str());
      ::rename(generationName(name, *it, true).c_str(), generationName(name, *it + 1, true).c_str());
    }
    const std::string newestZip = generationName(name, 1, true);
    if (CommonFunc::zipFile(name, newestZip)) {
      ::unlink(name.c_str());
    } else {
      // The lines are not thrown away when the zip fails: the file becomes the newest
      // generation unzipped, or, failing that, the log simply goes on.
      ::unlink(newestZip.c_str());
      keepContent = ::rename(name.c_str(), generationName(name, 1, false).c_str()) != 0;
    }
  }
  // The lock is taken again but not insisted on: the rotation keeps writing its own file.
  s.fd = openLogFd(name, !keepContent);
  if (s.fd >= 0) lockLogFd(s.fd);
}

void ClientLogHandler::setMaxLogFileSize(int32_t bytes) {
  std::lock_guard<std::mutex> lock(state().fileMutex);
  state().maxFileSize = bytes;
}

void ClientLogHandler::setNumberOfBackups(int32_t count) {
  std::lock_guard<std::mutex> lock(state().fileMutex);
  state().backups = count;
}

bool ClientLogHandler::setWriteToCout(bool on) {
  state().writeToCout.store(on, std::memory_order_relaxed);
  return on;
}

bool ClientLogHandler::setWriteToDebugView(bool on) {
  state().writeToDebugView.store(on, std::memory_order_relaxed);
  return on;
}

void ClientLogHandler::addLogListener(LogListener listener) {
  if (!listener) return;
  std::lock_guard<std::mutex> lock(state().listenerMutex);
  state().listeners.push_back(listener);
}

void ClientLogHandler::removeLogListener(LogListener listener) {
  std::lock_guard<std::mutex> lock(state().listenerMutex);
  std::erase(state().listeners, listener);
}

void ClientLogHandler::clearLogListeners() {
  std::lock_guard<std::mutex> lock(state().listenerMutex);
  state().listeners.clear();
}
