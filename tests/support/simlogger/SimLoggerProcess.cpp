/*
 * Starts the simulated logger as a child process, writes commands to one pipe and collects its
 * output lines from another. A reader thread appends complete lines to lines_ under mutex_ and
 * signals changed_. Lines are never removed, so waits and queries search the whole shared list and
 * can be satisfied by a line that came before the call. The end of the output sets ended_, which
 * cuts waits short. Received records are not stored separately: they are decoded from the RECORD
 * lines whenever somebody asks.
 */
#include "simlogger/SimLoggerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "messages/core/BigEndian.h"
#include "simlogger/SimScript.h"

extern char** environ;

namespace simlogger {

namespace {

// Bytes ahead of a record's body; the body offsets in the accessors below count from here.
constexpr size_t kHeader = 16;

// With position 0, rfind can match only at the start, so a long line is not searched through.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

SimLoggerOptions optionsWithScript(const std::string& script) {
  SimLoggerOptions options;
  options.script = script;
  return options;
}

}  // namespace

// The ID takes bytes 4 and 5, so a record shorter than 6 bytes gives 0xFFFF instead.
uint16_t ReceivedRecord::messageId() const { return bytes.size() >= 6 ? readUInt16BE(&bytes[4]) : 0xFFFF; }

// Does not look at the message ID, so the caller has to know that this is a system message. An
// empty body gives 0xFF.
uint8_t ReceivedRecord::systemType() const { return bytes.size() > kHeader ? bytes[kHeader] : 0xFF; }

std::string ReceivedRecord::systemText() const {
  if (bytes.size() <= kHeader + 1) return {};
  return std::string(bytes.begin() + kHeader + 1, bytes.end());
}

// Demands one body byte, so that the name accessors can read the first length at bytes[kHeader]
// without checking again.
bool ReceivedRecord::isRouter() const { return messageId() == 0xFFFE && bytes.size() > kHeader; }

// The name stands behind a one-byte length. With bytes[16] = 3 it is bytes 17 to 19, and a record
// shorter than 20 bytes gives an empty name.
std::string ReceivedRecord::source() const {
  if (!isRouter() || kHeader + 1 + bytes[kHeader] > bytes.size()) return {};
  return std::string(bytes.begin() + kHeader + 1, bytes.begin() + kHeader + 1 + bytes[kHeader]);
}

// The second name follows the first: after a first name of 3 bytes its length is at offset 20 and
// its text starts at 21.
std::string ReceivedRecord::destination() const {
  if (!isRouter()) return {};
  const size_t at = kHeader + 1 + bytes[kHeader];
  // The order of the tests matters: bytes[at] may be read only once at is known to lie inside the
  // record.
  if (at >= bytes.size() || at + 1 + bytes[at] > bytes.size()) return {};
  return std::string(bytes.begin() + static_cast<ptrdiff_t>(at + 1),
                     bytes.begin() + static_cast<ptrdiff_t>(at + 1 + bytes[at]));
}

// Steps over both names and copies the carried record; bytes behind it are left out. A truncated
// record gives an empty vector.
std::vector<uint8_t> ReceivedRecord::inner() const {
  if (!isRouter()) return {};
  size_t at = kHeader + 1 + bytes[kHeader];
  if (at >= bytes.size()) return {};
  at += 1 + bytes[at];
  if (at + 2 > bytes.size()) return {};
  // The length word does not count itself: a value of 13 means 15 bytes in all.
  const size_t size = 2 + static_cast<size_t>(readUInt16BE(&bytes[at]));
  if (at + size > bytes.size()) return {};
  return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(at),
                              bytes.begin() + static_cast<ptrdiff_t>(at + size));
}

// 15 bytes reach up to and including the protocol ID at offset 14. Anything but a router message
// has an empty inner() and so fails the size test.
bool ReceivedRecord::isRequest() const {
  const std::vector<uint8_t> record = inner();
  return record.size() >= 15 && readUInt16BE(&record[2]) == 0xF000;
}

uint8_t ReceivedRecord::protocolId() const { return isRequest() ? inner()[14] : 0; }

// Empty for a request without payload as well as for a record that is no request; isRequest()
// tells them apart.
std::vector<uint8_t> ReceivedRecord::payload() const {
  if (!isRequest()) return {};
  const std::vector<uint8_t> record = inner();
  return std::vector<uint8_t>(record.begin() + 15, record.end());
}

std::vector<ReceivedRecord> requestsOf(const std::vector<ReceivedRecord>& records) {
  std::vector<ReceivedRecord> requests;
  for (const ReceivedRecord& record : records)
    if (record.isRequest()) requests.push_back(record);
  return requests;
}

SimLoggerProcess::SimLoggerProcess(const std::string& script) : SimLoggerProcess(optionsWithScript(script)) {}

