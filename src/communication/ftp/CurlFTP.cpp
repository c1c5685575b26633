#include "communication/ftp/CurlFTP.h"

#include <curl/curl.h>
#include <sys/select.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "common/LoggerFolders.h"
#include "common/CommonFunc.h"
#include "common/IOException.h"
#include "common/StreamWriters.h"
#include "common/Thread.h"
#include "communication/ftp/FtpTimeouts.h"
#include "messages/core/MemoryCache.h"
#include "platform/Clock.h"

// What the callbacks of one transfer work on. A callback never lets an exception run through
// libcurl's C frames: it keeps the failure's text here and makes libcurl abort the transfer.
struct CurlFtpTransfer {
  FILE* file = nullptr;
  MemoryCache* cache = nullptr;
  std::string* text = nullptr;
  bool failed = false;
  std::string failure;
  // The transfer's own copy of the connection and its own error buffer: neither changes under
  // it when another thread connects again or runs a transfer of its own.
  std::string user;
  std::string password;
  std::string baseUrl;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // Making a connection (the TCP connect) may take this long on the clock in force.
  std::chrono::seconds connectTimeOut{0};
  // Connections libcurl began for this transfer (none when it reuses the kept one).
  int connectionsOpened = 0;
};

namespace {

constexpr long kLowSpeedLimit = 10;  // bytes per second
constexpr long kCurlFtpReadBufferSize = 512 * 1024;  // bytes per read of the data connection
constexpr const char* kCheckFolder = LoggerFolders::kData;

bool initCurl() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

void writeStream(FILE* file, const char* data, size_t n) {
  if (n != 0 && std::fwrite(data, 1, n, file) != n) throw IOException(errno, "cannot write Curl stream");
}

size_t readStream(FILE* file, char* buffer, size_t n) {
  const size_t got = std::fread(buffer, 1, n, file);
  if (got < n && std::ferror(file)) throw IOException(errno, "cannot read Curl stream");
  return got;
}

template <class F>
bool guarded(void* userdata, F&& body) {
  auto* t = static_cast<CurlFtpTransfer*>(userdata);
  try {
    body(*t);
    return true;
  } catch (const std::exception& e) {
    t->failed = true;
    t->failure = e.what();
  } catch (...) {
    t->failed = true;
    t->failure = "unknown failure in a transfer callback";
  }
  return false;
}

}  // namespace

// The callbacks libcurl calls; each reports the whole block as taken unless it failed.
extern "C" {

static size_t curlFtpWriteToFile(char* data, size_t size, size_t count, void* userdata) {
  const size_t n = size * count;
  return guarded(userdata, [&](CurlFtpTransfer& t) { writeStream(t.file, data, n); }) ? n : 0;
}

static size_t curlFtpWriteToCache(char* data, size_t size, size_t count, void* userdata) {
  const size_t n = size * count;
  return guarded(userdata, [&](CurlFtpTransfer& t) { t.cache->append(data, n); }) ? n : 0;
}

static size_t curlFtpWriteToText(char* data, size_t size, size_t count, void* userdata) {
  const size_t n = size * count;
  return guarded(userdata, [&](CurlFtpTransfer& t) { t.text->append(data, n); }) ? n : 0;
}

static size_t curlFtpDiscard(char* /*data*/, size_t size, size_t count, void* /*userdata*/) { return size * count; }

static size_t curlFtpReadFromFile(char* buffer, size_t size, size_t count, void* userdata) {
  size_t got = 0;
  const bool ok = guarded(userdata, [&](CurlFtpTransfer& t) { got = readStream(t.file, buffer, size * count); });
  return ok ? got : CURL_READFUNC_ABORT;
}

static int curlFtpSocketOpened(void* userdata, curl_socket_t /*socket*/, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) ++static_cast<CurlFtpTransfer*>(userdata)->connectionsOpened;
  return CURL_SOCKOPT_OK;
}

}  // extern "C"

