#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ccpxcp/XCPEventChannelList.h"
#include "client/KRNXClientListenerContainer.h"
#include "client/base/FalseMeasureSignalList.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "common/ClientLogHandler.h"
#include "common/DirectoryLockSet.h"
#include "common/LogInstance.h"
#include "common/Mutex.h"
#include "common/StdMutex.h"
#include "device/base/PasswordHandler.h"

class DeviceInterface;
class KRNXLoggerCommunication;
class QLXMember;
class QLXMemberList;

// What every group of a client's operations shares: the client's one lock, its identity and log
// identity, its loggers (member list and device interface), its last error, its listener
// container, its settings and its working folder. The client object owns one session and hands
// it to each operation group (KRNXClient itself, ClientLoggerOperations, ClientLoggerQueries).
//
// Locking. The client lock (Lock below) serialises the operations of one client. It is plain
// and not recursive, and it is never needed by a listener call: an operation called from inside
// a listener call does not wait for it but fails at once (error 29) while it is held, so a
// listener can never deadlock against the operation that raised its event. Listeners are raised
// by the container outside its own locks; operations raise the events of their own after they
// released the client lock where the order allows.
//
// The loggers. The member list and the device interface are replaced together, as one Device,
// by the set-up operations, which hold the client lock while they do. Under the client lock
// members() and deviceInterface() are stable. Operations that run without the client lock
// (restart, shutdown, fill levels, discovery, interrupting an initialisation) take a snapshot
// with device(): the snapshot keeps the old loggers alive until it is dropped, even when a
// set-up replaces them meanwhile.
//
// The last error has a small lock of its own (a leaf: nothing is called while it is held), so
// that operations without the client lock may record errors too.
class ClientSession {
 public:
  // Error codes the session records itself.
  static constexpr int32_t kErrorNotConnected = 2;
  static constexpr int32_t kErrorLocalCreateFailed = 20;
  static constexpr int32_t kErrorInvalidCall = 29;
  static constexpr int32_t kErrorInvalidParameter = 47;
  static constexpr int32_t kErrorDiskSpace = 57;
  // Free space the working folder needs for an initialisation.
  static constexpr uint64_t kWorkingFolderSpace = 10485760;

  // The loggers of the client: the member list and the device interface over it. The device
  // interface borrows the members, so it is declared after them and destroyed first.
  struct Device {
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    std::unique_ptr<QLXMemberList> members;
    std::unique_ptr<DeviceInterface> device;
  };

  // Holds the client lock for its life (or until unlock).
  class Lock {
   public:
    enum class Mode {
      // Waits for the lock; inside a listener call it only tries (and records error 29).
      Wait,
      // Only tries; a busy lock is not an error (the caller answers "busy").
      Try,
    };
    explicit Lock(ClientSession& session, Mode mode = Mode::Wait);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool owns() const { return owns_; }
    explicit operator bool() const { return owns_; }
    // Releases early, for example before raising an event.
    void unlock();

   private:
    ClientSession& session_;
    bool owns_ = false;
  };

  // instanceName empty: "KRNX_LIB_INSTANCE_" and the instance number. The working folder is made
  // under the library's temporary folder and locked.
  ClientSession(const std::string& instanceName, std::string logName, std::string logSubName);
  // Drops the loggers and removes the working folder (unless another holder has it locked).
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // ---- identity and log ----
  int32_t instanceNumber() const { return instanceNumber_; }
  const std::string& instanceName() const { return instanceName_; }
  // A copy of the log identity (log name, log sub-name), for objects that log as the client.
  LogInstance logIdentity() const;
  void setLogIdentity(std::string logName, std::string logSubName);
  void writeLog(LogLevel level, std::string_view method, std::string_view text) const;
  void logInfo(std::string_view method, std::string_view text) const { writeLog(LogLevel::Info, method, text); }
  void logWarning(std::string_view method, std::string_view text) const {
    writeLog(LogLevel::Warning, method, text);
  }
  void logError(std::string_view method, std::string_view text) const { writeLog(LogLevel::Error, method, text); }

  // ---- the loggers ----
  // Under the client lock: the current member list and device interface (null before a set-up).
  QLXMemberList* members() const;
  DeviceInterface* deviceInterface() const;
  // The same for an operation that needs the loggers: null with the invalid-call error recorded.
  DeviceInterface* requireDeviceInterface();
  // A snapshot for work without the client lock; null before a set-up.
  std::shared_ptr<Device> device() const;
  // Under the client lock: the new loggers take the old ones' place.
  void replaceDevice(std::shared_ptr<Device> device);
  // Held while a set-up fills a new member list, and by downloads and deletions.
  Mutex& memberListMutex() { return memberListMutex_; }

  // 0 not initialised, 1 online, 2 offline.
  int32_t initState() const { return initState_.load(); }
  void setInitState(int32_t state) { initState_.store(state); }

