#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/IKRNXClientListener.h"
#include "client/IKRNXClientPrivateListener.h"
#include "client/ListenerDeliveries.h"
#include "client/PartProgress.h"
#include "common/IDiskSpaceCheckListener.h"
#include "common/StdMutex.h"
#include "device/IMemberEvents.h"
#include "tracefiles/BlockRecoveryListener.h"

// The one listener of a client that the rest of the library raises its events on. It hands
// every event to each registered listener in turn, in order of registration (a listener
// registered twice is called twice), and folds their answers into one:
//   - continue answers: the first 0 ends the walk and cancels; otherwise 1 (also with no
//     listener); onDownloadProgress calls each listener's onProgress after its own answer
//     went on;
//   - answer texts (credentials, passwords, private requests): the first non-null wins;
//   - onPathTooLong: the first 1 wins, else 0; onLiveDownloadStopQuery: the first true wins;
//   - onFileExists: the first answer other than -1; 2 and -2 are remembered for every later
//     question until resetFileExistsAnswer (and while a part progress lives, by it as well).
// Progress percentages are rescaled while a multi-part operation runs (beginPartProgress), and
// deletion progress becomes the mean of the members that take part.
//
// Listeners are called outside every lock, on the thread that raises the event. A listener may
// call back into the client or this container, raise further events, and add or remove
// listeners, itself included. Registration during a delivery takes effect at these points:
//   - an added listener receives the events raised after addListener returned, not the one
//     being delivered;
//   - a removed listener receives no call that starts after removeListener returned, also not
//     later in a delivery that is running.
// removeListener also waits until the deliveries that other threads had begun before it (of any
// container) have ended, so that its caller may destroy the listener once it returns; it must
// therefore be called holding no lock that a listener may need (the client's own mutex
// included). Inside a listener call it cannot wait (that delivery would wait for itself): a
// listener removed from inside a call may still be finishing a call on another thread.
//
// It is also what the members and the device interface below the client see (IMemberEvents):
// it turns their events into the listener events above, answers their text and folder
// questions from the client's texts and the settings the client gives it, and serves the
// free-space check and the trace-block recovery as their listener.
class KRNXClientListenerContainer final : public IKRNXClientListener,
                                          public IKRNXClientPrivateListener,
                                          public IMemberEvents,
                                          public IDiskSpaceCheckListener {
 public:
  // One member's share of the deletion progress.
  struct progress_t {
    bool active = true;
    int64_t percent = 0;
  };

  // What the members ask of the client beyond its listeners; set by the client.
  struct ClientContext {
    std::string temporaryFolder;  // ending in "/"
    std::string logFolder;        // the three folders a bug report collects, each ending in "/"
    std::string configFolder;
    std::string crashLogFolder;
    std::string clientVersion;
  };

  KRNXClientListenerContainer();
  // Never calls, deletes or notifies the registered listeners.
  ~KRNXClientListenerContainer() override;
  KRNXClientListenerContainer(const KRNXClientListenerContainer&) = delete;
  KRNXClientListenerContainer& operator=(const KRNXClientListenerContainer&) = delete;

  // ---- registration (see the class comment for when it takes effect) ----------------------
  // A null listener is ignored.
  void addListener(IKRNXClientListener* listener);
  // Removes the first registration of the listener; false when it had none. Waits as the class
  // comment says: call it holding no lock a listener may need.
  bool removeListener(IKRNXClientListener* listener);
  void addPrivateListener(IKRNXClientPrivateListener* listener);
  bool removePrivateListener(IKRNXClientPrivateListener* listener);

  // ---- multi-part progress -----------------------------------------------------------------
  // Starts one from the part weights unless one runs already.
  void beginPartProgress(const std::vector<uint64_t>& weights);
  void nextPartProgress();
  void endPartProgress();
  void resetFileExistsAnswer();

  // ---- conversion progress -----------------------------------------------------------------
  // A conversion's percentage (rescaled like every progress) reaches the listeners' onProgressText,
  // with an empty text, only when it is above the last one forwarded since resetProgressMemory:
  // a host sees every percentage once, in rising order. A percentage not forwarded answers 1.
  int onConversionProgress(int percent);
  void resetProgressMemory();

  // ---- deletion progress of a cluster's members --------------------------------------------
  // Empties the table and enters each member active at 0 %.
  void initMemberProgress(const std::vector<int>& mainboardNumbers);
  void resetMemberProgress();
  void setMemberProgressActive(int mainboardNumber, int active);
  // Stores the member's percent and raises onDeleteProgress with the integer mean of the active
  // members (the percent itself when none is active).
  int reportDeleteProgress(int percent, int mainboardNumber);
  std::map<uint32_t, progress_t> memberProgress() const;

  void setClientContext(ClientContext context);

  // ---- IKRNXClientListener -----------------------------------------------------------------
  void onLoggerDetected(const OnlineLoggerInfo* info) override;
  void onLoggerLost(const OnlineLoggerInfo* info) override;
  void onLoggerChanged(const OnlineLoggerInfo* info) override;
  int onDownloadProgress(int percent, uint64_t bytesDone, uint64_t bytesTotal) override;
  int onProgress(int percent) override;
  int onProgressText(int percent, const char* text) override;
  // The same as reportDeleteProgress for member 0.
  int onDeleteProgress(int percent) override;
  void onStatusText(const char* text) override;
  int onApprovalRequest(void* subject, int kind) override;
  void onMessage(int level, const char* text) override;
  int onPathTooLong(char* buffer, int capacity) override;
  int onFileExists(const char* path) override;
  const char* onCredentialsRequest(int mainboardNumber) override;
  void onInvalidPwConfigFound(int mainboardNumber) override;
  void onLoginFailed() override;
  void onCredentialsMissing() override;
  void onUserRightMissing() override;
  int onLowDiskSpace(uint64_t freeBytes, uint64_t requiredBytes, const char* path, const char* text) override;
  void onFirmwareUpdateProgress(int percent, int step, int subStep, const char* text) override;
  void onFirmwareUpdateError(int code) override;
  int onBugReportProgress(int percent, const char* text) override;
  void onDownloadSize(uint64_t bytes) override;
  // Starts the next part of a running multi-part progress first.
  void onConversionSize(uint64_t amount) override;
  const char* onPasswordRequest(int kind) override;
  bool onLiveDownloadStopQuery() override;

  // ---- IKRNXClientPrivateListener ----------------------------------------------------------
  void onPrivateNotice(void* subject) override;
  void onFirmwareUpdateReconnected(bool reconnected) override;
  void onMemberFirmwareUpdateProgress(int percent, int step, int subStep, const char* text,
                                      int mainboardNumber) override;
  void onMemberFirmwareUpdateError(int code, int mainboardNumber) override;
  int onMemberBugReportProgress(int percent, const char* text, int mainboardNumber) override;
  void onMemberFirmwareUpdateReconnected(bool reconnected, int mainboardNumber) override;
  void onXcpDeviceAnalysisProgress(int percent, const char* text) override;
  void onPrivateText(void* subject) override;
  void onOutputRenamed(const char* oldPath, const char* newPath) override;
  void onLastRecord(const uint8_t* bytes, int length) override;
  void* onPrivateRequest(void* subject, void* argument) override;
  void onPrivateSignal(void* subject) override;

  // ---- IMemberEvents: a member's events as listener events ---------------------------------
  // Cluster members (with a mainboard number) reach the private listeners' member forms,
  // single loggers the public forms.
  void onUpdateReconnected(bool ok, std::optional<uint32_t> member) override;
  // Deletion progress of one member.
  bool onMemberProgress(int32_t percent, uint32_t mainboardNumber) override;
  void setProgressParticipation(uint32_t mainboardNumber, bool participates) override;
  void onXCPDeviceAnalysisProgress(int32_t percent, const std::string& text) override;
  // onMessage with the kind as its level.
  void onUserMessage(uint32_t kind, const std::string& text) override;
  // onCredentialsRequest, copied at once.
  std::optional<std::string> getLoginData(uint32_t mainboardNumber) override;
  // onCredentialsMissing and onUserRightMissing.
  void onLoginCanceled() override;
  void onPermissionDenied() override;
  void onInvalidPwConfigFound(uint32_t mainboardNumber) override;
  void onFirmwareUpdateProgress(int32_t percent, int32_t step, int32_t subStep, const std::string& errorText,
                                std::optional<uint32_t> member) override;
  void onFirmwareUpdateError(int32_t code, std::optional<uint32_t> member) override;
  bool onBugReportProgress(int32_t percent, const std::string& text, std::optional<uint32_t> member) override;
  IDiskSpaceCheckListener* diskSpaceListener() override { return this; }
  BlockRecoveryListener* recoveryListener() override { return &recovery_; }
  std::string localizedText(int32_t number) override;
  int32_t languageId() override;
  std::string temporaryFolder() override;
  std::string clientLogFolder() override;
  std::string clientConfigFolder() override;
  std::string clientCrashLogFolder() override;
  std::string clientVersion() override;
  bool javaClientMode() override;

 private:
  // The registered listeners of one interface. A published list never changes: registration
  // publishes a new one and retires the old (ListenerDeliveries). Each registration is one
  // slot, shared by every list that holds it; removal empties the slot at once, so that a
  // delivery still walking an older list skips it.
  template <class Listener>
  class Registry {
   public:
    Registry();
    ~Registry();
    void add(Listener* listener);
    bool remove(Listener* listener);
    // Calls visit(listener) in order while it answers true; false when one answered false.
    // The caller holds a ListenerDeliveries::Scope.
    template <class Visit>
    bool walk(Visit&& visit) const {
      const List* list = current_.load(std::memory_order_seq_cst);
      for (Slot* slot : list->slots) {
        Listener* listener = slot->listener.load(std::memory_order_seq_cst);
        if (listener != nullptr && !visit(*listener)) return false;
      }
      return true;
    }

   private:
    struct Slot {
      std::atomic<Listener*> listener;
    };
    struct List {
      std::vector<Slot*> slots;
    };
    StdMutex writing_;  // one registration at a time; never held while listeners run
    std::atomic<const List*> current_;
  };

  // Serves the trace-block recovery: status texts and progress with a text.
  class RecoveryForwarder final : public BlockRecoveryListener {
   public:
    explicit RecoveryForwarder(KRNXClientListenerContainer& owner) : owner_(owner) {}
    void onStatusText(const std::string& text) override;
    bool onProgress(const std::string& text, int percentage) override;

   private:
    KRNXClientListenerContainer& owner_;
  };

  template <class Visit>
  bool walkListeners(Visit&& visit) const {
    const ListenerDeliveries::Scope delivering;
    return listeners_.walk(visit);
  }
  template <class Visit>
  bool walkPrivateListeners(Visit&& visit) const {
    const ListenerDeliveries::Scope delivering;
    return privateListeners_.walk(visit);
  }
  int rescale(int percent);

  Registry<IKRNXClientListener> listeners_;
  Registry<IKRNXClientPrivateListener> privateListeners_;

  // Guards the part progress and the member table; held only to read or change them.
  mutable StdMutex state_;
  std::unique_ptr<PartProgress> partProgress_;
  // Whether a part progress exists, so that progress events look at the lock only then.
  std::atomic<bool> partProgressActive_{false};
  std::map<uint32_t, progress_t> memberProgress_;
  // The last conversion percentage forwarded; guarded by state_.
  int lastConversionPercent_ = -1;

  std::atomic<int> fileExistsAnswer_{-1};

  mutable StdMutex contextMutex_;
  ClientContext context_;

  RecoveryForwarder recovery_{*this};
};