namespace {

// Percent-escapes every byte of a remote path but unreserved characters and "/", so that no
// character of a file name (blank, "%", "?", "#", ";") changes what the URL names.
std::string escapePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string curlCodeText(int code) { return curl_easy_strerror(static_cast<CURLcode>(code)); }

// Longest wait while libcurl names no socket to wait on (see curlFtpRunTransfer).
constexpr int kCurlFtpIdleWaitMs = 1;
// Longest wait on the transfer's sockets between two calls into libcurl when it names no
// earlier time-out; activity on a socket ends the wait at once.
constexpr int kCurlFtpMaxWaitMs = 1000;

// The time-outs a transfer watches itself, on the clock in force, beside libcurl's own (which
// count real time): a connection that is not made, a server that stops answering, and a
// transfer below the low-speed limit.
struct CurlFtpWatch {
  platform::Clock::Duration connect;  // from opening a connection until it is made
  const int* connectionsOpened;       // counts the connections the transfer began
  platform::Clock::Duration silence;  // no answer and no data for this long
  platform::Clock::Duration lowSpeedTime;
  curl_off_t lowSpeedLimit;  // bytes per second
  // The abort count the transfer started with, and the object's count now.
  const std::atomic<uint64_t>* abortCount;
  uint64_t startCount;
};

curl_off_t curlFtpBytesMoved(CURL* handle) {
  curl_off_t down = 0;
  curl_off_t up = 0;
  curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &down);
  curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &up);
  return down + up;
}

bool curlFtpConnected(CURL* handle) {
  curl_off_t connectTime = 0;
  return curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
}

// Runs one transfer of the easy handle on the multi handle to its end; libcurl's result, or
// CURLE_ABORTED_BY_CALLBACK with `aborted` set when the abort count moves away from the start
// count (curl_multi_wakeup ends the wait at once then).
//
// This is the loop curl_easy_perform runs, but for two things. After the passive-mode reply,
// libcurl can set up the data connection without starting it and then name neither a socket
// nor a time-out to wait for, so its own loop sleeps its full second (or until an unrelated
// timer of the control connection) before connecting. That cost up to a second per file at
// random; here such a pause lasts a millisecond. And the response and low-speed time-outs
// are watched here as well, on the clock in force, so that they hold for clocks that run
// faster than real time too (libcurl's own, in real seconds, stay as a backstop; its
// low-speed check averages over several seconds and so takes longer than asked). Otherwise the
// wait is on the sockets, with libcurl's own time-out.
CURLcode curlFtpRunTransfer(CURLM* multi, CURL* handle, const CurlFtpWatch& watch, bool& aborted) {
  aborted = false;
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, handle) != CURLM_OK) return CURLE_FAILED_INIT;
  platform::Clock& clock = platform::clock();
  CURLcode rc = CURLE_FAILED_INIT;
  bool done = false;
  // While a connection the transfer opened is not made yet, the connect time-out runs and
  // silence does not count; a reused connection is watched for silence from the start.
  std::optional<platform::Clock::TimePoint> connectingSince;
  auto lastActivity = clock.now();
  curl_off_t lastBytes = 0;
  // The low-speed window starts with the first byte of data.
  std::optional<platform::Clock::TimePoint> windowStart;
  curl_off_t windowBytes = 0;
  int events = 0;
  for (;;) {
    if (watch.abortCount->load() != watch.startCount) {
      aborted = true;
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
        rc = message->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;

    const auto now = clock.now();
    const curl_off_t bytes = curlFtpBytesMoved(handle);
    const bool connecting = *watch.connectionsOpened > 0 && !curlFtpConnected(handle);
    if (!connecting) {
      connectingSince.reset();
    } else if (!connectingSince) {
      connectingSince = now;
    }
    if (connecting && now - *connectingSince >= watch.connect) {
      rc = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (events > 0 || bytes != lastBytes || connecting) lastActivity = now;
    lastBytes = bytes;
    if (now - lastActivity >= watch.silence) {
      rc = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (bytes > 0 && !windowStart) {
      windowStart = now;
      windowBytes = bytes;
    }
    if (windowStart && now - *windowStart >= watch.lowSpeedTime) {
      const double seconds = std::chrono::duration<double>(now - *windowStart).count();
      if (static_cast<double>(bytes - windowBytes) < static_cast<double>(watch.lowSpeedLimit) * seconds) {
        rc = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      windowStart = now;
      windowBytes = bytes;
    }

    long timeoutMs = -1;
    if (curl_multi_timeout(multi, &timeoutMs) != CURLM_OK) break;
    int waitMs = timeoutMs < 0 || timeoutMs > kCurlFtpMaxWaitMs ? kCurlFtpMaxWaitMs : static_cast<int>(timeoutMs);
    // Awake again when one of the watched time-outs is due.
    auto due = connectingSince ? *connectingSince + watch.connect : lastActivity + watch.silence;
    if (windowStart) due = std::min(due, *windowStart + watch.lowSpeedTime);
    const auto dueMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.toRealDuration(due - now)).count() + 1;
    waitMs = static_cast<int>(std::min<int64_t>(waitMs, std::max<int64_t>(dueMs, 1)));
    fd_set readSet;
    fd_set writeSet;
    fd_set errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&errorSet);
    int maxFd = -1;
    // Only asks whether libcurl has a socket to wait on; the wait itself is a poll.
    if (curl_multi_fdset(multi, &readSet, &writeSet, &errorSet, &maxFd) != CURLM_OK) break;
    if (maxFd < 0) waitMs = std::min(waitMs, kCurlFtpIdleWaitMs);
    events = 0;
    if (curl_multi_poll(multi, nullptr, 0, waitMs, &events) != CURLM_OK) break;
  }
  curl_multi_remove_handle(multi, handle);
  return rc;
}

}  // namespace

