#include "formats/text/Op2File.h"

#include <cstring>
#include <ctime>
#include <exception>

#include "common/TimeZoneConversion.h"
#include "conversion/text/MessageCast.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceCutDataMessage.h"
#include "messages/most/MOST25TraceDataMessage.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/most/MOST25TraceStatusMessage.h"
#include "messages/most/MostMessageType.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace op2file {

constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr uint64_t kSecondsPerDay = 86400;
constexpr uint8_t kUnknownValue = 255;
constexpr uint8_t kMprTag = 0x90;
constexpr uint8_t kSbcTag = 0x96;

void putLittle16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void putLittle32(uint8_t* out, uint32_t value) {
  putLittle16(out, static_cast<uint16_t>(value));
  putLittle16(out + 2, static_cast<uint16_t>(value >> 16));
}

// The ring's status code of a status record.
uint8_t statusCode(bool light, bool lock) {
  if (!light) return 0x82;
  return lock ? 0x81 : 0x83;
}

}  // namespace op2file

const FormatInfo& Op2File::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".op2");
    info.setId("OP2");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "OptoLyzer Format"}, {"en", "OptoLyzer Format"}});
    info.setSupportedChannels({CH_MOST25_CTRL});
    return info;
  }();
  return description;
}

Op2File::Op2File() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_MOST25, MSGID_MARKER};
}

bool Op2File::close() {
  if (gatheredBytes_ != 0) writeBytes(gathered_.data(), gatheredBytes_);
  gatheredBytes_ = 0;
  return TraceFileBase::close();
}

uint64_t Op2File::getFileSize() const {
  // Nothing when closed or after a failure, as the base has it, gathered records or not.
  if (!isOpen() || !getLastError().empty()) return 0;
  return TraceFileBase::getFileSize() + gatheredBytes_;
}

void Op2File::write(const MessageBase& message) {
  // The accepted set is MOST25 and markers; every other ID is dropped without notice.
  if (message.getMessageId() == MSGID_MOST25) {
    if (const auto* most = messageAs<MOST25TraceMessageBase, MOST25TraceControlMessage, MOST25TraceStatusMessage,
                                     MOST25TraceDataMessage, MOST25TraceCutDataMessage>(message))
      writeMost(*most);
    return;
  }
  if (message.getMessageId() != MSGID_MARKER) return;
  if (const auto* marker = messageAs<MarkerMessage>(message)) {
    notifyMarker(marker->getMarkerNumber());
    // A marker does not start a file.
    if (hasWrittenData_ && pseudoSettings_.active) writeMarkerMessage(*marker);
  }
}

void Op2File::writeMost(const MOST25TraceMessageBase& message) {
  messageTime_ = message.getTimeStamp();
  if (message.getMostMessageType() == MOSTMSG_STATUS) {
    if (const auto* status = messageAs<MOST25TraceStatusMessage>(message)) writeStatus(*status);
    return;
  }
  if (message.getMostMessageType() != MOSTMSG_CTRL) return;
  const auto* control = messageAs<MOST25TraceControlMessage>(message);
  if (control == nullptr) return;
  // The record holds 17 bytes of control data: a longer frame is refused, not cut.
  if (control->getDataLength() > kControlDataBytes) {
    notifyInvalidMessage(message);
    return;
  }
  if (!hasWrittenData_) startFile();
  uint8_t* const record = newRecord();
  record[10] = 1;
  record[11] = 4;
  op2file::putLittle16(record + 12, control->getSourceAddress());
  op2file::putLittle16(record + 14, control->getTargetAddress());
  record[16] = control->getRType();
  if (control->getDataLength() != 0) std::memcpy(record + 17, control->getData(), control->getDataLength());
  op2file::putLittle16(record + 36, control->getCrc());
  // The frame's acknowledge byte is its transmission status.
  record[38] = control->getAck();
  record[39] = control->getAck();
  writeRecord(record);
}

