// The client's small operations beside the conversion: the conversion error list, deleting
// spans and sections on the loggers, questions about split offline zips, the logger's script
// package and its run log, the allocation-table dump and the offline initialisation for
// configuration work.

#include <cerrno>

#include "client/ClientConversionSide.h"
#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"

namespace ClientConversionSideOperations {

constexpr int32_t kInvalidParameterCode = 59;
constexpr const char* kLogNotConnected = "GLQLO_NOT_CONNECTED";
constexpr const char* kLogFailed = "GLQLO_FAILED";

// A deletion of `count` items on the loggers, under the client lock: 1 when the loggers did it,
// else 0 with the error recorded.
template <class Item, class Delete>
int32_t deleteOnLoggers(ClientSession& session, uint16_t count, const Item* items, const char* noItems,
                        Delete deleteItems) {
  const ClientSession::Lock lock(session);
  if (!lock) return 0;
  DeviceInterface* device = session.requireDeviceInterface();
  if (device == nullptr) return 0;
  if (count > 0 && items == nullptr) {
    session.setLastError(kInvalidParameterCode, noItems);
    return 0;
  }
  session.listeners().resetMemberProgress();
  if (deleteItems(*device)) return 1;
  session.takeLastErrorFromDevice(*device);
  return 0;
}

}  // namespace ClientConversionSideOperations

// ---- the conversion error list ---------------------------------------------------------------

void ConversionErrorList::add(int32_t code, std::string detail) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entries_.emplace_back(code, std::move(detail));
}

void ConversionErrorList::clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

size_t ConversionErrorList::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

bool ConversionErrorList::at(int64_t index, int32_t& code, std::string& detail) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || static_cast<uint64_t>(index) >= entries_.size()) return false;
  code = entries_[static_cast<size_t>(index)].first;
  detail = entries_[static_cast<size_t>(index)].second;
  return true;
}

uint32_t KRNXClient::getNumConversionErrors() {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  return static_cast<uint32_t>(conversionErrors_.size());
}

ErrorInfo KRNXClient::getConversionError(int32_t index) {
  using namespace ClientConversionSideOperations;
  const ClientSession::Lock lock(session_);
  if (!lock) return ErrorInfo{kInvalidParameterCode, ""};
  conversionErrorText_.clear();
  int32_t code = 0;
  std::string detail;
  if (!conversionErrors_.at(index, code, detail)) return ErrorInfo{kInvalidParameterCode, conversionErrorText_.c_str()};
  // One line: the code's text, then ": " and the detail when there is one.
  conversionErrorText_ = ClientErrorTexts::getClientMessageText(code, detail);
  const size_t lineFeed = conversionErrorText_.find('\n');
  if (lineFeed != std::string::npos) conversionErrorText_.replace(lineFeed, 1, ": ");
  return ErrorInfo{code, conversionErrorText_.c_str()};
}

// ---- deleting on the loggers -----------------------------------------------------------------

int32_t KRNXClient::deleteData(uint16_t count, const DataSpan* spans) {
  return ClientConversionSideOperations::deleteOnLoggers(session_, count, spans, "No spans given",
                                                         [&](DeviceInterface& device) {
                                                           return device.deleteData(count, spans);
                                                         });
}

int32_t KRNXClient::deleteSectionsByStartUpIds(uint16_t count, const uint64_t* startUpIds) {
  return ClientConversionSideOperations::deleteOnLoggers(session_, count, startUpIds, "No start-up ids given",
                                                         [&](DeviceInterface& device) {
                                                           return device.deleteSectionsByStartUpIds(count, startUpIds);
                                                         });
}

// ---- split offline zips ----------------------------------------------------------------------

int32_t KRNXClient::isSplittedOfflineZip() {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  DeviceInterface* device = session_.deviceInterface();
  IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
  return image != nullptr && image->getConsideredZipPaths().size() >= 2 ? 1 : 0;
}

const char* KRNXClient::getConsideredZipPaths() {
  const ClientSession::Lock lock(session_);
  if (!lock) return "";
  consideredZipPaths_.clear();
  DeviceInterface* device = session_.deviceInterface();
  if (IImage* image = device != nullptr ? device->getDeviceImage() : nullptr) {
    for (const std::string& path : image->getConsideredZipPaths()) consideredZipPaths_ += path + "\n";
  }
  return consideredZipPaths_.c_str();
}

// ---- the logger's script package -------------------------------------------------------------

int32_t KRNXClient::startStopQRZPackage(int32_t start) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  if (!session_.checkConnection()) return 0;
  QLXMember* first = session_.members()->first();
  if (first->startStopQRZPackage(start != 0)) return 1;
  session_.takeLastErrorFromMember(*first);
  return 0;
}

const char* KRNXClient::getLastQRZLogOutput() {
  using namespace ClientConversionSideOperations;
  const ClientSession::Lock lock(session_);
  // The text handed out before stays as it was.
  if (!lock) return "";
  if (!session_.checkConnection()) {
    qrzLogOutput_ = kLogNotConnected;
    return qrzLogOutput_.c_str();
  }
  qrzLogOutput_.clear();
  QLXMember* first = session_.members()->first();
  if (first->getQRZRunLog()) {
    qrzLogOutput_ = first->getQRZCompileOutput();
  } else {
    session_.takeLastErrorFromMember(*first);
    qrzLogOutput_ = kLogFailed;
  }
  return qrzLogOutput_.c_str();
}

// ---- without the client lock -----------------------------------------------------------------

int32_t KRNXClient::getFATFromVeded(const char* folder) {
  const std::shared_ptr<ClientSession::Device> snapshot = session_.device();
  if (!snapshot || !snapshot->device) {
    session_.setLastError(ClientSession::kErrorInvalidCall, "No logger given");
    return 0;
  }
  if (snapshot->device->getFAT(folder != nullptr ? folder : "")) return 1;
  session_.takeLastErrorFromDevice(*snapshot->device);
  return 0;
}

void KRNXClient::setNextOfflineInitializationForConfig() {
  const std::shared_ptr<ClientSession::Device> snapshot = session_.device();
  if (snapshot && snapshot->device) snapshot->device->setNextOfflineInitializationForConfig();
}

int32_t KRNXClient::unlockInterfaceMutex() {
  // Every operation gives the client lock back when it ends, also on failure, so no caller
  // ever holds it between calls: releasing it here would release it under a running operation
  // of another thread (or the one whose listener calls). The answer is that of a checked
  // mutex unlocked by a thread that does not hold it.
  session_.logWarning("KRNXClient::unlockInterfaceMutex", "The client lock is not held by the caller: not released");
  return EPERM;
}