CurlFTP::CurlFTP(const LogInstance* owner, bool keepHandle)
    : LogInstance(owner), lowSpeedTime_(static_cast<int32_t>(ftpTimeouts().lowSpeedTimeOut)) {
  settings_.sfpPort = 0;
  if (keepHandle && initCurl()) {
    keptHandle_ = curl_easy_init();
    // The kept handle's connection stays in this multi handle's cache between operations.
    keptMulti_ = curl_multi_init();
  }
}

CurlFTP::~CurlFTP() {
  if (keptHandle_ == nullptr) return;
  std::string baseUrl;
  {
    std::lock_guard lock(settingsMutex_);
    baseUrl = baseUrl_;
  }
  // Tells whether the logger is still there (and logs when not); the handle is freed either
  // way, closing what libcurl still keeps open. An object that never had a logger has
  // nothing to check.
  if (!baseUrl.empty()) checkConnectionImpl(ftpTimeouts().connectTimeOut);
  curl_easy_reset(keptHandle_);
  curl_easy_cleanup(keptHandle_);
  if (keptMulti_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(keptMulti_));
}

void* CurlFTP::acquireHandle() {
  if (keptHandle_ != nullptr) return keptHandle_;
  return initCurl() ? curl_easy_init() : nullptr;
}

void CurlFTP::releaseHandle(void* handle) {
  if (handle == nullptr) return;
  if (handle != keptHandle_) {
    curl_easy_cleanup(handle);
  } else {
    // The transfer's error buffer and connection count go with the transfer.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, nullptr);
  }
}

