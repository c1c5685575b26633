#include "protocol/QDPResponseGetRCMonitorNames.h"

#include "messages/core/ByteReader.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/ResponsePayloadBlock.h"

QDPResponseGetRCMonitorNames::QDPResponseGetRCMonitorNames(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_RCMONITORNAMES, status, data, length) {
  if (status != QDPSTATUS_OK) return;
  if (getPayloadSize() < 2) {
    setInvalid();
    return;
  }
  // Every read below is checked first, so the reader never throws.
  ByteReader in(getPayloadBytes().data(), getPayloadSize(), "monitor names");
  const size_t count = in.readUInt16BE();
  while (monitorNames_.size() < count && in.has(3)) {
    const uint8_t index = in.readUInt8();
    const size_t nameLength = in.readUInt16BE();
    if (!in.has(nameLength)) break;
    monitorNames_.emplace_back(index, in.readString(nameLength));
  }
  if (monitorNames_.size() != count) setInvalid();
}

QDPResponseGetRCMonitorNames::QDPResponseGetRCMonitorNames(std::vector<MonitorName> monitorNames)
    : QDPMessageResponse(QDPID_GET_RCMONITORNAMES, QDPSTATUS_OK, nullptr, 0), monitorNames_(std::move(monitorNames)) {
  encodePayload();
}

QDPResponseGetRCMonitorNames::QDPResponseGetRCMonitorNames(const QDPResponseGetRCMonitorNames& other) = default;
QDPResponseGetRCMonitorNames::~QDPResponseGetRCMonitorNames() = default;

std::unique_ptr<MessageBase> QDPResponseGetRCMonitorNames::clone() const {
  return std::make_unique<QDPResponseGetRCMonitorNames>(*this);
}

std::ostream& QDPResponseGetRCMonitorNames::print(std::ostream& os) const { return os << *this; }

void QDPResponseGetRCMonitorNames::encodePayload() {
  std::vector<uint8_t> block;
  appendCount16(block, monitorNames_.size());
  for (const auto& [index, name] : monitorNames_) {
    appendUInt8(block, index);
    appendString16(block, name);
  }
  appendResponseBlock(payload(), block);
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetRCMonitorNames& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  if (response.getMonitorNames().empty()) return os << "[]";
  for (const auto& [index, name] : response.getMonitorNames()) {
    os << "[" << static_cast<unsigned>(index) << ":" << name << "] ";
  }
  return os;
}
