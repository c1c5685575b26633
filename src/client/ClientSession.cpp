#include "client/ClientSession.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "client/ExportSupport.h"
#include "client/base/LibraryTempFolder.h"
#include "client/base/ClientErrorTexts.h"
#include "common/CommonFunc.h"
#include "common/DiskSpaceCheck.h"
#include "common/LibraryVersion.h"
#include "device/DeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"

namespace {

// Numbers clients in the order they are made, never reusing one while the library is loaded.
int32_t nextInstanceNumber() {
  static std::mutex mutex;
  static int32_t counter = 0;
  const std::lock_guard<std::mutex> lock(mutex);
  return ++counter;
}

}  // namespace

ClientSession::Device::Device() = default;
ClientSession::Device::~Device() {
  // The device interface borrows the members: it goes first.
  device.reset();
  members.reset();
}

// ---- the client lock ---------------------------------------------------------------------

ClientSession::Lock::Lock(ClientSession& session, Mode mode) : session_(session) { owns_ = session_.acquire(mode); }

ClientSession::Lock::~Lock() { unlock(); }

void ClientSession::Lock::unlock() {
  if (owns_) {
    session_.release();
    owns_ = false;
  }
}

bool ClientSession::acquire(Lock::Mode mode) {
  const bool onlyTry = mode == Lock::Mode::Try || ListenerDeliveries::insideDelivery();
  if (onlyTry) {
    if (!clientMutex_.tryLock()) {
      if (mode == Lock::Mode::Wait) {
        // A listener that waited here could wait for the very operation that called it.
        setLastError(kErrorInvalidCall, "Called from a listener while another operation of this client runs");
      }
      return false;
    }
  } else {
    clientMutex_.lock();
  }
  return true;
}

void ClientSession::release() {
  clientMutex_.unlock();
}

// ---- construction ------------------------------------------------------------------------

ClientSession::ClientSession(const std::string& instanceName, std::string logName, std::string logSubName)
    : instanceNumber_(nextInstanceNumber()),
      instanceName_(instanceName.empty() ? "KRNX_LIB_INSTANCE_" + std::to_string(instanceNumber_) : instanceName),
      logIdentity_(std::move(logName), std::move(logSubName)) {
  const std::string base = LibraryTempFolder::get(&workingFolderProblem_);
  if (base.empty()) {
    if (workingFolderProblem_.empty()) workingFolderProblem_ = "no temporary folder";
    logError("KRNXClient::KRNXClient", "No temporary folder: the client works without a working folder");
  } else {
    workingFolder_ = workingFolderBelow(base);
    CommonFunc::createDirectories(workingFolder_);
    folderLocks_.lockDirectory(workingFolder_);
    clearFoldersOfEndedProcesses(base);
  }
  updateListenerContext();
}

void ClientSession::updateListenerContext() {
  KRNXClientListenerContainer::ClientContext context;
  context.temporaryFolder = workingFolder();
  context.clientVersion = libraryVersion();
  listeners_.setClientContext(context);
}

ClientSession::~ClientSession() {
  replaceDevice(nullptr);
  const std::string folder = workingFolder();
  if (!folder.empty()) folderLocks_.removeDirectory(folder);
}

void ClientSession::clearFoldersOfEndedProcesses(const std::string& base) {
  const std::string prefix = "KRNXINST#";
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(base, false, false)) {
    const std::string& name = entry.name;
    if (name.rfind(prefix, 0) != 0) continue;
    const size_t bar = name.rfind('_');
    if (bar == std::string::npos || bar + 1 >= name.size()) continue;
    pid_t pid = 0;
    bool digits = true;
    for (size_t i = bar + 1; i < name.size() && digits; ++i) {
      digits = name[i] >= '0' && name[i] <= '9' && pid < 100000000;
      if (digits) pid = pid * 10 + (name[i] - '0');
    }
    // This process's folders belong to its clients; a process that still runs keeps its own.
    if (!digits || pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::string folder = base;
    if (folder.back() != '/') folder += '/';
    folder += name + "/";
    // Only a folder no live owner holds goes (removeDirectory looks under the folder's lock).
    if (folderLocks_.removeDirectory(folder))
      logInfo("KRNXClient::KRNXClient", "Removed the working folder of an ended process: " + folder);
  }
}

std::string ClientSession::workingFolderBelow(const std::string& base) const {
  std::string folder = base;
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
  return folder + "KRNXINST#" + std::to_string(instanceNumber_) + "_" + std::to_string(::getpid()) + "/";
}

// ---- identity and log --------------------------------------------------------------------