int CurlFTP::setDefaultOptions(void* handle, Transfer& transfer) {
  CURL* h = handle;
  curl_easy_reset(h);
  std::memset(transfer.errorBuffer, 0, sizeof transfer.errorBuffer);
  const FtpTimeouts t = ftpTimeouts();
  CURLcode rc = CURLE_OK;
  // Stops at the first option that libcurl refuses.
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_USERNAME, transfer.user.c_str());
  set(CURLOPT_PASSWORD, transfer.password.c_str());
  set(CURLOPT_NOPROGRESS, 1L);
  set(CURLOPT_VERBOSE, 0L);
  set(CURLOPT_PROXY, "");  // no proxy, also none from the environment
  // libcurl's connect time-out covers the login as well and counts real time: it stays behind
  // as a limit of the whole login. The transfer loop watches the connect itself on the clock in
  // force, and each answer of the login by the response time-out, so that a faster clock
  // shortens the waits for a silent peer but never the time a peer takes for several answers.
  transfer.connectTimeOut = std::chrono::seconds(t.connectTimeOut);
  transfer.connectionsOpened = 0;
  set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.connectTimeOut));
  set(CURLOPT_FTP_RESPONSE_TIMEOUT, static_cast<long>(t.ftpResponseTimeOut));
  set(CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(lowSpeedTime_));
  // Commands carry the whole path; the working folder never changes.
  set(CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  // A closed peer must not kill the process with SIGPIPE, and libcurl must not use alarms.
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  set(CURLOPT_SOCKOPTFUNCTION, curlFtpSocketOpened);
  set(CURLOPT_SOCKOPTDATA, static_cast<void*>(&transfer));
  // Trace blocks are megabytes long: larger reads from the data connection mean fewer calls
  // into the write callbacks. A libcurl that refuses the size keeps its own.
  if (rc == CURLE_OK) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kCurlFtpReadBufferSize);
  return rc;
}

void* CurlFTP::startTransfer(std::string_view method, bool logWithIdentity, Transfer& transfer) {
  {
    std::lock_guard lock(settingsMutex_);
    transfer.user = settings_.user;
    transfer.password = settings_.password;
    transfer.baseUrl = baseUrl_;
  }
  void* h = acquireHandle();
  if (h != nullptr && setDefaultOptions(h, transfer) == CURLE_OK) return h;
  if (logWithIdentity)
    logError(method, "Failed to set default cURL options");
  else
    ClientLogHandler::log(LogLevel::Error, method, "Failed to set default cURL options");
  releaseHandle(h);
  return nullptr;
}

namespace {

// The abort scopes open on this thread: object and the abort count when its outermost scope
// began.
struct CurlFtpScope {
  const void* owner;
  uint64_t aborts;
  int depth;
};
thread_local std::vector<CurlFtpScope> curlFtpScopes;

CurlFtpScope* curlFtpScopeOf(const void* owner) {
  for (CurlFtpScope& scope : curlFtpScopes)
    if (scope.owner == owner) return &scope;
  return nullptr;
}

}  // namespace

CurlFTP::AbortScope::AbortScope(CurlFTP& owner) : owner_(owner) {
  if (CurlFtpScope* scope = curlFtpScopeOf(&owner_)) {
    ++scope->depth;
    return;
  }
  std::lock_guard lock(owner_.transfersMutex_);
  curlFtpScopes.push_back({&owner_, owner_.aborts_.load(), 1});
}

CurlFTP::AbortScope::~AbortScope() {
  CurlFtpScope* scope = curlFtpScopeOf(&owner_);
  if (scope == nullptr || --scope->depth > 0) return;
  std::erase_if(curlFtpScopes, [this](const CurlFtpScope& s) { return s.owner == &owner_; });
}

int CurlFTP::perform(void* handle, Transfer& transfer, std::string_view method) {
  if (refused_) return kTransferAborted;
  CURLM* multi = handle == keptHandle_ ? static_cast<CURLM*>(keptMulti_) : curl_multi_init();
  uint64_t startCount = 0;
  bool refused = false;
  {
    // Listed, so that abortTransfers can wake its wait; the count is taken under the same lock,
    // so an abort either finds the transfer listed or comes before it started (and then ends
    // it only inside an abort scope that began earlier). The refusal is looked at again under
    // it: a refusal followed by an abort either is seen here or finds the transfer listed.
    std::lock_guard lock(transfersMutex_);
    refused = refused_;
    const CurlFtpScope* scope = curlFtpScopeOf(this);
    startCount = scope != nullptr ? scope->aborts : aborts_.load();
    if (multi != nullptr && !refused) runningMultis_.insert(multi);
  }
  if (refused) {
    if (multi != keptMulti_) curl_multi_cleanup(multi);
    return kTransferAborted;
  }
  const FtpTimeouts timeouts = ftpTimeouts();
  const CurlFtpWatch watch{transfer.connectTimeOut,
                           &transfer.connectionsOpened,
                           std::chrono::seconds(timeouts.ftpResponseTimeOut),
                           std::chrono::seconds(lowSpeedTime_.load()),
                           kLowSpeedLimit,
                           &aborts_,
                           startCount};
  bool aborted = false;
  CURLcode rc = curlFtpRunTransfer(multi, handle, watch, aborted);
  {
    std::lock_guard lock(transfersMutex_);
    runningMultis_.erase(multi);
  }
  if (multi != keptMulti_) curl_multi_cleanup(multi);
  if (aborted) return kTransferAborted;
  if (transfer.failed) {
    logError(method, transfer.failure);
    rc = CURLE_ABORTED_BY_CALLBACK;
  }
  return rc;
}

