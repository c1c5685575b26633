/*
 * Turns listener callbacks into text lines and, where a callback has a result, into the reply the
 * test chose for it. Callbacks with a result go through number() or answerText(), which log
 * through got() first and only then look the operation up in the answers; the others end in got().
 * RecordingListener keeps its answers, hook and log reference per object, while FunctionHost keeps
 * answers and log pointer in statics per N, because plain function pointers carry no object. Both
 * write to an EventLog, whose lock puts the lines of several listeners into one order. The log has
 * to outlive the calls that write to it, and a table logs nothing until attach() has given it one.
 */
#pragma once

// A host as the listener tests need it: class listeners and function-table listeners that write
// every call they get as one line ("A onProgress 50") into one shared log, and answer what the
// test set for each operation.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/IKRNXClientListener.h"
#include "client/IKRNXClientPrivateListener.h"
#include "client/KRNXClientListenerFunctionPointers.h"

namespace listenertest {

// The calls of every listener of a test, in the order they came. Thread-safe.
class EventLog {
 public:
  // A log that keeps nothing, for listeners of load tests.
  static EventLog discarding() {
    // Returning this local by name needs the move constructor below, since the mutex member makes
    // the class impossible to copy.
    EventLog log;
    log.keep_ = false;
    return log;
  }
  EventLog() = default;
  // The mutex cannot move, so the new log starts with its own and the source is read without a
  // lock: no other thread may use the source meanwhile. Carrying keep_ over is what keeps a
  // discarding log discarding after the move.
  EventLog(EventLog&& other) noexcept : lines_(std::move(other.lines_)), keep_(other.keep_) {}

  void add(std::string line) {
    // Read without the lock, which holds as long as keep_ is settled before the log is shared
    // between threads; discarding() sets it before it returns the log.
    if (!keep_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Empties the log and hands out its lines under one lock, so a line added at the same time lands
  // either in this result or in the next one, never in both and never in neither. A test calls it
  // between steps to compare the events of one step alone.
  std::vector<std::string> take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
  }

 private:
  // Mutable so that the const lines() can lock it too.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool keep_ = true;
};

// Building a std::string from a null pointer is undefined behaviour, so null gets a visible text
// of its own, distinct from an empty string.
inline std::string text(const char* t) { return t == nullptr ? "(null)" : t; }

// Both listener interfaces. Answers come from `answers` by operation name, given as text: a
// number, "true"/"false", or the answer text itself; an operation without an entry answers as
// a listener that does not mind (go on, no text, buffer not filled, keep the file, do not stop).
// `during`, when set, runs inside every call after it was logged.
class RecordingListener : public IKRNXClientListener, public IKRNXClientPrivateListener {
 public:
  // Only a reference to the log is kept, so the log must be declared before the listener and live
  // longer.
  RecordingListener(std::string name, EventLog& log) : name_(std::move(name)), log_(log) {}
  RecordingListener(const RecordingListener&) = delete;
  RecordingListener& operator=(const RecordingListener&) = delete;

  // Read without a lock during calls, so change it only while no other thread is inside a call of
  // this listener. The text replies point into these strings as well, and changing or erasing an
  // entry can invalidate a pointer already handed out.
  std::map<std::string, std::string> answers;
  // Gets the bare operation name without arguments. It runs on the thread that raised the call, so
  // a hook that blocks holds up that delivery.
  std::function<void(const std::string& operation)> during;