LogInstance ClientSession::logIdentity() const {
  const std::lock_guard<std::mutex> lock(logIdentityMutex_);
  return logIdentity_;
}

void ClientSession::setLogIdentity(std::string logName, std::string logSubName) {
  const std::lock_guard<std::mutex> lock(logIdentityMutex_);
  logIdentity_.setLogNames(std::move(logName), std::move(logSubName));
}

void ClientSession::writeLog(LogLevel level, std::string_view method, std::string_view text) const {
  logIdentity().writeLog(level, method, text);
}

// ---- the loggers -------------------------------------------------------------------------

QLXMemberList* ClientSession::members() const {
  const std::lock_guard<std::mutex> lock(deviceMutex_);
  return device_ ? device_->members.get() : nullptr;
}

DeviceInterface* ClientSession::deviceInterface() const {
  const std::lock_guard<std::mutex> lock(deviceMutex_);
  return device_ ? device_->device.get() : nullptr;
}

DeviceInterface* ClientSession::requireDeviceInterface() {
  DeviceInterface* device = deviceInterface();
  if (device == nullptr) setLastError(kErrorInvalidCall, "No logger given");
  return device;
}

std::shared_ptr<ClientSession::Device> ClientSession::device() const {
  const std::lock_guard<std::mutex> lock(deviceMutex_);
  return device_;
}

void ClientSession::replaceDevice(std::shared_ptr<Device> device) {
  std::shared_ptr<Device> old;
  {
    const std::lock_guard<std::mutex> lock(deviceMutex_);
    old = std::exchange(device_, std::move(device));
  }
  // The old loggers close their connections here, outside the pointer's lock (or later, with
  // the last snapshot still using them).
  old.reset();
}

// ---- last error --------------------------------------------------------------------------

void ClientSession::setLastError(int32_t code, std::string detail) {
  const std::lock_guard<std::mutex> lock(errorMutex_);
  errorCode_ = code;
  errorDetail_ = std::move(detail);
}

namespace {

// Whether a code tells of a logger's request or link that failed: its detail then says which
// operation it was, on which logger and why.
bool namesLoggerFailure(int32_t code) {
  using namespace ClientErrorTexts;
  return code == CE_FTP_CONNECT_FAILED || code == CE_BUS_CONNECT_FAILED || code == CE_BUS_NOT_RECONNECTED ||
         code == CE_REQUEST_NOT_SENT || code == CE_REQUEST_FAILED;
}

// "<operation>: <logger> at <address>: <cause>", each part left out when unknown.
std::string withOperationAndLogger(int32_t code, std::string detail, const LoggerConnectionInfo* logger) {
  if (!namesLoggerFailure(code)) return detail;
  std::string where;
  if (const char* operation = ExportSupport::currentOperation()) where = operation;
  if (logger != nullptr && !logger->ipAddress.empty()) {
    if (!where.empty()) where += ": ";
    where += (logger->name.empty() ? std::string("logger") : logger->name) + " at " + logger->ipAddress;
  }
  if (where.empty()) return detail;
  return detail.empty() ? where : where + ": " + detail;
}

}  // namespace

int32_t ClientSession::takeLastErrorFromDevice(DeviceInterface& device) {
  std::string detail;
  const int32_t code = device.getLastError(detail);
  QLXMemberList* list = members();
  // The device failed through one of its loggers without taking over its reason: the first
  // logger with one tells it.
  if (code == 0 && list != nullptr) {
    for (const auto& member : *list) {
      if (const int32_t memberCode = takeLastErrorFromMember(*member); memberCode != 0) return memberCode;
    }
  }
  // A single logger is the one that failed; a cluster's member is named by its own text.
  const LoggerConnectionInfo logger =
      list != nullptr && list->size() == 1 ? list->first()->copyLoggerInfo() : LoggerConnectionInfo();
  setLastError(code, withOperationAndLogger(code, std::move(detail), &logger));
  return code;
}

bool ClientSession::relock(std::optional<Lock>& lock, Lock::Mode mode, const std::shared_ptr<Device>& snapshot) {
  lock.emplace(*this, mode);
  if (!*lock) return false;
  if (device() == snapshot) return true;
  setLastError(kErrorInvalidCall, "The loggers were set up anew during the operation");
  return false;
}

bool ClientSession::checkUserRightOutsideLock(std::optional<Lock>& lock, QLXMember& member, PwdPrivilegesFuncId right,
                                              Lock::Mode mode) {
  const std::shared_ptr<Device> snapshot = device();
  lock.reset();
  if (!member.checkUserRight(right)) {
    takeLastErrorFromMember(member);
    return false;
  }
  return relock(lock, mode, snapshot);
}