void CurlFTP::abortTransfers() {
  std::lock_guard lock(transfersMutex_);
  ++aborts_;
  for (void* multi : runningMultis_) curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void CurlFTP::cancelTransfers() {
  refuseTransfers();
  abortTransfers();
}

bool CurlFTP::recordAbort(int result, const std::string& what, std::string_view method) {
  if (result != kTransferAborted) return false;
  // Ended on its owner's word (a cancel, a disconnect): nothing failed.
  logInfo(method, "Transfer aborted: " + what);
  setError(FTP_TRANSFER_USER_CANCELED, what);
  return true;
}

std::string CurlFTP::urlFor(const Transfer& transfer, const std::string& remotePath) {
  return transfer.baseUrl + escapePath(remotePath);
}

std::string CurlFTP::getHost() {
  std::lock_guard lock(settingsMutex_);
  return settings_.host;
}

int32_t CurlFTP::getPort() {
  std::lock_guard lock(settingsMutex_);
  return static_cast<int32_t>(settings_.ftpPort);
}

FtpConnectionSettings CurlFTP::settings() const {
  std::lock_guard lock(settingsMutex_);
  return settings_;
}

bool CurlFTP::acceptRemotePath(const std::string& path, std::string_view method) {
  if (path.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) return true;
  const std::string shown = quotedString(path);
  logError(method, "Refused remote path with a line break or NUL: " + shown);
  setError(FTP_PARAMETER_MISMATCH, shown);
  return false;
}

bool CurlFTP::connect(const FtpConnectionSettings& settings) {
  setConnection(settings);
  if (checkConnection()) return true;
  logError("CurlFTP::connect", "Failed to connect FTP at " + settings.host + ":" + std::to_string(settings.ftpPort));
  return false;
}

void CurlFTP::setConnection(const FtpConnectionSettings& settings) {
  std::lock_guard lock(settingsMutex_);
  settings_ = settings;
  baseUrl_ = settings_.getUrl();
}

bool CurlFTP::checkConnection() { return checkConnection2(ftpTimeouts().connectTimeOut); }

bool CurlFTP::checkConnection2(int64_t timeoutSeconds) { return checkConnectionImpl(timeoutSeconds); }

namespace {

// A connection the server refuses, or drops before the login is through, means the logger is
// gone (restarting, switched off): callers must see a lost link, not an unknown failure, or
// they carry on as if the logger had merely failed one operation.
FileTransferError curlFtpCheckFailureCode(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return FTP_NOT_CONNECTED;
    default:
      return FTP_UNSPECIFIED_ERROR;
  }
}

}  // namespace