  // Takes the client lock again after work outside it; false (error 29 when the loggers were
  // replaced, nothing when the lock is busy) unless the loggers are still those of `snapshot`.
  bool relock(std::optional<Lock>& lock, Lock::Mode mode, const std::shared_ptr<Device>& snapshot);
  // Checks `member`'s `right` with the client lock let go, since the check may ask the listeners
  // for a login, then takes the lock again as `relock` does. False with the member's error when
  // the right is refused.
  bool checkUserRightOutsideLock(std::optional<Lock>& lock, QLXMember& member, PwdPrivilegesFuncId right,
                                 Lock::Mode mode = Lock::Mode::Wait);

  // ---- last error ----
  void setLastError(int32_t code, std::string detail);
  // Each moves the source's last error (code and detail) into the client, also when the source
  // has none, and returns the code.
  int32_t takeLastErrorFromDevice(DeviceInterface& device);
  int32_t takeLastErrorFromMember(QLXMember& member);
  int32_t takeLastErrorFromCommunication(KRNXLoggerCommunication& communication);
  // Drops what the device and the loggers recorded: after an operation that succeeded, their
  // failures on the way (a reconnection for a display text) are not its error.
  void discardLoggerErrors();
  // The stored code and detail, both then cleared.
  int32_t takeStoredError(std::string& detail);
  int32_t peekErrorCode() const;
  // The composed message of getLastError; valid until the next call or the client's end.
  const char* storeMessage(std::string message);

  // ---- helpers the operation groups share (call them holding the client lock) ----
  // True when every member is connected or reconnects now; otherwise error 2 and false.
  bool checkConnection();
  // One line per member: its version text, in a cluster followed by "|" and its mainboard
  // number; lines joined by "\n". Empty when any member has no version text. No client lock
  // needed: it works on a snapshot.
  std::string versionsText() const;
  // A working folder, with at least 10 MiB free in it; otherwise error 20 naming the
  // temporary folder that could not be made, or error 57 naming the partition.
  bool checkWorkingFolderSpace();

  // ---- listeners, settings, folders ----
  KRNXClientListenerContainer& listeners() { return listeners_; }
  // Under the client lock.
  ClientPropertiesWrapper& settings() { return settings_; }
  // Ends in "/".
  std::string workingFolder() const;
  // Under the client lock: the working folder moves to the new one (the old one is removed
  // unless another holder has it locked).
  void moveWorkingFolder(const std::string& folder);
  // Under the client lock: gives up this session's working folder (removed unless another holder
  // has it locked) and shares the other session's, with a lock of its own in it.
  void shareWorkingFolder(ClientSession& other);
  DirectoryLockSet& folderLocks() { return folderLocks_; }
  // Under the client lock, set by the initialisations.
  std::string& deviceImagePath() { return deviceImagePath_; }

  // ---- results that other operations fill and queries hand out ----
  ccp_xcp::XCPEventChannelList& xcpEventChannels() { return xcpEventChannels_; }
  FalseMeasureSignalList& falseMeasureSignals() { return falseMeasureSignals_; }
  std::string& lastDownloadedOfflinePath() { return lastDownloadedOfflinePath_; }
  std::atomic<uint64_t>& liveDownloadMaxBlockId() { return liveDownloadMaxBlockId_; }
  std::atomic<uint64_t>& liveDownloadMaxBlockEndTime() { return liveDownloadMaxBlockEndTime_; }
  std::atomic<bool>& complexFilterFDA() { return complexFilterFDA_; }

 private:
  friend class Lock;
  bool acquire(Lock::Mode mode);
  void release();
  // The folders the listener container answers the members with.
  void updateListenerContext();
  // The working folder's name for a base folder.
  std::string workingFolderBelow(const std::string& base) const;
  // Removes the working folders below base that processes which ended left behind (their owner
  // is gone and no live owner locks them).
  void clearFoldersOfEndedProcesses(const std::string& base);

  Mutex clientMutex_;

  int32_t instanceNumber_ = 0;
  std::string instanceName_;
  mutable StdMutex logIdentityMutex_;
  LogInstance logIdentity_;

  mutable StdMutex deviceMutex_;  // guards the pointer only, never held across a call
  std::shared_ptr<Device> device_;
  Mutex memberListMutex_;
  std::atomic<int32_t> initState_{0};

  mutable StdMutex errorMutex_;
  int32_t errorCode_ = 0;
  std::string errorDetail_;
  std::string messageBuffer_;

  KRNXClientListenerContainer listeners_;
  ClientPropertiesWrapper settings_;
  mutable StdMutex folderMutex_;
  std::string workingFolder_;
  // Why there is no working folder (the temporary folder's problem), empty when there is one.
  std::string workingFolderProblem_;
  DirectoryLockSet folderLocks_;
  std::string deviceImagePath_;

  ccp_xcp::XCPEventChannelList xcpEventChannels_;
  FalseMeasureSignalList falseMeasureSignals_;
  std::string lastDownloadedOfflinePath_;
  std::atomic<uint64_t> liveDownloadMaxBlockId_{0};
  std::atomic<uint64_t> liveDownloadMaxBlockEndTime_{0};
  std::atomic<bool> complexFilterFDA_{false};
};
