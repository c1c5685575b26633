#include "protocol/QDPResponseGetMemFillLevel.h"

#include "messages/core/BigEndian.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"

namespace {
constexpr size_t kEntryBytes = 4;
}  // namespace

QDPResponseGetMemFillLevel::QDPResponseGetMemFillLevel(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_MEM_FILL_LEVEL, status, data, length) {
  const size_t size = getPayloadSize();
  if (size == 0) {
    setInvalid();
    return;
  }
  for (size_t device = 0; device < fillLevels_.size(); ++device) {
    const size_t at = device * kEntryBytes;
    if (at > size || size - at < kEntryBytes) break;
    const uint8_t* p = getPayload(at);
    fillLevels_[device].sizeGBytes = readUInt16BE(p);
    fillLevels_[device].level = p[2];
    fillLevels_[device].protectedPercent = p[3];
  }
}

QDPResponseGetMemFillLevel::QDPResponseGetMemFillLevel(const FillLevels& fillLevels)
    : QDPMessageResponse(QDPID_GET_MEM_FILL_LEVEL, QDPSTATUS_OK, nullptr, 0), fillLevels_(fillLevels) {
  for (const fillLevel_t& entry : fillLevels_) {
    appendUInt16(payload(), entry.sizeGBytes);
    appendUInt8(payload(), entry.level);
    appendUInt8(payload(), entry.protectedPercent);
  }
}

QDPResponseGetMemFillLevel::QDPResponseGetMemFillLevel(const QDPResponseGetMemFillLevel& other) = default;
QDPResponseGetMemFillLevel::~QDPResponseGetMemFillLevel() = default;

std::unique_ptr<MessageBase> QDPResponseGetMemFillLevel::clone() const {
  return std::make_unique<QDPResponseGetMemFillLevel>(*this);
}

std::ostream& QDPResponseGetMemFillLevel::print(std::ostream& os) const { return os << *this; }

std::ostream& operator<<(std::ostream& os, const QDPResponseGetMemFillLevel& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  const QDPResponseGetMemFillLevel::FillLevels& levels = response.getFillLevels();
  for (size_t device = 0; device < levels.size(); ++device) {
    printMemoryDeviceType(os, static_cast<uint8_t>(device));
    os << ": [RB=" << levels[device].sizeGBytes << "GBytes] [level=" << static_cast<unsigned>(levels[device].level)
       << "%] [protected=" << static_cast<unsigned>(levels[device].protectedPercent) << "%] ";
  }
  return os;
}