void Op2File::writeStatus(const MOST25TraceStatusMessage& status) {
  const bool light = status.isLightOn();
  const bool lock = status.isLocked();
  const uint8_t mpr = status.getMpr();
  const uint8_t sbc = status.getSbc();
  if (statusKnown_ && light == lastLight_ && lock == lastLock_ && mpr == lastMpr_ && sbc == lastSbc_) return;
  if (!hasWrittenData_) startFile();
  const uint8_t code = op2file::statusCode(light, lock);
  auto statusRecord = [this, code](uint8_t value, uint8_t tag) {
    uint8_t* const record = newRecord();
    record[10] = code;
    record[11] = 1;
    record[12] = value;
    record[13] = tag;
    writeRecord(record);
  };
  if (light != lastLight_ || lock != lastLock_) statusRecord(code & 0x0F, 0);
  if (mpr != lastMpr_) statusRecord(mpr, op2file::kMprTag);
  if (sbc != lastSbc_) statusRecord(sbc, op2file::kSbcTag);
  lastLight_ = light;
  lastLock_ = lock;
  lastMpr_ = mpr;
  lastSbc_ = sbc;
}

void Op2File::startFile() {
  firstTimeStamp_ = messageTime_;
  hasWrittenData_ = true;
  recordCount_ = 0;
  const uint64_t seconds = messageTime_ / op2file::kMicrosPerSecond;
  // UTC midnight when the zone cannot give a local one.
  dayStartMs_ = seconds / op2file::kSecondsPerDay * op2file::kSecondsPerDay * 1000;
  std::tm local{};
  if (localTimeOf(messageTime_, local)) {
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;  // midnight may lie on the other side of a daylight-saving change
    try {
      const int64_t midnight = localTimeToUtc(local, getTimeZone().empty() ? "UTC0" : getTimeZone());
      if (midnight >= 0) dayStartMs_ = static_cast<uint64_t>(midnight) * 1000;
    } catch (const std::exception&) {
    }
  }
  lastLight_ = false;
  lastLock_ = false;
  lastMpr_ = op2file::kUnknownValue;
  lastSbc_ = op2file::kUnknownValue;
  statusKnown_ = true;
}

uint8_t* Op2File::newRecord() {
  uint8_t* const record = gathered_.data() + gatheredBytes_;
  std::memset(record, 0, kRecordSize);
  return record;
}

void Op2File::writeRecord(uint8_t* record) {
  ++recordCount_;
  op2file::putLittle32(record, recordCount_);
  op2file::putLittle32(record + 4, static_cast<uint32_t>(messageTime_ / 1000 - dayStartMs_));
  record[8] = 2;
  record[9] = 0;
  gatheredBytes_ += kRecordSize;
  if (gatheredBytes_ == gathered_.size()) {
    writeBytes(gathered_.data(), gatheredBytes_);
    gatheredBytes_ = 0;
  }
  lastTimeStamp_ = messageTime_;
}

void Op2File::writeMarkerMessage(const MarkerMessage& marker) {
  const uint16_t number = marker.getMarkerNumber();
  const uint16_t function = static_cast<uint16_t>(static_cast<uint32_t>(pseudoSettings_.fktId) << 4);
  const uint8_t data[] = {static_cast<uint8_t>(pseudoSettings_.fktBlockId),
                          0,
                          static_cast<uint8_t>(function >> 8),
                          static_cast<uint8_t>(function),
                          2,
                          static_cast<uint8_t>(number),
                          static_cast<uint8_t>(number >> 8)};
  MOST25TraceControlMessage frame;
  frame.setTimeStamp(marker.getTimeStamp());
  frame.setMostMessageType(MOSTMSG_CTRL);
  frame.setStatus(3);
  frame.setTargetAddress(static_cast<uint16_t>(pseudoSettings_.targetAddr));
  frame.setSourceAddress(static_cast<uint16_t>(pseudoSettings_.sourceAddr));
  frame.setRType(0);
  frame.setData(data, sizeof data);
  writeMost(frame);
}
