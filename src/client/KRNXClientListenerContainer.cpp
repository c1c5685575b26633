#include "client/KRNXClientListenerContainer.h"

#include <utility>

#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "client/base/ClientMode.h"
#include "common/LibraryVersion.h"
#include "device/QLXMember.h"

// ---- registry ----------------------------------------------------------------------------------

template <class Listener>
KRNXClientListenerContainer::Registry<Listener>::Registry() : current_(new List) {}

template <class Listener>
KRNXClientListenerContainer::Registry<Listener>::~Registry() {
  // A delivery that another thread is ending may still read the list: freed after it.
  const List* list = current_.load(std::memory_order_seq_cst);
  ListenerDeliveries::retire([list] {
    for (Slot* slot : list->slots) delete slot;
    delete list;
  });
}

template <class Listener>
void KRNXClientListenerContainer::Registry<Listener>::add(Listener* listener) {
  if (listener == nullptr) return;
  const std::lock_guard<std::mutex> lock(writing_);
  const List* old = current_.load(std::memory_order_seq_cst);
  auto* list = new List{old->slots};
  list->slots.push_back(new Slot{listener});
  current_.store(list, std::memory_order_seq_cst);
  ListenerDeliveries::retire([old] { delete old; });
}

template <class Listener>
bool KRNXClientListenerContainer::Registry<Listener>::remove(Listener* listener) {
  {
    const std::lock_guard<std::mutex> lock(writing_);
    const List* old = current_.load(std::memory_order_seq_cst);
    Slot* removed = nullptr;
    auto* list = new List;
    list->slots.reserve(old->slots.size());
    for (Slot* slot : old->slots) {
      if (removed == nullptr && slot->listener.load(std::memory_order_relaxed) == listener) {
        removed = slot;
      } else {
        list->slots.push_back(slot);
      }
    }
    if (removed == nullptr) {
      delete list;
      return false;
    }
    removed->listener.store(nullptr, std::memory_order_seq_cst);
    current_.store(list, std::memory_order_seq_cst);
    ListenerDeliveries::retire([old, removed] {
      delete old;
      delete removed;
    });
  }
  // Calls of the removed listener that other threads began before it was taken out end before
  // its owner hears that it is gone.
  ListenerDeliveries::synchronize();
  return true;
}

// ---- construction and registration -------------------------------------------------------------

KRNXClientListenerContainer::KRNXClientListenerContainer() { context_.clientVersion = libraryVersion(); }

KRNXClientListenerContainer::~KRNXClientListenerContainer() = default;

void KRNXClientListenerContainer::addListener(IKRNXClientListener* listener) { listeners_.add(listener); }

bool KRNXClientListenerContainer::removeListener(IKRNXClientListener* listener) { return listeners_.remove(listener); }

void KRNXClientListenerContainer::addPrivateListener(IKRNXClientPrivateListener* listener) {
  privateListeners_.add(listener);
}

bool KRNXClientListenerContainer::removePrivateListener(IKRNXClientPrivateListener* listener) {
  return privateListeners_.remove(listener);
}

// ---- part progress -----------------------------------------------------------------------------

void KRNXClientListenerContainer::beginPartProgress(const std::vector<uint64_t>& weights) {
  const std::lock_guard<std::mutex> lock(state_);
  if (partProgress_) return;
  partProgress_ = std::make_unique<PartProgress>(weights);
  partProgressActive_.store(true, std::memory_order_release);
}

void KRNXClientListenerContainer::nextPartProgress() {
  const std::lock_guard<std::mutex> lock(state_);
  if (partProgress_) partProgress_->next();
}

void KRNXClientListenerContainer::endPartProgress() {
  const std::lock_guard<std::mutex> lock(state_);
  partProgress_.reset();
  partProgressActive_.store(false, std::memory_order_release);
}

void KRNXClientListenerContainer::resetFileExistsAnswer() { fileExistsAnswer_.store(-1); }

int KRNXClientListenerContainer::onConversionProgress(int percent) {
  const int scaled = rescale(percent);
  {
    const std::lock_guard<std::mutex> lock(state_);
    if (scaled <= lastConversionPercent_) return 1;
    lastConversionPercent_ = scaled;
  }
  return walkListeners([scaled](IKRNXClientListener& l) { return l.onProgressText(scaled, "") != 0; }) ? 1 : 0;
}

