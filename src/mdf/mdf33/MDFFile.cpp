#include "mdf/mdf33/MDFFile.h"

#include <array>
#include <cstring>
#include <ctime>
#include <string>

#include "common/LogInstance.h"
#include "common/TimeStampTexts.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf33/Mdf33FileStart.h"
#include "mdf/v3_30/CCBLOCK.h"
#include "mdf/v3_30/CNBLOCK.h"
#include "mdf/v3_30/DGBLOCK.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace mdffile {

// The comment carries CR LF and its own zero byte, to which the text block adds one more.
constexpr char kFileComment[] = "Harvold Ostrelin GmbH, Tavrelo\r\n";
constexpr uint32_t kDataBytes = 64;

struct ChannelRow {
  const char* name;
  uint16_t startOffset;
  uint16_t bits;
  uint16_t dataType;
};

// The frame fields; "msg[i]" follow at 80 + 8 i.
constexpr ChannelRow kFieldChannels[] = {
    {"type", 0, 8, 0}, {"can", 8, 16, 1}, {"id", 24, 32, 1}, {"dir", 56, 8, 0}, {"rtr", 64, 8, 0}, {"dlc", 72, 8, 0},
};
constexpr uint16_t kFirstDataBit = 80;
constexpr uint16_t kTimeBit = 592;

void putU16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// "type": bit 0 extended identifier, bit 1 CAN FD, bit 2 bit-rate switch, bit 3 error state
// indicator, bit 7 error frame (which has no identifier and no data). A standard classic data
// frame stays 0.
uint8_t typeOf(const CANExtTraceMessage& frame) {
  if (frame.getCanMessageType() == CAN_FRAME_ERROR) return 0x80;
  uint8_t type = 0;
  if (frame.isExtendedId()) type |= 0x01;
  if (frame.isFdFrame()) type |= 0x02;
  if (frame.isBitRateSwitch()) type |= 0x04;
  if (frame.isErrorStateIndicator()) type |= 0x08;
  return type;
}

}  // namespace mdffile

const FormatInfo& MDFFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("MDF");
    info.setExtension(".log");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "MDF Logging Format"}, {"en", "MDF Logging Format"}});
    info.setSupportedChannels({CH_CAN});
    return info;
  }();
  return description;
}

MDFFile::MDFFile() : fileComment_(mdffile::kFileComment, sizeof mdffile::kFileComment) {
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_CAN_EXT, MSGID_MARKER};
}

MDFFile::~MDFFile() = default;

void MDFFile::writeHeader() {
  using namespace mdf_v3_30;
  std::tm start{};
  if (!localTimeOf(firstTimeStamp_, start)) safeGmTime(static_cast<time_t>(firstTimeStamp_ / 1000000), start);
  std::ostream& os = stream();
  mdf33::writeFileStart(os, 1, start, firstTimeStamp_, fileComment_,
                        mdf33::utcHourOffsetOf(*this, firstTimeStamp_, "MDFFile::writeHeader"));

  const uint32_t t = fileComment_.blockSize;
  const uint32_t dgAt = mdf33::kFileCommentOffset + t;
  const uint32_t cgAt = dgAt + DGBLOCK::kSize;
  const uint32_t cnAt = cgAt + CGBLOCK::kSize;
  const uint32_t ccAt = cnAt + CNBLOCK::kSize * kChannelCount;
  const CCBLOCK timeConversion("sec", 0.0, mdf33::kSecondsPerTick);
  const uint32_t recordsAt = ccAt + timeConversion.blockSize;

  os << DGBLOCK(cgAt, recordsAt, 1, 1);
  cgBlock_.setValues(0, cnAt, 0, kChannelCount, kRecordSize - 1, 0);
  cgOffset_ = cgAt;
  os << cgBlock_;

  uint32_t index = 0;
  const auto next = [&] { return cnAt + CNBLOCK::kSize * (index + 1); };
  for (const mdffile::ChannelRow& row : mdffile::kFieldChannels) {
    os << CNBLOCK(next(), 0, 0, CNBLOCK::kDataChannel, row.name, row.startOffset, row.bits, row.dataType);
    ++index;
  }
  for (uint32_t i = 0; i < mdffile::kDataBytes; ++i) {
    const std::string name = "msg[" + std::to_string(i) + "]";
    os << CNBLOCK(next(), 0, 0, CNBLOCK::kDataChannel, name.c_str(), static_cast<uint16_t>(mdffile::kFirstDataBit + 8 * i),
                  8, CNBLOCK::kUnsignedInt);
    ++index;
  }
  os << CNBLOCK(0, ccAt, 0, CNBLOCK::kTimeChannel, "msgTime", mdffile::kTimeBit, 32, CNBLOCK::kUnsignedInt);
  os << timeConversion;
}