  void onLoggerDetected(const OnlineLoggerInfo* info) override { got("onLoggerDetected " + loggerText(info)); }
  void onLoggerLost(const OnlineLoggerInfo* info) override { got("onLoggerLost " + loggerText(info)); }
  void onLoggerChanged(const OnlineLoggerInfo* info) override { got("onLoggerChanged " + loggerText(info)); }
  int onDownloadProgress(int percent, uint64_t done, uint64_t total) override {
    return number("onDownloadProgress", 1,
                  std::to_string(percent) + " " + std::to_string(done) + " " + std::to_string(total));
  }
  int onProgress(int percent) override { return number("onProgress", 1, std::to_string(percent)); }
  int onProgressText(int percent, const char* t) override {
    return number("onProgressText", 1, std::to_string(percent) + " " + text(t));
  }
  int onDeleteProgress(int percent) override { return number("onDeleteProgress", 1, std::to_string(percent)); }
  void onStatusText(const char* t) override { got("onStatusText " + text(t)); }
  int onApprovalRequest(void*, int kind) override { return number("onApprovalRequest", 1, std::to_string(kind)); }
  void onMessage(int level, const char* t) override { got("onMessage " + std::to_string(level) + " " + text(t)); }
  int onPathTooLong(char* buffer, int capacity) override {
    const int answer = number("onPathTooLong", 0, std::to_string(capacity));
    // The answer 1 also fills the buffer. With the name "A" and a capacity of 5, n is min(7, 4) =
    // 4 and the buffer ends up as "A-sh" plus the terminator. A capacity of 1 or less leaves the
    // buffer untouched, though the answer is still 1.
    if (answer == 1 && capacity > 1) {
      const std::string shorter = name_ + "-short";
      const size_t n = std::min(shorter.size(), static_cast<size_t>(capacity - 1));
      shorter.copy(buffer, n);
      // std::string::copy writes no terminator; the capacity - 1 above keeps room for this one.
      buffer[n] = '\0';
    }
    return answer;
  }
  int onFileExists(const char* path) override { return number("onFileExists", -1, text(path)); }
  const char* onCredentialsRequest(int mainboardNumber) override {
    return answerText("onCredentialsRequest", std::to_string(mainboardNumber));
  }
  void onInvalidPwConfigFound(int mainboardNumber) override {
    got("onInvalidPwConfigFound " + std::to_string(mainboardNumber));
  }
  void onLoginFailed() override { got("onLoginFailed"); }
  void onCredentialsMissing() override { got("onCredentialsMissing"); }
  void onUserRightMissing() override { got("onUserRightMissing"); }
  int onLowDiskSpace(uint64_t freeBytes, uint64_t required, const char* path, const char* t) override {
    return number("onLowDiskSpace", 1,
                  std::to_string(freeBytes) + " " + std::to_string(required) + " " + text(path) + " " + text(t));
  }
  void onFirmwareUpdateProgress(int percent, int step, int subStep, const char* t) override {
    got("onFirmwareUpdateProgress " + std::to_string(percent) + " " + std::to_string(step) + " " +
        std::to_string(subStep) + " " + text(t));
  }
  void onFirmwareUpdateError(int code) override { got("onFirmwareUpdateError " + std::to_string(code)); }
  int onBugReportProgress(int percent, const char* t) override {
    return number("onBugReportProgress", 1, std::to_string(percent) + " " + text(t));
  }
  void onDownloadSize(uint64_t bytes) override { got("onDownloadSize " + std::to_string(bytes)); }
  void onConversionSize(uint64_t amount) override { got("onConversionSize " + std::to_string(amount)); }
  const char* onPasswordRequest(int kind) override { return answerText("onPasswordRequest", std::to_string(kind)); }
  // Any number other than 0 counts as a wish to stop, as does "true".
  bool onLiveDownloadStopQuery() override { return number("onLiveDownloadStopQuery", 0, "") != 0; }

  void onPrivateNotice(void* subject) override { got("onPrivateNotice " + pointerText(subject)); }
  void onFirmwareUpdateReconnected(bool reconnected) override {
    // The flag is promoted to int, so the line ends in "1" or "0" and not in "true" or "false".
    got("onFirmwareUpdateReconnected " + std::to_string(reconnected));
  }
  void onMemberFirmwareUpdateProgress(int percent, int step, int subStep, const char* t, int member) override {
    got("onMemberFirmwareUpdateProgress " + std::to_string(percent) + " " + std::to_string(step) + " " +
        std::to_string(subStep) + " " + text(t) + " " + std::to_string(member));
  }
  void onMemberFirmwareUpdateError(int code, int member) override {
    got("onMemberFirmwareUpdateError " + std::to_string(code) + " " + std::to_string(member));
  }
  int onMemberBugReportProgress(int percent, const char* t, int member) override {
    return number("onMemberBugReportProgress", 1,
                  std::to_string(percent) + " " + text(t) + " " + std::to_string(member));
  }
  void onMemberFirmwareUpdateReconnected(bool reconnected, int member) override {
    got("onMemberFirmwareUpdateReconnected " + std::to_string(reconnected) + " " + std::to_string(member));
  }
  void onXcpDeviceAnalysisProgress(int percent, const char* t) override {
    got("onXcpDeviceAnalysisProgress " + std::to_string(percent) + " " + text(t));
  }
  void onPrivateText(void* subject) override { got("onPrivateText " + pointerText(subject)); }
  void onOutputRenamed(const char* oldPath, const char* newPath) override {
    got("onOutputRenamed " + text(oldPath) + " " + text(newPath));
  }
  void onLastRecord(const uint8_t* bytes, int length) override {
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    // Writes two digits for each byte, high half first: the bytes 10 and 255 become "0aff". A
    // length of 0 leaves the hex text empty and reads no byte.
    for (int i = 0; i < length; ++i) {
      hex += kDigits[bytes[i] >> 4];
      hex += kDigits[bytes[i] & 15];
    }
    got("onLastRecord " + hex);
  }
  void* onPrivateRequest(void* subject, void*) override {
    const char* answer = answerText("onPrivateRequest", pointerText(subject));
    // The cast only fits the void* result of the interface; the text still belongs to the answers
    // map and must not be written through this pointer.
    return const_cast<char*>(answer);
  }
  void onPrivateSignal(void* subject) override { got("onPrivateSignal " + pointerText(subject)); }