bool CurlFTP::checkConnectionImpl(int64_t timeoutSeconds) {
  static constexpr char kMethod[] = "CurlFTP::checkConnection2";
  std::lock_guard<std::mutex> lock(checkMutex_);
  Transfer transfer;
  {
    std::lock_guard settingsLock(settingsMutex_);
    transfer.user = settings_.user;
    transfer.password = settings_.password;
    transfer.baseUrl = baseUrl_;
  }
  // Always a new connection: the check must not pass on a connection libcurl kept open.
  CURL* h = initCurl() ? curl_easy_init() : nullptr;
  if (h == nullptr || setDefaultOptions(h, transfer) != CURLE_OK) {
    ClientLogHandler::log(LogLevel::Error, kMethod, "Failed to set default cURL options");
    if (h != nullptr) curl_easy_cleanup(h);
    return false;
  }
  transfer.connectTimeOut = std::chrono::seconds(timeoutSeconds);
  if (curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds)) != CURLE_OK) {
    curl_easy_cleanup(h);
    return false;
  }
  const std::string url = transfer.baseUrl + kCheckFolder;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, curlFtpDiscard);
  // Through the same loop as the transfers, so that abortTransfers ends a check too.
  const int rc = perform(h, transfer, kMethod);
  curl_easy_cleanup(h);

  if (recordAbort(rc, "connection check of " + transfer.baseUrl, kMethod)) return false;
  switch (rc) {
    case CURLE_OK:
      setError(FTP_NOERROR);
      return true;
    case CURLE_COULDNT_RESOLVE_HOST:
      logError(kMethod, "Server not found");
      setError(FTP_SERVER_NOT_FOUND);
      return false;
    case CURLE_OPERATION_TIMEDOUT:
      logError(kMethod, "Operation timed out - Server not found");
      setError(FTP_SERVER_NOT_FOUND);
      return false;
    case CURLE_LOGIN_DENIED:
      logError(kMethod, "Login denied");
      setError(FTP_LOGIN_FAILED);
      return false;
    default: {
      const CURLcode code = static_cast<CURLcode>(rc);
      logError(kMethod, "CURL Error: " + std::to_string(rc));
      logError(kMethod, "curl_easy_strerror: " + curlCodeText(rc));
      if (transfer.errorBuffer[0] != '\0')
        logError(kMethod, std::string("CURL error buffer: ") + transfer.errorBuffer);
      setError(curlFtpCheckFailureCode(code), std::string(transfer.errorBuffer) + " - CURL Error code " + std::to_string(rc));
      return false;
    }
  }
}

namespace {

// How a failed download is logged and recorded.
struct DownloadFailure {
  const char* logText;
  FileTransferError code;
  bool setsText;
};

DownloadFailure downloadFailure(int rc, const char* couldNotConnectText) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return {"Failed to download file (timed out): ", FTP_SERVER_NOT_FOUND, false};
    case CURLE_COULDNT_CONNECT:
      return {couldNotConnectText, FTP_LOGIN_FAILED, false};
    case CURLE_REMOTE_ACCESS_DENIED:
      return {"Failed to download file (remote access denied): ", FTP_REMOTE_PATH_NOT_FOUND, true};
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return {"Failed to download file (file not found): ", FTP_REMOTE_PATH_NOT_FOUND, true};
    default:
      return {"Failed to read remote file: ", FTP_READ_REMOTE_FILE_ERROR, true};
  }
}

}  // namespace