void KRNXClientListenerContainer::resetProgressMemory() {
  const std::lock_guard<std::mutex> lock(state_);
  lastConversionPercent_ = -1;
}

int KRNXClientListenerContainer::rescale(int percent) {
  if (!partProgressActive_.load(std::memory_order_acquire)) return percent;
  const std::lock_guard<std::mutex> lock(state_);
  return partProgress_ ? partProgress_->rescale(percent) : percent;
}

// ---- member progress ---------------------------------------------------------------------------

void KRNXClientListenerContainer::initMemberProgress(const std::vector<int>& mainboardNumbers) {
  const std::lock_guard<std::mutex> lock(state_);
  memberProgress_.clear();
  for (const int number : mainboardNumbers) memberProgress_[static_cast<uint32_t>(number)] = progress_t();
}

void KRNXClientListenerContainer::resetMemberProgress() {
  const std::lock_guard<std::mutex> lock(state_);
  for (auto& entry : memberProgress_) entry.second = progress_t();
}

void KRNXClientListenerContainer::setMemberProgressActive(int mainboardNumber, int active) {
  const std::lock_guard<std::mutex> lock(state_);
  memberProgress_[static_cast<uint32_t>(mainboardNumber)].active = active != 0;
}

std::map<uint32_t, KRNXClientListenerContainer::progress_t> KRNXClientListenerContainer::memberProgress() const {
  const std::lock_guard<std::mutex> lock(state_);
  return memberProgress_;
}

int KRNXClientListenerContainer::reportDeleteProgress(int percent, int mainboardNumber) {
  int mean = percent;
  {
    const std::lock_guard<std::mutex> lock(state_);
    memberProgress_[static_cast<uint32_t>(mainboardNumber)].percent = percent;
    int64_t sum = 0;
    int64_t count = 0;
    for (const auto& entry : memberProgress_) {
      if (!entry.second.active) continue;
      sum += entry.second.percent;
      ++count;
    }
    // With no member taking part there is no mean; the report itself is the best answer.
    if (count != 0) mean = static_cast<int>(sum / count);
  }
  return walkListeners([mean](IKRNXClientListener& l) { return l.onDeleteProgress(mean) != 0; }) ? 1 : 0;
}

void KRNXClientListenerContainer::setClientContext(ClientContext context) {
  const std::lock_guard<std::mutex> lock(contextMutex_);
  context_ = std::move(context);
}

// ---- IKRNXClientListener -----------------------------------------------------------------------

void KRNXClientListenerContainer::onLoggerDetected(const OnlineLoggerInfo* info) {
  walkListeners([info](IKRNXClientListener& l) {
    l.onLoggerDetected(info);
    return true;
  });
}

void KRNXClientListenerContainer::onLoggerLost(const OnlineLoggerInfo* info) {
  walkListeners([info](IKRNXClientListener& l) {
    l.onLoggerLost(info);
    return true;
  });
}

void KRNXClientListenerContainer::onLoggerChanged(const OnlineLoggerInfo* info) {
  walkListeners([info](IKRNXClientListener& l) {
    l.onLoggerChanged(info);
    return true;
  });
}

int KRNXClientListenerContainer::onDownloadProgress(int percent, uint64_t bytesDone, uint64_t bytesTotal) {
  const int scaled = rescale(percent);
  return walkListeners([=](IKRNXClientListener& l) {
    return l.onDownloadProgress(scaled, bytesDone, bytesTotal) != 0 && l.onProgress(scaled) != 0;
  })
             ? 1
             : 0;
}

int KRNXClientListenerContainer::onProgress(int percent) {
  const int scaled = rescale(percent);
  return walkListeners([scaled](IKRNXClientListener& l) { return l.onProgress(scaled) != 0; }) ? 1 : 0;
}

int KRNXClientListenerContainer::onProgressText(int percent, const char* text) {
  const int scaled = rescale(percent);
  return walkListeners([scaled, text](IKRNXClientListener& l) { return l.onProgressText(scaled, text) != 0; }) ? 1 : 0;
}

int KRNXClientListenerContainer::onDeleteProgress(int percent) { return reportDeleteProgress(percent, 0); }