SimLoggerProcess::SimLoggerProcess(const SimLoggerOptions& options) : address_(options.address) {
  const std::string& script = options.script;
  char pathTemplate[] = "/tmp/simlogger-script-XXXXXX";
  const int scriptFd = ::mkstemp(pathTemplate);
  if (scriptFd < 0) throw std::runtime_error("cannot create the script file");
  scriptPath_ = pathTemplate;
  // A short write counts as a failure too, as the program would otherwise read a truncated script.
  const bool written = ::write(scriptFd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  ::close(scriptFd);
  if (!written) {
    ::unlink(scriptPath_.c_str());
    throw std::runtime_error("cannot write the script file");
  }

  int toChild[2];
  int fromChild[2];
  // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited the write
  // end of its own input, it would not see the end of that input when the parent closes its copy.
  if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::unlink(scriptPath_.c_str());
    throw std::runtime_error("cannot create pipes");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates made by dup2 do not carry the close-on-exec flag, so standard input and output
  // survive the start.
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  const std::string program = KRNX_SIMLOGGER_PATH;
  std::vector<std::string> arguments = {program, "--script", scriptPath_, "--address", options.address};
  if (options.port != 0) arguments.insert(arguments.end(), {"--port", std::to_string(options.port)});
  if (!options.ftpRoot.empty()) arguments.insert(arguments.end(), {"--ftp-root", options.ftpRoot});
  if (!options.ftpDownSwitch.empty()) arguments.insert(arguments.end(), {"--ftp-down", options.ftpDownSwitch});
  std::vector<char*> argv;
  // The pointers lead into the strings of arguments, which must stay unchanged until the program
  // is started.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc) below.
  const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  stdinFd_ = toChild[1];
  stdoutFd_ = fromChild[0];
  if (rc != 0) {
    pid_ = -1;
    ::unlink(scriptPath_.c_str());
    throw std::runtime_error(std::string("cannot start ") + program + ": " + std::strerror(rc));
  }
  // Has to run before the wait below, because it alone fills lines_.
  reader_ = std::thread([this] { readOutput(); });
  std::string portLine;
  if (!waitForLine([&](const std::string& line) {
        if (!startsWith(line, "PORT ")) return false;
        portLine = line;
        return true;
      }))
    throw std::runtime_error("the simulated logger did not report its port");
  port_ = static_cast<uint16_t>(std::stoul(portLine.substr(5)));
  // The logger read its script before it reported its port: the file goes now, so that a test
  // program that dies leaves none behind.
  ::unlink(scriptPath_.c_str());
  // An empty path tells the destructor that there is no file left to remove.
  scriptPath_.clear();
}

// The order matters: the reader stops only at the end of the output, which comes with the child's
// exit, so the child is ended before the join. The descriptor is closed after the join, as the
// reader uses it until then.
SimLoggerProcess::~SimLoggerProcess() {
  if (stdinFd_ >= 0) {
    const char quit[] = "quit\n";
    // A failed write may be ignored, since closing the pipe ends the program's input anyway.
    [[maybe_unused]] ssize_t ignored = ::write(stdinFd_, quit, sizeof quit - 1);
    ::close(stdinFd_);
  }
  if (pid_ > 0) {
    // 200 polls of 10 ms give the program about two seconds to leave by itself.
    int status = 0;
    // It ends at "quit" or at the end of its input; a kill is the last resort.
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    // If the loop has already reaped the child, this call returns -1 and not 0, so no signal goes
    // to a process ID that is no longer ours.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  if (reader_.joinable()) reader_.join();
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
  if (!scriptPath_.empty()) ::unlink(scriptPath_.c_str());
}

void SimLoggerProcess::readOutput() {
  std::string pending;
  char chunk[65536];
  for (;;) {
    const ssize_t count = ::read(stdoutFd_, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    // A read can stop in the middle of a line; the tail waits in pending for the next chunk. An
    // unterminated last line is dropped.
    pending.append(chunk, static_cast<size_t>(count));
    size_t end;
    std::vector<std::string> complete;
    while ((end = pending.find('\n')) != std::string::npos) {
      complete.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    if (!complete.empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::string& line : complete) lines_.push_back(std::move(line));
      changed_.notify_all();
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the lock, so that a waiter between its check and its sleep cannot miss it.
  ended_ = true;
  changed_.notify_all();
}

bool SimLoggerProcess::command(const std::string& line) {
  size_t seen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken before the write, because the answer may arrive before the wait begins, and an older
    // DONE of the same command must not count.
    seen = lines_.size();
  }
  const std::string text = line + "\n";
  if (::write(stdinFd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  // Only the first word comes back: "sfp start 0" is answered by "DONE sfp". A line without a
  // blank is taken whole.
  const std::string name = line.substr(0, line.find(' '));
  std::unique_lock<std::mutex> lock(mutex_);
  bool done = false;
  changed_.wait_for(lock, kWait, [&] {
    for (size_t i = seen; i < lines_.size(); ++i) {
      if (lines_[i] == "DONE " + name) {
        done = true;
        return true;
      }
      // Ends the wait with done still false, so the caller need not sit out the time-out.
      if (startsWith(lines_[i], "ERROR ")) return true;
    }
    return ended_;
  });
  return done;
}

std::vector<std::string> SimLoggerProcess::lines() {
  // The program writes its lines out once per turn of its loop, after it has answered: a client
  // can hold the answer to a request before the request's line is here. A command's DONE comes
  // behind every line of what the program took in before it, so one round trip brings them.
  bool running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running = !ended_;
  }
  // The lock is released by now, since command() takes the same mutex, which is not recursive.
  if (running) command("sync");
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

namespace {

std::vector<ReceivedRecord> parseRecords(const std::vector<std::string>& lines) {
  std::vector<ReceivedRecord> records;
  for (const std::string& line : lines) {
    if (!startsWith(line, "RECORD ")) continue;
    // "RECORD " is 7 characters; the connection number runs to the next blank and the rest is hex.
    const size_t blank = line.find(' ', 7);
    ReceivedRecord record;
    record.connection = std::stoi(line.substr(7, blank - 7));
    record.bytes = parseHex(line.substr(blank + 1));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

std::vector<ReceivedRecord> SimLoggerProcess::records() { return parseRecords(lines()); }

// The predicate runs with mutex_ held, so it must not call methods that lock it. It sees every
// line again at each wake-up, even after a match.
bool SimLoggerProcess::waitForLine(const std::function<bool(const std::string&)>& predicate) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool found = false;
  changed_.wait_for(lock, kWait, [&] {
    for (const std::string& line : lines_)
      if (predicate(line)) found = true;
    return found || ended_;
  });
  return found;
}

std::vector<ReceivedRecord> SimLoggerProcess::waitForRecords(
    const std::function<bool(const ReceivedRecord&)>& predicate, size_t count) {
  std::vector<ReceivedRecord> found;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, kWait, [&] {
    // Each wake-up parses all lines anew, so earlier finds would otherwise be counted twice.
    found.clear();
    for (const ReceivedRecord& record : parseRecords(lines_))
      if (predicate(record)) found.push_back(record);
    return found.size() >= count || ended_;
  });
  return found;
}

bool SimLoggerProcess::waitForConnections(int count) {
  return waitForLine([&](const std::string& line) { return line == "CONNECTED " + std::to_string(count); });
}

// Later UP lines overwrite earlier ones, so the last restart decides.
std::string SimLoggerProcess::address() {
  std::string address = address_;
  for (const std::string& line : lines())
    if (startsWith(line, "UP ")) address = line.substr(3, line.find(' ', 3) - 3);
  return address;
}

namespace {

bool countReached(const std::vector<std::string>& lines, const std::string& prefix, int count) {
  int seen = 0;
  for (const std::string& line : lines)
    if (startsWith(line, prefix)) ++seen;
  return seen >= count;
}

}  // namespace

// The wait also succeeds when the output ends, so the count is checked once more, still under the
// lock, to tell the two apart.
bool SimLoggerProcess::waitForDown(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kWait, [&] { return countReached(lines_, "DOWN", count) || ended_; }) &&
         countReached(lines_, "DOWN", count);
}

bool SimLoggerProcess::waitForUp(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kWait, [&] { return countReached(lines_, "UP ", count) || ended_; }) &&
         countReached(lines_, "UP ", count);
}

bool SimLoggerProcess::waitForClosed(int connection) {
  return waitForLine([&](const std::string& line) { return line == "CLOSED " + std::to_string(connection); });
}

uint16_t SimLoggerProcess::startSfp(uint16_t port) {
  // Lines of earlier starts stay in the list. With one of them, before is 1, two lines are awaited
  // and found[1] is the new one.
  const size_t before = linesStartingWith("UDPPORT sfp ").size();
  if (!command("sfp start " + std::to_string(port))) throw std::runtime_error("the SFP server did not start");
  const std::vector<std::string> found = waitForLinesStartingWith("UDPPORT sfp ", before + 1);
  if (found.size() <= before) throw std::runtime_error("the SFP server did not report its port");
  sfpPort_ = static_cast<uint16_t>(std::stoul(found[before].substr(12)));
  return sfpPort_;
}

bool SimLoggerProcess::sfp(const std::string& subcommand) { return command("sfp " + subcommand); }

// Unlike lines(), this sends no sync first: it returns what the reader has collected so far.
std::vector<std::string> SimLoggerProcess::linesStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& line : lines_)
    if (startsWith(line, prefix)) found.push_back(line);
  return found;
}

std::vector<std::string> SimLoggerProcess::waitForLinesStartingWith(const std::string& prefix, size_t count) {
  std::vector<std::string> found;
  size_t scanned = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  // Only the lines that came since the last look are scanned: a transfer prints many.
  changed_.wait_for(lock, kWait, [&] {
    for (; scanned < lines_.size() && found.size() < count; ++scanned)
      if (startsWith(lines_[scanned], prefix)) found.push_back(lines_[scanned]);
    return found.size() >= count || ended_;
  });
  return found;
}

}  // namespace simlogger