  // Reads the untyped pointer as text, so a test may pass only null or a zero-terminated string as
  // subject. Public because FunctionHost formats its private calls with it.
  static std::string pointerText(void* p) { return p == nullptr ? "(null)" : static_cast<const char*>(p); }

 private:
  static std::string loggerText(const OnlineLoggerInfo* info) { return info == nullptr ? "(null)" : text(info->name); }
  void got(const std::string& line) {
    log_.add(name_ + " " + line);
    // add() has released the log's lock by now, so the hook may read the log or raise further
    // calls without a deadlock. The name is cut at the first space, "onProgress 50" giving
    // "onProgress"; a line without a space is passed whole.
    if (during) during(line.substr(0, line.find(' ')));
  }
  int number(const std::string& operation, int fallback, const std::string& arguments) {
    // Logging comes before the lookup because got() runs the hook, which may set the answer for
    // this same call. Empty arguments add no trailing space to the line.
    got(arguments.empty() ? operation : operation + " " + arguments);
    const auto it = answers.find(operation);
    if (it == answers.end()) return fallback;
    if (it->second == "true") return 1;
    if (it->second == "false") return 0;
    // Anything else must start with a number, or std::stoi throws out of the callback.
    return std::stoi(it->second);
  }
  const char* answerText(const std::string& operation, const std::string& arguments) {
    got(operation + " " + arguments);
    const auto it = answers.find(operation);
    // No entry gives null, while an entry with empty text gives a valid pointer to an empty
    // string, so a test can tell the two replies apart.
    return it == answers.end() ? nullptr : it->second.c_str();
  }

