// Logger state, deletion and device information requests.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "common/CommonFunc.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/RSGetDeviceMbnr.h"
#include "communication/logger/RSGetDeviceSN.h"
#include "communication/logger/RSGetLogReport.h"
#include "communication/logger/RSGetMemFillLevel.h"
#include "communication/logger/RSGetTime.h"
#include "communication/logger/RSRemoveData.h"
#include "communication/logger/RSSingleStringResponse.h"
#include "communication/logger/RSSingleValueResponse.h"
#include "platform/Clock.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPRequestRmData.h"

namespace {

using Q = QDPMessageBase;

// All three deletions send QDPID_RMDATA and so share one registry slot: under separate locks a
// second deletion would take over the first one's state, and the first one's answer would end
// the second. One lock keeps them apart.
constexpr const char* kStateRmDataLock = "deleteData";
// Deletion answers can take a while; progress reports restart this.
constexpr int32_t kStateRmDataTimeoutSeconds = 20;
constexpr uint8_t kStateRmDataAll = 0;
constexpr uint8_t kStateRmDataSpans = 1;
constexpr uint8_t kStateRmDataFilter = 2;
constexpr int kStateCloseTraceFilesTries = 3;
constexpr std::chrono::milliseconds kStateCloseTraceFilesPause{2000};

// Asks for one text behind an N-byte length; the caller's string changes only on success.
template <int32_t ID, unsigned N>
bool stateTextRequest(KRNXLoggerCommunication& comm, const char* name, std::string& out) {
  std::string text;
  auto state = std::make_shared<RequestState::RSSingleStringResponse<ID, N>>(&text);
  const QDPMessageRequest request(static_cast<Q::qdpMsgID_t>(ID));
  if (!comm.runRequest(name, request, KRNXLoggerCommunication::kClientHandler,
                       KRNXLoggerCommunication::kDefaultTimeoutSeconds, state, name)) {
    return false;
  }
  out = text;
  return true;
}

uint32_t stateSizeInGB(uint16_t sizeGiB) {
  // At most 65535 GiB, about 70369 GB: always fits.
  return static_cast<uint32_t>(CommonFunc::convertGiBToGB(sizeGiB));
}

}  // namespace

bool KRNXLoggerCommunication::getVersions(std::string& versions) {
  return stateTextRequest<Q::QDPID_GETVERSIONS, 2>(*this, "getVersions", versions);
}

bool KRNXLoggerCommunication::getRequiredVersions(std::string& requiredVersions) {
  return stateTextRequest<Q::QDPID_GET_REQUIRED_VERSIONS, 2>(*this, "getRequiredVersions", requiredVersions);
}

bool KRNXLoggerCommunication::getQDTVersion(std::string& version) {
  return stateTextRequest<Q::QDPID_GET_QDT_VERSION, 1>(*this, "getQDTVersion", version);
}

bool KRNXLoggerCommunication::getCurrentTimeZone(std::string& timeZone) {
  return stateTextRequest<Q::QDPID_GET_TIMEZONE, 1>(*this, "getCurrentTimeZone", timeZone);
}

bool KRNXLoggerCommunication::getDeviceSN(std::string& serialNumber, std::string& articleNumber) {
  // The state writes on the bus proxy's thread: it gets texts of its own, copied out on success.
  std::string serial;
  std::string article;
  auto state = std::make_shared<RequestState::RSGetDeviceSN>(serial, article);
  const QDPMessageRequest request(Q::QDPID_GET_DEVICE_SN);
  if (!runRequest("getDeviceSN", request, kClientHandler, kDefaultTimeoutSeconds, state, "getDeviceSN")) return false;
  serialNumber = serial;
  articleNumber = article;
  return true;
}

bool KRNXLoggerCommunication::getDeviceMbnr(std::string& mainboardNumber) {
  std::string text;
  auto state = std::make_shared<RequestState::RSGetDeviceMbnr>(text);
  const QDPMessageRequest request(Q::QDPID_GET_DEVICE_MBN);
  if (!runRequest("getDeviceMbnr", request, kClientHandler, kDefaultTimeoutSeconds, state, "getDeviceMbnr")) {
    return false;
  }
  mainboardNumber = text;
  return true;
}

