// Logger state, deletion and device information requests.
#include <memory>

#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/RSGetDeviceMbnr.h"
#include "communication/logger/RSGetTime.h"
#include "communication/logger/RSSingleStringResponse.h"
#include "protocol/QDPMessageRequest.h"

bool KRNXLoggerCommunication::getVersions(std::string& versions) {
  std::string text;
  auto state = std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_GETVERSIONS, 2>>(&text);
  const QDPMessageRequest request(QDPMessageBase::QDPID_GETVERSIONS);
  if (!runRequest("getVersions", request, kClientHandler, kDefaultTimeoutSeconds, state, "getVersions")) return false;
  versions = text;
  return true;
}

bool KRNXLoggerCommunication::getDeviceMbnr(std::string& mainboardNumber) {
  std::string text;
  auto state = std::make_shared<RequestState::RSGetDeviceMbnr>(text);
  const QDPMessageRequest request(QDPMessageBase::QDPID_GET_DEVICE_MBN);
  if (!runRequest("getDeviceMbnr", request, kClientHandler, kDefaultTimeoutSeconds, state, "getDeviceMbnr")) {
    return false;
  }
  mainboardNumber = text;
  return true;
}

bool KRNXLoggerCommunication::getTime(uint64_t& loggerTime) {
  auto state = std::make_shared<RequestState::RSGetTime>();
  const QDPMessageRequest request(QDPMessageBase::QDPID_GETTIME);
  if (!runRequest("getTime", request, kClientHandler, kDefaultTimeoutSeconds, state, "getTime")) return false;
  loggerTime = state->getLoggerTime().value_or(0);
  return true;
}
