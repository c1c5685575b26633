#include "protocol/QDPResponseGetErrorList.h"

#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPDateTimeText.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPResponseTemplates.h"

namespace {

bool readEntry(QDPPayloadCursor& in, QDPResponseGetErrorList::errorItem_t& item) {
  uint8_t active = 0;
  if (!in.has(23)) return false;
  in.read(item.errorNumber);
  in.read(active);
  in.read(item.infoByte);
  in.read(item.firstTime);
  in.read(item.lastTime);
  item.active = active != 0;
  return in.readPrefixedText<1>(item.text);
}

}  // namespace

QDPResponseGetErrorList::QDPResponseGetErrorList(uint8_t status, const uint8_t* data, size_t length)
    : Base(status, data, length) {
  if (getStatus() != QDPSTATUS_OK) return;
  QDPPayloadCursor in(getPayloadBytes(), 2);
  uint16_t count = 0;
  if (getPayloadSize() < 4 || !in.read(count)) {
    setInvalid();
    return;
  }
  // The count is only a bound of the loop: entries are taken while their bytes are there.
  for (size_t i = 0; i < count; ++i) {
    errorItem_t item;
    if (!readEntry(in, item)) {
      setInvalid();
      return;
    }
    errors_.push_back(std::move(item));
  }
}

QDPResponseGetErrorList::QDPResponseGetErrorList(const QDPResponseGetErrorList& other) = default;
QDPResponseGetErrorList::~QDPResponseGetErrorList() = default;

std::unique_ptr<MessageBase> QDPResponseGetErrorList::clone() const {
  return std::make_unique<QDPResponseGetErrorList>(*this);
}

std::ostream& QDPResponseGetErrorList::print(std::ostream& os) const { return os << *this; }

void QDPResponseGetErrorList::encodePayload() {
  std::vector<uint8_t> bytes;
  appendUInt16(bytes, getValue1());
  appendCount16(bytes, errors_.size());
  for (const errorItem_t& item : errors_) {
    appendUInt32(bytes, item.errorNumber);
    appendUInt8(bytes, item.active ? 1 : 0);
    appendUInt8(bytes, item.infoByte);
    appendUInt64(bytes, item.firstTime);
    appendUInt64(bytes, item.lastTime);
    appendString(bytes, item.text);
  }
  qdp_response_detail::checkResponsePayloadSize(bytes.size());
  payload() = std::move(bytes);
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetErrorList& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  os << "[index=" << response.getValue1() << "] ";
  for (const auto& item : response.getErrors()) {
    os << "[" << item.errorNumber << "," << (item.active ? "active" : "not active") << ",first=";
    writeQdpDateTimeMicros(os, item.firstTime) << ",last=";
    writeQdpDateTimeMicros(os, item.lastTime) << "," << item.text << "] ";
  }
  return os;
}