bool KRNXLoggerCommunication::getTime(uint64_t& loggerTime) {
  auto state = std::make_shared<RequestState::RSGetTime>();
  const QDPMessageRequest request(Q::QDPID_GETTIME);
  if (!runRequest("getTime", request, kClientHandler, kDefaultTimeoutSeconds, state, "getTime")) return false;
  loggerTime = state->getTime().value_or(0);
  return true;
}

int32_t KRNXLoggerCommunication::getLoggerStatus() {
  auto state = std::make_shared<RequestState::RSGetLoggerStatus>();
  const QDPMessageRequest request(Q::QDPID_GET_LOGGERSTATUS);
  if (!runRequest("getLoggerStatus", request, kClientHandler, kDefaultTimeoutSeconds, state, "getLoggerStatus")) {
    return -1;
  }
  const std::optional<uint8_t> status = state->getLoggerStatus();
  return status ? static_cast<int32_t>(*status) : -1;
}

bool KRNXLoggerCommunication::getMemFillLevel(MemoryFillLevelInfo& info) {
  auto state = std::make_shared<RequestState::RSGetMemFillLevel>();
  const QDPMessageRequest request(Q::QDPID_GET_MEM_FILL_LEVEL);
  if (!runRequest("getMemFillLevel", request, kClientHandler, kDefaultTimeoutSeconds, state, "getMemFillLevel")) {
    return false;
  }
  const auto levels = state->getFillLevels();
  const auto level = [&levels](memDev_t device) -> std::optional<QDPResponseGetMemFillLevel::fillLevel_t> {
    const auto it = levels.find(device);
    if (it == levels.end()) return std::nullopt;
    return it->second;
  };
  const auto present = [&level](memDev_t device) {
    const auto found = level(device);
    return found && found->sizeGBytes != 0 ? found : std::nullopt;
  };
  MemoryFillLevelInfo result = info;
  if (const auto disk = level(MD_DISK)) {
    result.diskSize = stateSizeInGB(disk->sizeGBytes);
    result.diskFillLevel = disk->level;
    result.diskProtected = disk->protectedPercent;
  }
  // The removable medium is the CF card when there is one, else the USB medium.
  auto medium = present(MD_CF);
  if (!medium) medium = present(MD_USB);
  if (medium) {
    result.mediumSize = stateSizeInGB(medium->sizeGBytes);
    result.mediumFillLevel = medium->level;
    result.mediumProtected = medium->protectedPercent;
  }
  if (const auto lss = present(MD_LSS)) {
    result.lssSize = stateSizeInGB(lss->sizeGBytes);
    result.lssFillLevel = lss->level;
    result.lssProtected = lss->protectedPercent;
  }
  info = result;
  return true;
}

bool KRNXLoggerCommunication::getLogReport(std::string& path, uint8_t mode) {
  // Cleared before queueing for the lock: a stop belongs to the report that is asked for now.
  logReportStopped_ = false;
  auto state = std::make_shared<RequestState::RSGetLogReport>();
  uint8_t sentMode = mode;
  if (mode == 4 || mode == 5) {
    // The full reports run in two halves on our side; the logger's share counts half.
    state->setProgressDivisor(2);
    sentMode = 0;
  }
  state->addListener(this);
  const QDPMessageRequest request(Q::QDPID_GETLOGREPORT, &sentMode, 1);
  if (!runRequest("getLogReport", request, kClientHandler, kDefaultTimeoutSeconds, state, "getLogReport")) {
    if (state->getErrorCode() == ERR_BUSY) {
      setClientError(ClientErrorTexts::CE_REQUEST_FAILED,
                     ClientErrorTexts::clientText(ClientErrorTexts::TEXT_LOGGER_BUSY));
    }
    return false;
  }
  if (!logReportStopped_) path = state->getReport();
  return true;
}

bool KRNXLoggerCommunication::clearFaultMem(uint8_t value) {
  auto state = std::make_shared<RequestState::RequestStateBase<Q::QDPID_CLEAR_FAULTMEM>>();
  const QDPMessageRequest request(Q::QDPID_CLEAR_FAULTMEM, &value, 1);
  return runRequest("clearFaultMem", request, kClientHandler, kDefaultTimeoutSeconds, state, "clearFaultMem");
}

bool KRNXLoggerCommunication::flashLEDs() {
  static constexpr uint8_t kPayload[] = {0x01, 0x02};
  auto state = std::make_shared<RequestState::RequestStateBase<Q::QDPID_SET_DEVICE_LED>>();
  const QDPMessageRequest request(Q::QDPID_SET_DEVICE_LED, kPayload, sizeof(kPayload));
  return runRequest("flashLEDs", request, kClientHandler, kDefaultTimeoutSeconds, state, "flashLEDs");
}

