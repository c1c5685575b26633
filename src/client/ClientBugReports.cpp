// The client's bug reports of every logger, the deletion of all recorded data and the list of
// the last download's errors.
#include <exception>
#include <vector>

#include "client/KRNXClient.h"
#include "clientops/BugReportDownload.h"
#include "device/DeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"

namespace ClientBugReports {

constexpr int32_t kErrorInvalidParameter = 59;
// Set by both catch blocks below, together with the exception's text, so that exceptions derived
// from std::exception end as a last error and a result of 0.
constexpr int32_t kErrorException = 51;

}  // namespace ClientBugReports

// The checks run in a fixed order under the client lock: working folder space, target path, then
// loggers. The first that fails ends the call with 0, so a call with several faults reports only
// the first.
int32_t KRNXClient::downloadBugReport(const char* targetPath, int32_t kind, uint64_t value1, uint64_t value2) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  session_.logInfo("KRNXClient::downloadBugReport", "");
  if (!session_.checkWorkingFolderSpace()) return 0;
  if (targetPath == nullptr || *targetPath == '\0') {
    session_.setLastError(ClientBugReports::kErrorInvalidParameter, "No target path given");
    return 0;
  }
  QLXMemberList* list = session_.members();
  if (list == nullptr || list->empty()) {
    session_.setLastError(ClientSession::kErrorInvalidCall, "No logger given");
    return 0;
  }
  try {
    // These are borrowed pointers; the list keeps ownership of the loggers and must not change
    // until run has returned.
    std::vector<QLXMember*> members;
    for (const auto& member : *list) members.push_back(member.get());
    const BugReportDownload::Outcome outcome =
        BugReportDownload::run(members, targetPath, kind, value1, value2, downloadErrors_);
    // The last error is set apart from the result, so the result alone does not tell whether an
    // error was recorded.
    if (outcome.lastError) session_.setLastError(outcome.lastError->code, outcome.lastError->text);
    return outcome.result;
  } catch (const std::exception& e) {
    session_.logError("KRNXClient::downloadBugReport", e.what());
    session_.setLastError(ClientBugReports::kErrorException, std::string("exception occurred! - ") + e.what());
    return 0;
  }
}

int32_t KRNXClient::deleteAllData() {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  DeviceInterface* device = session_.requireDeviceInterface();
  if (device == nullptr) return 0;
  try {
    return device->deleteAllData() ? 1 : 0;
  } catch (const std::exception& e) {
    session_.logError("KRNXClient::deleteAllData", e.what());
    session_.setLastError(ClientBugReports::kErrorException, std::string("exception occurred! - ") + e.what());
    return 0;
  }
}

uint32_t KRNXClient::getNumDownloadErrors() {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  return static_cast<uint32_t>(downloadErrors_.size());
}

DownloadError KRNXClient::getDownloadError(int32_t index) {
  const ClientSession::Lock lock(session_);
  if (!lock) return DownloadError{0, nullptr};
  const std::optional<DownloadErrorList::Entry> entry = downloadErrors_.describe(index);
  if (!entry) return DownloadError{0, nullptr};
  // The text is copied into a member because the returned struct carries only a pointer, and entry
  // ends with this call. The next successful call replaces the text, so hosts must copy it before
  // then.
  downloadErrorText_ = entry->second;
  return DownloadError{entry->first, downloadErrorText_.c_str()};
}

void KRNXClient::setUseExternalStorage(int32_t flag) {
  // Works without the client lock. The shared_ptr keeps the device holder alive during the call
  // even if the session changes devices. With no device the flag is dropped, not remembered for
  // later.
  const std::shared_ptr<ClientSession::Device> snapshot = session_.device();
  if (snapshot != nullptr && snapshot->device != nullptr) snapshot->device->setCopyRdbFlag(flag != 0);
}