void KRNXClientListenerContainer::onStatusText(const char* text) {
  walkListeners([text](IKRNXClientListener& l) {
    l.onStatusText(text);
    return true;
  });
}

int KRNXClientListenerContainer::onApprovalRequest(void* subject, int kind) {
  return walkListeners([=](IKRNXClientListener& l) { return l.onApprovalRequest(subject, kind) != 0; }) ? 1 : 0;
}

void KRNXClientListenerContainer::onMessage(int level, const char* text) {
  walkListeners([=](IKRNXClientListener& l) {
    l.onMessage(level, text);
    return true;
  });
}

int KRNXClientListenerContainer::onPathTooLong(char* buffer, int capacity) {
  return walkListeners([=](IKRNXClientListener& l) { return l.onPathTooLong(buffer, capacity) != 1; }) ? 0 : 1;
}

int KRNXClientListenerContainer::onFileExists(const char* path) {
  const int remembered = fileExistsAnswer_.load();
  if (remembered == 2 || remembered == -2) return remembered;
  int answer = -1;
  bool fromPart = false;
  {
    const std::lock_guard<std::mutex> lock(state_);
    if (partProgress_ && (partProgress_->fileExistsAnswer == 2 || partProgress_->fileExistsAnswer == -2)) {
      answer = partProgress_->fileExistsAnswer;
      fromPart = true;
    }
  }
  if (!fromPart) {
    walkListeners([&answer, path](IKRNXClientListener& l) {
      answer = l.onFileExists(path);
      return answer == -1;
    });
    const std::lock_guard<std::mutex> lock(state_);
    if (partProgress_) partProgress_->fileExistsAnswer = answer;
  }
  fileExistsAnswer_.store(answer);
  return answer;
}

const char* KRNXClientListenerContainer::onCredentialsRequest(int mainboardNumber) {
  const char* answer = nullptr;
  walkListeners([&answer, mainboardNumber](IKRNXClientListener& l) {
    answer = l.onCredentialsRequest(mainboardNumber);
    return answer == nullptr;
  });
  return answer;
}

void KRNXClientListenerContainer::onInvalidPwConfigFound(int mainboardNumber) {
  walkListeners([mainboardNumber](IKRNXClientListener& l) {
    l.onInvalidPwConfigFound(mainboardNumber);
    return true;
  });
}

void KRNXClientListenerContainer::onLoginFailed() {
  walkListeners([](IKRNXClientListener& l) {
    l.onLoginFailed();
    return true;
  });
}

void KRNXClientListenerContainer::onCredentialsMissing() {
  walkListeners([](IKRNXClientListener& l) {
    l.onCredentialsMissing();
    return true;
  });
}

void KRNXClientListenerContainer::onUserRightMissing() {
  walkListeners([](IKRNXClientListener& l) {
    l.onUserRightMissing();
    return true;
  });
}

int KRNXClientListenerContainer::onLowDiskSpace(uint64_t freeBytes, uint64_t requiredBytes, const char* path,
                                                const char* text) {
  return walkListeners(
             [=](IKRNXClientListener& l) { return l.onLowDiskSpace(freeBytes, requiredBytes, path, text) != 0; })
             ? 1
             : 0;
}

void KRNXClientListenerContainer::onFirmwareUpdateProgress(int percent, int step, int subStep, const char* text) {
  walkListeners([=](IKRNXClientListener& l) {
    l.onFirmwareUpdateProgress(percent, step, subStep, text);
    return true;
  });
}

void KRNXClientListenerContainer::onFirmwareUpdateError(int code) {
  walkListeners([code](IKRNXClientListener& l) {
    l.onFirmwareUpdateError(code);
    return true;
  });
}

int KRNXClientListenerContainer::onBugReportProgress(int percent, const char* text) {
  return walkListeners([=](IKRNXClientListener& l) { return l.onBugReportProgress(percent, text) != 0; }) ? 1 : 0;
}

void KRNXClientListenerContainer::onDownloadSize(uint64_t bytes) {
  walkListeners([bytes](IKRNXClientListener& l) {
    l.onDownloadSize(bytes);
    return true;
  });
}

void KRNXClientListenerContainer::onConversionSize(uint64_t amount) {
  nextPartProgress();
  walkListeners([amount](IKRNXClientListener& l) {
    l.onConversionSize(amount);
    return true;
  });
}

