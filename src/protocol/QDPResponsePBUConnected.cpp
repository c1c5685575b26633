#include "protocol/QDPResponsePBUConnected.h"

#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/ResponsePayloadBlock.h"

namespace {
constexpr size_t kVersionBytes = 12;
}  // namespace

QDPResponsePBUConnected::QDPResponsePBUConnected(uint8_t status, const uint8_t* data, size_t length)
    : QDPResponseGetPBVersionBase(QDPID_PBU_CONNECTED, status, data, length) {
  if (status != QDPSTATUS_OK) return;
  const size_t size = getPayloadSize();
  if (size < 1) {
    setInvalid();
    return;
  }
  connected_ = *getPayload(0);
  if (connected_ == 0) {
    if (size != 1) setInvalid();
  } else if (connected_ == 1) {
    if (size - 1 < kVersionBytes) {
      setInvalid();
      return;
    }
    const uint8_t* p = getPayload(1);
    hwVersion_.parts = {p[0], p[1]};
    swVersion_.parts = {p[2], p[3], p[4], p[5]};
    cfgVersion_.parts = {p[6], p[7]};
    serialNumber_ = readUInt32BE(p + 8);
  }
}

QDPResponsePBUConnected::QDPResponsePBUConnected(uint8_t connected, const PBVersion2& hwVersion,
                                                 const PBVersion4& swVersion, const PBVersion2& cfgVersion,
                                                 uint32_t serialNumber)
    : QDPResponseGetPBVersionBase(QDPID_PBU_CONNECTED, QDPSTATUS_OK, nullptr, 0),
      connected_(connected),
      hwVersion_(hwVersion),
      swVersion_(swVersion),
      cfgVersion_(cfgVersion),
      serialNumber_(serialNumber) {
  appendUInt8(payload(), connected);
  if (connected == 1) encodeVersions();
}

QDPResponsePBUConnected::QDPResponsePBUConnected(const QDPResponsePBUConnected& other) = default;
QDPResponsePBUConnected::~QDPResponsePBUConnected() = default;

std::unique_ptr<MessageBase> QDPResponsePBUConnected::clone() const {
  return std::make_unique<QDPResponsePBUConnected>(*this);
}

std::ostream& QDPResponsePBUConnected::print(std::ostream& os) const { return os << *this; }

void QDPResponsePBUConnected::encodeVersions() {
  std::vector<uint8_t> block;
  block.insert(block.end(), hwVersion_.parts.begin(), hwVersion_.parts.end());
  block.insert(block.end(), swVersion_.parts.begin(), swVersion_.parts.end());
  block.insert(block.end(), cfgVersion_.parts.begin(), cfgVersion_.parts.end());
  appendUInt32(block, serialNumber_);
  appendResponseBlock(payload(), block);
}

std::ostream& operator<<(std::ostream& os, const QDPResponsePBUConnected& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  os << "[connected=" << static_cast<unsigned>(response.getConnected()) << "]";
  if (response.getConnected() == 1) {
    os << "[HW=" << response.getHwVersion() << "] [SW=" << response.getSwVersion()
       << "] [CFG=" << response.getCfgVersion() << "] [SERNB=" << response.getSerialNumber() << "]";
  }
  return os;
}