bool CurlFTP::downloadFile(const std::string& remotePath, const std::string& localPath, uint32_t /*sizeHint*/) {
  static constexpr char kMethod[] = "CurlFTP::downloadFile";
  if (!acceptRemotePath(remotePath, kMethod)) return false;

  const std::string folder = std::filesystem::path(localPath).parent_path().string();
  if (!CommonFunc::createDirectories(folder)) {
    logError(kMethod, "Failed create local directory: " + folder);
    setError(FTP_CREATE_LOCAL_DIR_ERROR);
    return false;
  }
  // The bytes take the final name only when complete, so no partial file ever stands under it.
  const std::string tempPath = localPath + ".tmp";
  FILE* file = std::fopen(tempPath.c_str(), "wbe");
  if (file == nullptr) {
    logError(kMethod, "Failed to open local file: " + localPath);
    setError(FTP_WRITE_LOCAL_FILE_ERROR, localPath);
    return false;
  }
  Transfer transfer;
  void* h = startTransfer(kMethod, true, transfer);
  if (h == nullptr) {
    std::fclose(file);
    std::remove(tempPath.c_str());
    return false;
  }
  transfer.file = file;
  const std::string url = urlFor(transfer, remotePath);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, curlFtpWriteToFile);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  const int rc = perform(h, transfer, kMethod);
  releaseHandle(h);
  const bool closed = std::fclose(file) == 0;
  const int closeErrno = errno;
  setError(FTP_NOERROR);

  if (rc == CURLE_OK) {
    if (!closed) {
      logError(kMethod, "Failed to write local file: " + localPath + ": " + std::strerror(closeErrno));
      setError(FTP_WRITE_LOCAL_FILE_ERROR, localPath);
    } else if (std::rename(tempPath.c_str(), localPath.c_str()) != 0) {
      logError(kMethod, "Failed to rename local file: " + tempPath + " to " + localPath + ": " +
                            std::strerror(errno));
      setError(FTP_WRITE_LOCAL_FILE_ERROR, localPath);
    } else {
      return true;
    }
  } else if (!recordAbort(rc, remotePath, kMethod)) {
    const DownloadFailure f = downloadFailure(rc, "Failed to download file (couldn't connect): ");
    logError(kMethod, f.logText + remotePath);
    if (f.code == FTP_READ_REMOTE_FILE_ERROR) logError(kMethod, "CURLcode: " + std::to_string(rc));
    if (f.setsText)
      setError(f.code, remotePath);
    else
      setError(f.code);
  }
  std::remove(tempPath.c_str());
  return false;
}

bool CurlFTP::downloadFileContent(const std::string& remotePath, MemoryCache& content, uint32_t /*sizeHint*/) {
  static constexpr char kMethod[] = "CurlFTP::downloadFileContent";
  if (!acceptRemotePath(remotePath, kMethod)) return false;
  Transfer transfer;
  void* h = startTransfer(kMethod, false, transfer);
  if (h == nullptr) return false;
  transfer.cache = &content;
  const std::string url = urlFor(transfer, remotePath);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, curlFtpWriteToCache);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  const int rc = perform(h, transfer, kMethod);
  releaseHandle(h);
  setError(FTP_NOERROR);
  if (rc == CURLE_OK) return true;
  if (recordAbort(rc, remotePath, kMethod)) return false;

  const DownloadFailure f = downloadFailure(rc, "Failed to download file (could not connect): ");
  logError(kMethod, f.logText + remotePath);
  if (f.code == FTP_READ_REMOTE_FILE_ERROR) logError(kMethod, "CURLcode: " + std::to_string(rc));
  if (f.setsText)
    setError(f.code, remotePath);
  else
    setError(f.code);
  return false;
}

bool CurlFTP::downloadFileWithRetries(const std::string& remotePath, const std::string& localPath, uint64_t tries,
                                      uint64_t pauseMs, uint32_t sizeHint) {
  for (uint64_t attempt = 1; attempt <= tries; ++attempt) {
    if (downloadFile(remotePath, localPath, sizeHint)) return true;
    // Only a time-out may pass; anything else fails the same way again.
    if (errors_.peek(true).code != FTP_SERVER_NOT_FOUND) return false;
    if (attempt < tries) sleepMs(static_cast<int32_t>(std::min<uint64_t>(pauseMs, INT32_MAX)));
  }
  return false;
}

