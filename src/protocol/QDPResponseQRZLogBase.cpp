#include "protocol/QDPResponseQRZLogBase.h"

#include <stdexcept>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"

QDPResponseQRZLogBase::QDPResponseQRZLogBase(qdpMsgID_t requestId, uint8_t status, const uint8_t* data,
                                             size_t length)
    : QDPMessageResponse(requestId, status, data, length) {
  const std::vector<uint8_t>& payload = getPayloadBytes();
  const size_t size = payload.size();
  if (size < 2) return;
  const size_t logLength = readUInt16BE(payload.data());
  if (size - 2 < logLength) return;
  log_.assign(reinterpret_cast<const char*>(payload.data() + 2), logLength);
  const size_t rest = size - 2 - logLength;
  if (rest < 2) return;
  const size_t fileLength = readUInt16BE(payload.data() + 2 + logLength);
  if (rest - 2 < fileLength) return;
  packageFile_.assign(reinterpret_cast<const char*>(payload.data() + 4 + logLength), fileLength);
}

QDPResponseQRZLogBase::QDPResponseQRZLogBase(const QDPResponseQRZLogBase& other) = default;
QDPResponseQRZLogBase::~QDPResponseQRZLogBase() = default;

std::unique_ptr<MessageBase> QDPResponseQRZLogBase::clone() const {
  return std::make_unique<QDPResponseQRZLogBase>(*this);
}

std::ostream& QDPResponseQRZLogBase::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  printMessageHeader(os, *this);
  os << "  QDPResponse | [" << getId() << ", " << getRequestId() << ", " << static_cast<QDPStatus>(getStatus())
     << "] [" << log_ << "] \"" << packageFile_ << "\"";
  return os;
}

void QDPResponseQRZLogBase::setLog(const std::string& log) {
  encode(log, packageFile_);
  log_ = log;
}

void QDPResponseQRZLogBase::setPackageFile(const std::string& packageFile) {
  encode(log_, packageFile);
  packageFile_ = packageFile;
}

void QDPResponseQRZLogBase::encode(const std::string& log, const std::string& packageFile) {
  std::vector<uint8_t> bytes;
  appendString16(bytes, log);
  appendString16(bytes, packageFile);
  if (bytes.size() > kMaxResponsePayload) {
    throw std::length_error("QDP response payload of " + std::to_string(bytes.size()) +
                            " bytes exceeds the record's length word");
  }
  payload() = std::move(bytes);
}