bool KRNXLoggerCommunication::closeTraceFiles() {
  static constexpr char kMethod[] = "KRNXLoggerCommunication::closeTraceFiles";
  const QDPMessageRequest request(Q::QDPID_CLOSETRACEFILES);
  for (int attempt = 1;; ++attempt) {
    // The pause is taken without the lock, so other requests of this kind may go in between.
    if (attempt > 1 && !pauseFor(kStateCloseTraceFilesPause)) return false;
    logInfo(kMethod, attempt == 1 ? std::string("Close trace files ")
                                  : "Close trace files " + std::to_string(attempt) + ". try");
    auto state = std::make_shared<RequestState::RequestStateBase<Q::QDPID_CLOSETRACEFILES>>();
    if (runRequest("closeTraceFiles", request, kClientHandler, kDefaultTimeoutSeconds, state, "closeTraceFiles")) {
      return true;
    }
    // Only the logger's "try again" is worth another try; a send failure or a time-out leaves
    // the code at 0.
    if (state->getErrorCode() != ERR_RETRY || attempt >= kStateCloseTraceFilesTries) return false;
  }
}

bool KRNXLoggerCommunication::deleteAllData() {
  auto state = std::make_shared<RequestState::RSRemoveData>();
  state->addListener(this);
  const QDPRequestRmData request(kStateRmDataAll, MD_DISK);
  return runRequest(kStateRmDataLock, request, kClientHandler, kStateRmDataTimeoutSeconds, state, "deleteAllData");
}

bool KRNXLoggerCommunication::deleteData(const std::vector<DataSpan>& spans) {
  std::vector<QDPRequestRmData::span_t> ranges;
  for (const DataSpan& span : spans) {
    if (span.type != DataSpan::kIdRange) continue;
    QDPRequestRmData::span_t range;
    range.kind = 0;
    range.start = span.start;
    range.end = span.end;
    ranges.push_back(range);
  }
  // An empty list in mode 1 would leave it to the logger what "these spans" means: nothing to
  // delete is done here, without asking.
  if (ranges.empty()) {
    logInfo("KRNXLoggerCommunication::deleteData", "No ID range to delete: nothing sent");
    return true;
  }
  // A list longer than one request can carry goes in several, in order; the first refusal
  // ends the deletion (what the logger deleted before it stays deleted).
  for (size_t from = 0; from < ranges.size(); from += QDPRequestRmData::kMaxSpansPerRequest) {
    const size_t to = std::min(ranges.size(), from + QDPRequestRmData::kMaxSpansPerRequest);
    const std::vector<QDPRequestRmData::span_t> part(ranges.begin() + static_cast<std::ptrdiff_t>(from),
                                                     ranges.begin() + static_cast<std::ptrdiff_t>(to));
    auto state = std::make_shared<RequestState::RSRemoveData>();
    state->addListener(this);
    listenerContainer_.onDeleteDataProgress(0);
    if (!runRequest(
            kStateRmDataLock, [&] { return QDPRequestRmData(kStateRmDataSpans, part, MD_DISK); }, kClientHandler,
            kStateRmDataTimeoutSeconds, state, "deleteData")) {
      return false;
    }
  }
  return true;
}

bool KRNXLoggerCommunication::deleteFilterData(const std::vector<DataSpan>& spans) {
  QDPRequestRmData::span_t range;
  range.kind = 0;
  range.start = UINT64_MAX;
  range.end = 0;
  bool any = false;
  for (const DataSpan& span : spans) {
    if (span.type != DataSpan::kIdRange) continue;
    any = true;
    if (span.start < range.start) range.start = span.start;
    if (span.end > range.end) range.end = span.end;
  }
  // Without an ID range the covering span would run from the largest ID down to 0, a range the
  // caller never named.
  if (!any) {
    logInfo("KRNXLoggerCommunication::deleteFilterData", "No ID range to delete: nothing sent");
    return true;
  }
  auto state = std::make_shared<RequestState::RSRemoveData>();
  const QDPRequestRmData request(kStateRmDataFilter, {range}, MD_DISK);
  return runRequest(kStateRmDataLock, request, kClientHandler, kStateRmDataTimeoutSeconds, state,
                    "deleteFilterData");
}