bool CurlFTP::uploadFile(const std::string& localPath, const std::string& remotePath) {
  static constexpr char kMethod[] = "CurlFTP::uploadFile";
  if (!acceptRemotePath(remotePath, kMethod)) return false;
  Transfer transfer;
  void* h = startTransfer(kMethod, false, transfer);
  if (h == nullptr) return false;
  auto releaser = [this](void* p) { releaseHandle(p); };
  std::unique_ptr<void, decltype(releaser)> handle(h, releaser);

  struct stat st {};
  if (::stat(localPath.c_str(), &st) != 0) {
    logError(kMethod, "Failed to read local file (file not found): " + localPath);
    setError(FTP_LOCAL_PATH_NOT_FOUND, localPath);
    return false;
  }
  FILE* file = std::fopen(localPath.c_str(), "rbe");
  // Only a plain file has the bytes its size announces; a folder would open and then fail to
  // read after the remote file had been started.
  if (file == nullptr || !S_ISREG(st.st_mode)) {
    if (file != nullptr) std::fclose(file);
    logError(kMethod, "Failed to read local file: " + localPath);
    setError(FTP_READ_LOCAL_FILE_ERROR, localPath);
    return false;
  }
  transfer.file = file;
  const std::string url = urlFor(transfer, remotePath);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_READFUNCTION, curlFtpReadFromFile);
  curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  const int rc = perform(h, transfer, kMethod);
  handle.reset();
  std::fclose(file);
  if (rc == CURLE_OK) return true;
  if (recordAbort(rc, remotePath, kMethod)) return false;

  if (rc == CURLE_OPERATION_TIMEDOUT) {
    logError(kMethod, "Failed to upload file (timed out): " + remotePath);
    setError(FTP_SERVER_NOT_FOUND);
  } else {
    logError(kMethod, "Failed to write remote file: " + remotePath);
    setError(FTP_WRITE_REMOTE_FILE_ERROR, remotePath);
  }
  logError(kMethod, "curl_easy_strerror: " + curlCodeText(rc));
  if (transfer.errorBuffer[0] != '\0') logError(kMethod, std::string("CURL error buffer: ") + transfer.errorBuffer);
  return false;
}

FileTransferError CurlFTP::getLastErrorCode() { return takeErrorCode(false); }

const std::string& CurlFTP::getLastErrorText() {
  // Per thread, so that it stays valid for its caller until the thread asks again.
  thread_local std::string handedOut;
  handedOut = takeErrorText(false);
  return handedOut;
}

FileTransferError CurlFTP::takeErrorCode(bool ownOnly) {
  return errors_.take([](FtpError& e) { e.code = FTP_NOERROR; }, ownOnly).code;
}

std::string CurlFTP::takeErrorText(bool ownOnly) {
  return errors_.take([](FtpError& e) { e.text.clear(); }, ownOnly).text;
}

int CurlFTP::listFolder(const std::string& folder, bool namesOnly, std::string& listing, std::string_view method) {
  Transfer transfer;
  void* h = startTransfer(method, false, transfer);
  if (h == nullptr) return kNoTransfer;
  transfer.text = &listing;
  const std::string url = urlFor(transfer, folder);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  if (namesOnly) curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, curlFtpWriteToText);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  const int rc = perform(h, transfer, method);
  releaseHandle(h);
  return rc;
}

void CurlFTP::recordListingFailure(int result, const std::string& folder, std::string_view method) {
  if (recordAbort(result, folder, method)) return;
  if (result == CURLE_OPERATION_TIMEDOUT) {
    logError(method, "Failed to read directory (timed out): " + folder);
    setError(FTP_SERVER_NOT_FOUND);
  } else {
    logError(method, "Failed to read directory (not found): " + folder + " - CURL returned " + std::to_string(result));
    setError(FTP_REMOTE_PATH_NOT_FOUND, folder);
  }
}

int CurlFTP::sendCommand(const std::string& command, std::string_view method, std::string* errorText) {
  Transfer transfer;
  void* h = startTransfer(method, false, transfer);
  if (h == nullptr) return kNoTransfer;
  curl_slist* commands = curl_slist_append(nullptr, command.c_str());
  if (commands == nullptr) {
    releaseHandle(h);
    return CURLE_OUT_OF_MEMORY;
  }
  // The command goes out after the login; no file is transferred.
  curl_easy_setopt(h, CURLOPT_URL, transfer.baseUrl.c_str());
  curl_easy_setopt(h, CURLOPT_QUOTE, commands);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, curlFtpDiscard);
  const int rc = perform(h, transfer, method);
  // The handle must not keep pointing at the list once it is freed.
  curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
  releaseHandle(h);
  curl_slist_free_all(commands);
  if (errorText != nullptr) *errorText = transfer.errorBuffer;
  return rc;
}

std::string CurlFTP::curlErrorText(int code) { return curlCodeText(code); }