int32_t ClientSession::takeLastErrorFromMember(QLXMember& member) {
  std::string detail;
  const int32_t code = member.takeLastError(detail);
  const LoggerConnectionInfo logger = member.copyLoggerInfo();
  setLastError(code, withOperationAndLogger(code, std::move(detail), &logger));
  return code;
}

int32_t ClientSession::takeLastErrorFromCommunication(KRNXLoggerCommunication& communication) {
  std::string detail;
  const int32_t code = communication.getLastError(detail);
  const LoggerConnectionInfo logger = communication.getConnectionInfo();
  setLastError(code, withOperationAndLogger(code, std::move(detail), &logger));
  return code;
}

void ClientSession::discardLoggerErrors() {
  std::string ignored;
  if (DeviceInterface* device = deviceInterface()) device->clearLastError();
  if (QLXMemberList* list = members()) {
    for (const auto& member : *list) {
      member->takeLastError(ignored);
      member->getLoggerCommunication().getLastError(ignored);
    }
  }
}

int32_t ClientSession::takeStoredError(std::string& detail) {
  const std::lock_guard<std::mutex> lock(errorMutex_);
  detail = std::move(errorDetail_);
  errorDetail_.clear();
  return std::exchange(errorCode_, 0);
}

int32_t ClientSession::peekErrorCode() const {
  const std::lock_guard<std::mutex> lock(errorMutex_);
  return errorCode_;
}

const char* ClientSession::storeMessage(std::string message) {
  const std::lock_guard<std::mutex> lock(errorMutex_);
  messageBuffer_ = std::move(message);
  return messageBuffer_.c_str();
}

// ---- shared helpers ----------------------------------------------------------------------

bool ClientSession::checkConnection() {
  QLXMemberList* list = members();
  if (list != nullptr && list->ensureAllConnected()) return true;
  setLastError(kErrorNotConnected, "");
  return false;
}

std::string ClientSession::versionsText() const {
  const std::shared_ptr<Device> snapshot = device();
  if (!snapshot || !snapshot->members) return {};
  const QLXMemberList& list = *snapshot->members;
  const bool cluster = list.size() > 1;
  std::string text;
  bool first = true;
  for (const auto& member : list) {
    std::string versions;
    member->getVersions(versions);
    if (versions.empty()) return {};
    if (!first) text += '\n';
    first = false;
    text += versions;
    if (cluster) text += "|" + std::to_string(member->getMainboardNumber());
  }
  return text;
}

bool ClientSession::checkWorkingFolderSpace() {
  const std::string folder = workingFolder();
  if (folder.empty()) {
    // Nothing of a logger or data set is unpacked anywhere else: the client cannot work.
    std::string problem;
    {
      const std::lock_guard<std::mutex> lock(folderMutex_);
      problem = workingFolderProblem_;
    }
    setLastError(kErrorLocalCreateFailed, "No working folder for the client: " + problem);
    return false;
  }
  bool enough = false;
  try {
    checkAvailableDiskSpace(folder, kWorkingFolderSpace, enough, "", false, nullptr);
  } catch (const std::exception&) {
    enough = false;
  }
  if (enough) return true;
  // The partition is named by the mount point's side of the path: on Linux the root.
  setLastError(kErrorDiskSpace, "Partition " + std::string(folder.empty() || folder[0] != '/' ? "" : "/"));
  return false;
}

// ---- folders -----------------------------------------------------------------------------

std::string ClientSession::workingFolder() const {
  const std::lock_guard<std::mutex> lock(folderMutex_);
  return workingFolder_;
}

void ClientSession::moveWorkingFolder(const std::string& base) {
  const std::string folder = workingFolderBelow(base);
  CommonFunc::createDirectories(folder);
  const std::string old = workingFolder();
  if (!old.empty() && old != folder) {
    folderLocks_.releaseLock(old);
    folderLocks_.removeDirectory(old);
  }
  {
    const std::lock_guard<std::mutex> lock(folderMutex_);
    workingFolder_ = folder;
  }
  folderLocks_.lockDirectory(folder);
  updateListenerContext();
}

void ClientSession::shareWorkingFolder(ClientSession& other) {
  const std::string old = workingFolder();
  if (!old.empty()) {
    folderLocks_.releaseLock(old);
    folderLocks_.removeDirectory(old);
  }
  folderLocks_.assign(other.folderLocks_);
  {
    const std::lock_guard<std::mutex> lock(folderMutex_);
    workingFolder_ = other.workingFolder();
  }
  updateListenerContext();
}