const char* KRNXClientListenerContainer::onPasswordRequest(int kind) {
  const char* answer = nullptr;
  walkListeners([&answer, kind](IKRNXClientListener& l) {
    answer = l.onPasswordRequest(kind);
    return answer == nullptr;
  });
  return answer;
}

bool KRNXClientListenerContainer::onLiveDownloadStopQuery() {
  return !walkListeners([](IKRNXClientListener& l) { return !l.onLiveDownloadStopQuery(); });
}

// ---- IKRNXClientPrivateListener ----------------------------------------------------------------

void KRNXClientListenerContainer::onPrivateNotice(void* subject) {
  walkPrivateListeners([subject](IKRNXClientPrivateListener& l) {
    l.onPrivateNotice(subject);
    return true;
  });
}

void KRNXClientListenerContainer::onFirmwareUpdateReconnected(bool reconnected) {
  walkPrivateListeners([reconnected](IKRNXClientPrivateListener& l) {
    l.onFirmwareUpdateReconnected(reconnected);
    return true;
  });
}

void KRNXClientListenerContainer::onMemberFirmwareUpdateProgress(int percent, int step, int subStep, const char* text,
                                                                 int mainboardNumber) {
  walkPrivateListeners([=](IKRNXClientPrivateListener& l) {
    l.onMemberFirmwareUpdateProgress(percent, step, subStep, text, mainboardNumber);
    return true;
  });
}

void KRNXClientListenerContainer::onMemberFirmwareUpdateError(int code, int mainboardNumber) {
  walkPrivateListeners([=](IKRNXClientPrivateListener& l) {
    l.onMemberFirmwareUpdateError(code, mainboardNumber);
    return true;
  });
}

int KRNXClientListenerContainer::onMemberBugReportProgress(int percent, const char* text, int mainboardNumber) {
  return walkPrivateListeners([=](IKRNXClientPrivateListener& l) {
    return l.onMemberBugReportProgress(percent, text, mainboardNumber) != 0;
  })
             ? 1
             : 0;
}

void KRNXClientListenerContainer::onMemberFirmwareUpdateReconnected(bool reconnected, int mainboardNumber) {
  walkPrivateListeners([=](IKRNXClientPrivateListener& l) {
    l.onMemberFirmwareUpdateReconnected(reconnected, mainboardNumber);
    return true;
  });
}

void KRNXClientListenerContainer::onXcpDeviceAnalysisProgress(int percent, const char* text) {
  walkPrivateListeners([=](IKRNXClientPrivateListener& l) {
    l.onXcpDeviceAnalysisProgress(percent, text);
    return true;
  });
}

void KRNXClientListenerContainer::onPrivateText(void* subject) {
  walkPrivateListeners([subject](IKRNXClientPrivateListener& l) {
    l.onPrivateText(subject);
    return true;
  });
}

void KRNXClientListenerContainer::onOutputRenamed(const char* oldPath, const char* newPath) {
  walkPrivateListeners([=](IKRNXClientPrivateListener& l) {
    l.onOutputRenamed(oldPath, newPath);
    return true;
  });
}

void KRNXClientListenerContainer::onLastRecord(const uint8_t* bytes, int length) {
  walkPrivateListeners([=](IKRNXClientPrivateListener& l) {
    l.onLastRecord(bytes, length);
    return true;
  });
}

void* KRNXClientListenerContainer::onPrivateRequest(void* subject, void* argument) {
  void* answer = nullptr;
  walkPrivateListeners([&answer, subject, argument](IKRNXClientPrivateListener& l) {
    answer = l.onPrivateRequest(subject, argument);
    return answer == nullptr;
  });
  return answer;
}

void KRNXClientListenerContainer::onPrivateSignal(void* subject) {
  walkPrivateListeners([subject](IKRNXClientPrivateListener& l) {
    l.onPrivateSignal(subject);
    return true;
  });
}

// ---- IMemberEvents -----------------------------------------------------------------------------

void KRNXClientListenerContainer::onUpdateReconnected(bool ok, std::optional<uint32_t> member) {
  if (member) {
    onMemberFirmwareUpdateReconnected(ok, static_cast<int>(*member));
  } else {
    onFirmwareUpdateReconnected(ok);
  }
}