  std::string name_;
  EventLog& log_;
};

// A host's function tables: table N logs as "F<N>". Answers as RecordingListener, set per table
// through answers(); only the operations a test sets are filled into the table with `only`.
template <int N>
class FunctionHost {
 public:
  // Sets the log for all tables of this N, including those already handed out. The pointer is not
  // guarded, so call it only while no other thread is delivering to such a table.
  static void attach(EventLog* log) { log_ = log; }
  static std::map<std::string, std::string>& answers() {
    // Lives until the program ends and is shared by all tables of this N, so entries set by one
    // test stay for the next unless they are removed or another N is used.
    static std::map<std::string, std::string> a;
    return a;
  }
  static KRNXClientListenerFunctionPointers table() {
    // The braces set each entry to null first, so one that is not assigned below is null and not
    // garbage.
    KRNXClientListenerFunctionPointers t{};
    t.onLoggerDetected = [](const OnlineLoggerInfo* i) {
      got("onLoggerDetected " + text(i == nullptr ? nullptr : i->name));
    };
    t.onLoggerLost = [](const OnlineLoggerInfo* i) { got("onLoggerLost " + text(i == nullptr ? nullptr : i->name)); };
    t.onLoggerChanged = [](const OnlineLoggerInfo* i) {
      got("onLoggerChanged " + text(i == nullptr ? nullptr : i->name));
    };
    t.onProgress = [](int p) { return number("onProgress", 1, std::to_string(p)); };
    t.onProgressText = [](int p, const char* s) {
      return number("onProgressText", 1, std::to_string(p) + " " + text(s));
    };
    t.onStatusText = [](const char* s) { got("onStatusText " + text(s)); };
    t.onApprovalRequest = [](void*, int k) { return number("onApprovalRequest", 1, std::to_string(k)); };
    t.onMessage = [](int l, const char* s) { got("onMessage " + std::to_string(l) + " " + text(s)); };
    // Logs and answers but never writes the buffer, even for the answer 1, unlike the class
    // listener.
    t.onPathTooLong = [](char*, int c) { return number("onPathTooLong", 0, std::to_string(c)); };
    t.onFileExists = [](const char* p) { return number("onFileExists", -1, text(p)); };
    t.onCredentialsRequest = [](int m) { return answerText("onCredentialsRequest", std::to_string(m)); };
    t.onInvalidPwConfigFound = [](int m) { got("onInvalidPwConfigFound " + std::to_string(m)); };
    t.onLoginFailed = [] { got("onLoginFailed"); };
    t.onCredentialsMissing = [] { got("onCredentialsMissing"); };
    t.onUserRightMissing = [] { got("onUserRightMissing"); };
    t.onLowDiskSpace = [](uint64_t f, uint64_t r, const char* p, const char* s) {
      return number("onLowDiskSpace", 1, std::to_string(f) + " " + std::to_string(r) + " " + text(p) + " " + text(s));
    };
    t.onFirmwareUpdateProgress = [](int p, int s, int ss, const char* x) {
      got("onFirmwareUpdateProgress " + std::to_string(p) + " " + std::to_string(s) + " " + std::to_string(ss) + " " +
          text(x));
    };
    t.onFirmwareUpdateError = [](int c) { got("onFirmwareUpdateError " + std::to_string(c)); };
    t.onBugReportProgress = [](int p, const char* s) {
      return number("onBugReportProgress", 1, std::to_string(p) + " " + text(s));
    };
    t.onDownloadSize = [](uint64_t b) { got("onDownloadSize " + std::to_string(b)); };
    t.onConversionSize = [](uint64_t a) { got("onConversionSize " + std::to_string(a)); };
    t.onPasswordRequest = [](int k) { return answerText("onPasswordRequest", std::to_string(k)); };
    t.onDeleteProgress = [](int p) { return number("onDeleteProgress", 1, std::to_string(p)); };
    // This entry returns the int itself, where the class interface returns a bool.
    t.onLiveDownloadStopQuery = [] { return number("onLiveDownloadStopQuery", 0, ""); };
    t.onDownloadProgress = [](int p, uint64_t d, uint64_t a) {
      return number("onDownloadProgress", 1, std::to_string(p) + " " + std::to_string(d) + " " + std::to_string(a));
    };
    return t;
  }
  // The private calls have a table type of their own; a host that registers only table() gets none
  // of them.
  static PrivListenerFunctionPointers privateTable() {
    PrivListenerFunctionPointers t{};
    t.onPrivateNotice = [](void* s) { got("onPrivateNotice " + RecordingListener::pointerText(s)); };
    t.onFirmwareUpdateReconnected = [](bool r) { got("onFirmwareUpdateReconnected " + std::to_string(r)); };
    t.onMemberFirmwareUpdateProgress = [](int p, int s, int ss, const char* x, int m) {
      got("onMemberFirmwareUpdateProgress " + std::to_string(p) + " " + std::to_string(s) + " " + std::to_string(ss) +
          " " + text(x) + " " + std::to_string(m));
    };
    t.onMemberFirmwareUpdateError = [](int c, int m) {
      got("onMemberFirmwareUpdateError " + std::to_string(c) + " " + std::to_string(m));
    };
    t.onMemberBugReportProgress = [](int p, const char* s, int m) {
      return number("onMemberBugReportProgress", 1, std::to_string(p) + " " + text(s) + " " + std::to_string(m));
    };
    t.onMemberFirmwareUpdateReconnected = [](bool r, int m) {
      got("onMemberFirmwareUpdateReconnected " + std::to_string(r) + " " + std::to_string(m));
    };
    t.onXcpDeviceAnalysisProgress = [](int p, const char* s) {
      got("onXcpDeviceAnalysisProgress " + std::to_string(p) + " " + text(s));
    };
    t.onPrivateText = [](void* s) { got("onPrivateText " + RecordingListener::pointerText(s)); };
    t.onOutputRenamed = [](const char* a, const char* b) { got("onOutputRenamed " + text(a) + " " + text(b)); };
    // Logs the length and not the bytes: a record of 2 bytes gives "onLastRecord 2" here and four
    // hex digits from the class listener.
    t.onLastRecord = [](const uint8_t*, int n) { got("onLastRecord " + std::to_string(n)); };
    // The result type is spelled out because a lambda converts only to a function pointer with
    // exactly its own result type, and the cast would give char*.
    t.onPrivateRequest = [](void* s, void*) -> void* {
      return const_cast<char*>(answerText("onPrivateRequest", RecordingListener::pointerText(s)));
    };
    t.onPrivateSignal = [](void* s) { got("onPrivateSignal " + RecordingListener::pointerText(s)); };
    return t;
  }

 private:
  static void got(const std::string& line) {
    // Without a log the line is dropped, but number() and answerText() still reply as usual.
    if (log_ != nullptr) log_->add("F" + std::to_string(N) + " " + line);
  }
  static int number(const std::string& operation, int fallback, const std::string& arguments) {
    got(arguments.empty() ? operation : operation + " " + arguments);
    const auto it = answers().find(operation);
    // The entry goes straight to std::stoi, so set numerals here, such as "0" or "-1".
    return it == answers().end() ? fallback : std::stoi(it->second);
  }
  static const char* answerText(const std::string& operation, const std::string& arguments) {
    got(operation + " " + arguments);
    const auto it = answers().find(operation);
    return it == answers().end() ? nullptr : it->second.c_str();
  }
  // One pointer for each N, which keeps tables with different numbers independent of each other.
  static inline EventLog* log_ = nullptr;
};

}  // namespace listenertest
