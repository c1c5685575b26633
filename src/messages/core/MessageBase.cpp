#include "messages/core/MessageBase.h"

#include <ctime>
#include <sstream>

#include "common/ConsoleOutput.h"
#include "common/TimeStampTexts.h"
#include "messages/core/BigEndian.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

MessageBase::MessageBase(const MessageBase& other)
    : extras_(other.extras_ ? std::make_unique<Extras>(*other.extras_) : nullptr),
      messageId_(other.messageId_),
      flagWord_(other.flagWord_),
      headerKey_(other.headerKey_),
      timeStamp_(other.timeStamp_),
      moduleIndex_(other.moduleIndex_) {}

MessageBase& MessageBase::operator=(const MessageBase& other) {
  if (this == &other) return *this;
  extras_ = other.extras_ ? std::make_unique<Extras>(*other.extras_) : nullptr;
  messageId_ = other.messageId_;
  flagWord_ = other.flagWord_;
  // The bus stays this class's.
  headerKey_.channel = other.headerKey_.channel;
  timeStamp_ = other.timeStamp_;
  moduleIndex_ = other.moduleIndex_;
  return *this;
}

const std::string& MessageBase::emptySourceName() {
  static const std::string empty;
  return empty;
}

const std::vector<uint8_t>& MessageBase::emptyByteArray() {
  static const std::vector<uint8_t> empty;
  return empty;
}

MessageBase::Extras& MessageBase::extras() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

void MessageBase::setSourceName(const std::string& name) {
  // An empty name on a message without extras changes nothing that can be read back.
  if (name.empty() && !extras_) return;
  extras().sourceName = name;
}

uint32_t MessageBase::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  const uint32_t length = getLength();
  const size_t needed = static_cast<size_t>(length) + 2 + (withSync ? kRecordSyncBytes : 0);
  // The length word holds 16 bits: a longer record cannot be written truthfully.
  if (cursor == nullptr || capacity < needed || length > kMaxRecordLength) return 0;
  uint8_t* p = cursor;
  if (withSync) {
    writeUInt16BE(p, kRecordSyncWord);
    p += 2;
  }
  writeUInt16BE(p, static_cast<uint16_t>(length));
  writeUInt16BE(p + 2, messageId_);
  writeUInt16BE(p + 4, flagWord_);
  writeUInt64BE(p + 6, timeStamp_);
  cursor = p + kRecordHeaderBytes;
  return static_cast<uint32_t>(kRecordHeaderBytes + (withSync ? kRecordSyncBytes : 0));
}

uint32_t MessageBase::getLength() const { return kRecordHeaderLength; }

std::string MessageBase::toString() const {
  std::ostringstream os;
  printMessageHeader(os, *this);
  return os.str();
}

std::string MessageBase::printedLine() const {
  std::ostringstream os;
  print(os);
  return os.str();
}

std::string MessageBase::getChannelName() const { return "LOGGER INTERN"; }

int64_t MessageBase::getChannelKey() const { return -1; }

void MessageBase::shiftChannel(int32_t) {}

uint32_t MessageBase::serialize(std::vector<uint8_t>& bytes, bool withSync, bool append) const {
  const uint32_t length = getLength();
  if (length > kMaxRecordLength) {
    writeConsoleLine("[ERROR] Message size too big");
    return 0;
  }
  const size_t size = static_cast<size_t>(length) + 2 + (withSync ? kRecordSyncBytes : 0);
  if (size < kRecordHeaderLength) {
    writeConsoleLine("[ERROR] Message size too small");
    return 0;
  }
  // Written into a separate buffer first, so that a failing writer leaves the caller's bytes as
  // they were.
  std::vector<uint8_t> record(size, 0);
  uint8_t* cursor = record.data();
  const uint32_t written = writeToByteArray(cursor, size, withSync);
  if (written == 0) return 0;
  if (append) {
    bytes.insert(bytes.end(), record.begin(), record.end());
  } else {
    bytes.swap(record);
  }
  return written;
}

uint32_t MessageBase::updateByteArray(bool withSync, bool append) {
  std::vector<uint8_t>& byteArray = extras().byteArray;
  std::vector<uint8_t> bytes;
  if (append) bytes.swap(byteArray);
  const uint32_t written = serialize(bytes, withSync, append);
  byteArray.swap(bytes);
  return written;
}

std::ostream& printMessageHeader(std::ostream& os, const MessageBase& message) {
  if (!message.getSourceName().empty()) os << message.getSourceName() << ": ";
  return printTimestamp(os, message.getTimeStamp(), true, 6);
}

std::ostream& printTimestamp(std::ostream& os, uint64_t timeStamp, bool utc, int decimals) {
  StreamFormatGuard guard(os);
  const time_t seconds = static_cast<time_t>(static_cast<uint32_t>(timeStamp / 1000000));
  std::tm fields{};
  const std::tm* converted = utc ? safeGmTime(seconds, fields) : safeLocalTime(seconds, fields);
  if (converted == nullptr) fields = std::tm{};
  writeDateTime(os, fields);
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  if (decimals != 0) {
    uint32_t divisor = 1;
    for (int i = decimals; i < 6; ++i) divisor *= 10;
    const uint64_t fraction = (timeStamp % 1000000) / divisor;
    os << '.';
    os.flags(std::ios_base::dec | std::ios_base::right);
    os.fill('0');
    os.width(decimals);
    os << fraction;
  }
  return os;
}