bool KRNXClientListenerContainer::onMemberProgress(int32_t percent, uint32_t mainboardNumber) {
  return reportDeleteProgress(percent, static_cast<int>(mainboardNumber)) != 0;
}

void KRNXClientListenerContainer::setProgressParticipation(uint32_t mainboardNumber, bool participates) {
  setMemberProgressActive(static_cast<int>(mainboardNumber), participates ? 1 : 0);
}

void KRNXClientListenerContainer::onXCPDeviceAnalysisProgress(int32_t percent, const std::string& text) {
  onXcpDeviceAnalysisProgress(percent, text.c_str());
}

void KRNXClientListenerContainer::onUserMessage(uint32_t kind, const std::string& text) {
  onMessage(static_cast<int>(kind), text.c_str());
}

std::optional<std::string> KRNXClientListenerContainer::getLoginData(uint32_t mainboardNumber) {
  const char* answer = onCredentialsRequest(static_cast<int>(mainboardNumber));
  if (answer == nullptr) return std::nullopt;
  return std::string(answer);
}

void KRNXClientListenerContainer::onLoginCanceled() { onCredentialsMissing(); }

void KRNXClientListenerContainer::onPermissionDenied() { onUserRightMissing(); }

void KRNXClientListenerContainer::onInvalidPwConfigFound(uint32_t mainboardNumber) {
  onInvalidPwConfigFound(static_cast<int>(mainboardNumber));
}

void KRNXClientListenerContainer::onFirmwareUpdateProgress(int32_t percent, int32_t step, int32_t subStep,
                                                           const std::string& errorText,
                                                           std::optional<uint32_t> member) {
  if (member) {
    onMemberFirmwareUpdateProgress(percent, step, subStep, errorText.c_str(), static_cast<int>(*member));
  } else {
    onFirmwareUpdateProgress(percent, step, subStep, errorText.c_str());
  }
}

void KRNXClientListenerContainer::onFirmwareUpdateError(int32_t code, std::optional<uint32_t> member) {
  if (member) {
    onMemberFirmwareUpdateError(code, static_cast<int>(*member));
  } else {
    onFirmwareUpdateError(code);
  }
}

bool KRNXClientListenerContainer::onBugReportProgress(int32_t percent, const std::string& text,
                                                      std::optional<uint32_t> member) {
  if (member) return onMemberBugReportProgress(percent, text.c_str(), static_cast<int>(*member)) != 0;
  return onBugReportProgress(percent, text.c_str()) != 0;
}

std::string KRNXClientListenerContainer::localizedText(int32_t number) { return ClientErrorTexts::clientText(number); }

// The library-wide language (0 German, 1 English), which the host sets.
int32_t KRNXClientListenerContainer::languageId() { return ClientLanguage::getLanguageID(); }

std::string KRNXClientListenerContainer::temporaryFolder() {
  const std::lock_guard<std::mutex> lock(contextMutex_);
  return context_.temporaryFolder;
}

std::string KRNXClientListenerContainer::clientLogFolder() {
  const std::lock_guard<std::mutex> lock(contextMutex_);
  return context_.logFolder;
}

std::string KRNXClientListenerContainer::clientConfigFolder() {
  const std::lock_guard<std::mutex> lock(contextMutex_);
  return context_.configFolder;
}

std::string KRNXClientListenerContainer::clientCrashLogFolder() {
  const std::lock_guard<std::mutex> lock(contextMutex_);
  return context_.crashLogFolder;
}

std::string KRNXClientListenerContainer::clientVersion() {
  const std::lock_guard<std::mutex> lock(contextMutex_);
  return context_.clientVersion;
}

// The host's mode is the process's, not one client's.
bool KRNXClientListenerContainer::javaClientMode() { return ClientMode::isJavaClientMode(); }

// ---- recovery ----------------------------------------------------------------------------------

void KRNXClientListenerContainer::RecoveryForwarder::onStatusText(const std::string& text) {
  owner_.onStatusText(text.c_str());
}

bool KRNXClientListenerContainer::RecoveryForwarder::onProgress(const std::string& text, int percentage) {
  return owner_.onProgressText(percentage, text.c_str()) != 0;
}