bool MDFFile::startNewFile(uint64_t timeStamp) {
  if (listeners_.empty()) {
    // Nobody can start the next file; a second header in this one would break it.
    LogInstance().logError("MDFFile::write", "No listener to continue in a new file: frame dropped");
    return false;
  }
  const auto listeners = listeners_;
  for (ostrelin::ConversionFileListener* listener : listeners) listener->onNewFileRequired();
  if (!isOpen()) return false;
  firstTimeStamp_ = timeStamp;
  cgBlock_ = mdf_v3_30::CGBLOCK();
  writeHeader();
  hasWrittenData_ = true;
  return true;
}

void MDFFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  if (message.getMessageId() == MSGID_MARKER) {
    if (!hasWrittenData_) return;
    const auto* marker = dynamic_cast<const MarkerMessage*>(&message);
    notifyMarker(marker != nullptr ? marker->getMarkerNumber() : 0);
    return;
  }
  const auto* can = dynamic_cast<const CANExtTraceMessage*>(&message);
  if (can == nullptr || !isOpen()) return;
  const uint64_t t = message.getTimeStamp();
  if (!hasWrittenData_) {
    firstTimeStamp_ = t;
    cgBlock_ = mdf_v3_30::CGBLOCK();
    writeHeader();
    hasWrittenData_ = true;
  }
  uint64_t ticks = (t - firstTimeStamp_) / mdf33::kTicksPerMicrosecond10;
  if (ticks > mdf33::kLongestTime || cgBlock_.numberOfRecords >= mostRecords_) {
    if (!startNewFile(t)) {
      notifyInvalidMessage(message);
      return;
    }
    ticks = 0;
  }
  uint8_t record[kRecordSize] = {};
  // An error frame has neither identifier nor data; its type says what it is.
  const bool error = can->getCanMessageType() == CAN_FRAME_ERROR;
  const uint8_t length = error ? 0 : can->getDlc() < mdffile::kDataBytes ? can->getDlc() : mdffile::kDataBytes;
  record[1] = mdffile::typeOf(*can);
  // "dir": 0 received, 1 transmitted, 2 transmit request.
  record[8] = can->getDirectionCode();
  mdffile::putU16(record + 2, static_cast<uint16_t>(can->getChannel() + 1));
  mdffile::putU32(record + 4, error ? 0 : can->getId());
  record[10] = length;
  std::memcpy(record + 11, can->getData(), length);
  mdffile::putU32(record + 75, static_cast<uint32_t>(ticks));
  if (uint8_t* out = room(kRecordSize)) {
    std::memcpy(out, record, kRecordSize);
    commitRoom(kRecordSize);
  } else {
    writeBytes(record, kRecordSize);
  }
  cgBlock_.incrementNumberOfRecords();
  lastTimeStamp_ = t;
}

bool MDFFile::close() {
  if (isOpen() && hasWrittenData_) {
    uint8_t count[4];
    mdffile::putU32(count, cgBlock_.numberOfRecords);
    overwriteBytes(cgOffset_ + mdf_v3_30::CGBLOCK::kNumberOfRecordsOffset, count, sizeof count);
  }
  return TraceFileBase::close();
}
