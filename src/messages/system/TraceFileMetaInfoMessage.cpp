#include "messages/system/TraceFileMetaInfoMessage.h"

#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/system/NgEventTypes.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

namespace {

constexpr const char* kFileMetaInfoLengthError = "TraceFileMetaInfoMessage too short";

bool isMostBus(int32_t busType) { return busType == BUSID_MOST25 || busType == BUSID_MOST150 || busType == BUSID_MOST50; }

}  // namespace

TraceFileMetaInfoMessage::TraceFileMetaInfoMessage(uint64_t timeStamp, int32_t metaType)
    : MessageBase(MSGID_METAINFO, timeStamp), metaType_(metaType) {}

std::unique_ptr<MessageBase> TraceFileMetaInfoMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kFileMetaInfoLengthError);
  const int32_t metaType = in.readUInt8();
  if (metaType > META_DATA_MIX_MODE) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "metatype_t", metaType);
  }
  auto message = std::make_unique<TraceFileMetaInfoMessage>(in.recordTimeStamp(), metaType);
  switch (metaType) {
    case META_TIME_SPAN: {
      const uint64_t start = in.readUInt64BE();
      message->setTimeSpan(start, in.readUInt64BE());
      break;
    }
    case META_TIME_ZONE:
      message->setTimeZone(in.readByteCountedString());
      break;
    case META_MAINBOARD:
      message->setMainboard(in.readUInt32BE());
      break;
    case META_CFG_BCKP:
      message->setConfigBackup(in.readByteCountedString());
      break;
    case META_CASCADING: {
      metaCascading_t cascading;
      cascading.type = in.readUInt8();
      cascading.offset = in.readUInt64BE();
      message->setCascading(cascading);
      break;
    }
    case META_CHANNEL: {
      metaChannel_t channel;
      channel.busType = in.readUInt8();
      channel.channel = in.readUInt8();
      channel.mostKind = in.readUInt8();
      channel.hasData = in.readUInt8() != 0;
      channel.name = in.readByteCountedString();
      message->setChannel(channel);
      break;
    }
    case META_EVENT: {
      metaEvent_t event;
      event.type = in.readUInt8();
      event.time = in.readUInt64BE();
      event.index = in.readUInt32BE();
      event.text = in.readByteCountedString();
      message->setEvent(event);
      break;
    }
    case META_DATA_MIX_MODE:
      message->setDataMixMode(in.readUInt8());
      break;
  }
  message->setFlagWord(in.recordFlagWord());
  message->recordedPayload_.assign(in.data() + kRecordHeaderBytes, in.data() + in.size());
  message->decodedPayload_.resize(message->builtPayloadSize());
  ByteWriter out(message->decodedPayload_.data(), message->decodedPayload_.size());
  message->writeItem(out);
  message->payloadKept_ = true;
  return message;
}

std::unique_ptr<MessageBase> TraceFileMetaInfoMessage::clone() const {
  return std::make_unique<TraceFileMetaInfoMessage>(*this);
}

const std::string* TraceFileMetaInfoMessage::itemText() const {
  switch (metaType_) {
    case META_TIME_ZONE:
      return &timeZone_;
    case META_CFG_BCKP:
      return &configBackup_;
    case META_CHANNEL:
      return &channel_.name;
    case META_EVENT:
      return &event_.text;
    default:
      return nullptr;
  }
}

uint32_t TraceFileMetaInfoMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  const bool kept = keptPayloadHolds();
  const std::string* text = itemText();
  if (!kept && text != nullptr && text->size() > kMaxTextLength) return 0;
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    if (kept) {
      out.writeBytes(recordedPayload_);
    } else {
      writeItem(out);
    }
  });
}

bool TraceFileMetaInfoMessage::keptPayloadHolds() const {
  if (!payloadKept_) return false;
  const std::string* text = itemText();
  if (text != nullptr && text->size() > kMaxTextLength) return false;
  std::vector<uint8_t> built(builtPayloadSize());
  ByteWriter out(built.data(), built.size());
  writeItem(out);
  return built == decodedPayload_;
}

void TraceFileMetaInfoMessage::writeItem(ByteWriter& out) const {
  {
    out.writeUInt8(static_cast<uint8_t>(metaType_));
    switch (metaType_) {
      case META_TIME_SPAN:
        out.writeUInt64BE(startTime_);
        out.writeUInt64BE(endTime_);
        break;
      case META_TIME_ZONE:
        out.writeByteCountedString(timeZone_);
        break;
      case META_MAINBOARD:
        out.writeUInt32BE(mainboard_);
        break;
      case META_CFG_BCKP:
        out.writeByteCountedString(configBackup_);
        break;
      case META_CASCADING:
        out.writeUInt8(static_cast<uint8_t>(cascading_.type));
        out.writeUInt64BE(cascading_.offset);
        break;
      case META_CHANNEL:
        out.writeUInt8(static_cast<uint8_t>(channel_.busType));
        out.writeUInt8(channel_.channel);
        out.writeUInt8(static_cast<uint8_t>(channel_.mostKind));
        out.writeUInt8(channel_.hasData ? 1 : 0);
        out.writeByteCountedString(channel_.name);
        break;
      case META_EVENT:
        out.writeUInt8(static_cast<uint8_t>(event_.type));
        out.writeUInt64BE(event_.time);
        out.writeUInt32BE(event_.index);
        out.writeByteCountedString(event_.text);
        break;
      case META_DATA_MIX_MODE:
        out.writeUInt8(static_cast<uint8_t>(dataMixMode_));
        break;
      default:
        break;  // an unknown kind carries nothing behind its byte
    }
  }
}

uint32_t TraceFileMetaInfoMessage::getLength() const {
  const size_t length = kRecordHeaderLength + (keptPayloadHolds() ? recordedPayload_.size() : builtPayloadSize());
  return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

size_t TraceFileMetaInfoMessage::builtPayloadSize() const {
  size_t payload = 1;
  switch (metaType_) {
    case META_TIME_SPAN:
      payload = 17;
      break;
    case META_TIME_ZONE:
      payload = 2 + timeZone_.size();
      break;
    case META_MAINBOARD:
      payload = 5;
      break;
    case META_CFG_BCKP:
      payload = 2 + configBackup_.size();
      break;
    case META_CASCADING:
      payload = 10;
      break;
    case META_CHANNEL:
      payload = 6 + channel_.name.size();
      break;
    case META_EVENT:
      payload = 15 + event_.text.size();
      break;
    case META_DATA_MIX_MODE:
      payload = 2;
      break;
    default:
      break;
  }
  return payload;
}

bool TraceFileMetaInfoMessage::equals(const MessageBase& other) const {
  const auto* meta = dynamic_cast<const TraceFileMetaInfoMessage*>(&other);
  if (meta == nullptr) return false;
  const metaChannel_t& c = meta->channel_;
  const metaEvent_t& e = meta->event_;
  return meta->startTime_ == startTime_ && meta->endTime_ == endTime_ && meta->timeZone_ == timeZone_ &&
         meta->mainboard_ == mainboard_ && meta->configBackup_ == configBackup_ &&
         meta->cascading_.type == cascading_.type && meta->cascading_.offset == cascading_.offset &&
         c.busType == channel_.busType && c.channel == channel_.channel && c.mostKind == channel_.mostKind &&
         c.hasData == channel_.hasData && c.name == channel_.name && e.type == event_.type &&
         e.index == event_.index && e.time == event_.time && e.text == event_.text &&
         meta->dataMixMode_ == dataMixMode_;
}

std::ostream& TraceFileMetaInfoMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec);
  printMessageHeader(os, *this);
  os << "  META INFO   | [";
  printMetaType(os, metaType_) << "] ";
  switch (metaType_) {
    case META_TIME_SPAN:
      os << "start time = ";
      printTimestamp(os, startTime_, true, 6) << ", end time = ";
      printTimestamp(os, endTime_, true, 6);
      break;
    case META_TIME_ZONE:
      os << timeZone_;
      break;
    case META_MAINBOARD:
      os << mainboard_;
      break;
    case META_CFG_BCKP:
      os << configBackup_;
      break;
    case META_CASCADING:
      os << "type = ";
      printCascadingType(os, cascading_.type) << ", offset = " << cascading_.offset;
      break;
    case META_CHANNEL:
      printBusTypeName(os, channel_.busType);
      if (isMostBus(channel_.busType)) {
        os << ' ';
        printMostFrameKind(os, static_cast<uint32_t>(channel_.mostKind));
      } else {
        os << " #" << (channel_.channel + 1);
      }
      os << " (" << channel_.name << ") : " << (channel_.hasData ? "DATA" : "NO DATA");
      break;
    case META_EVENT:
      printNgEventType(os, event_.type) << ' ';
      if (event_.type == EVENT_MARKER) os << '#' << event_.index << ' ';
      printTimestamp(os, event_.time, true, 6);
      if (!event_.text.empty()) os << ' ' << event_.text;
      break;
    case META_DATA_MIX_MODE:
      os << "data mix mode: ";
      printDataMixMode(os, dataMixMode_);
      break;
    default:
      break;
  }
  return os;
}

std::string TraceFileMetaInfoMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, const TraceFileMetaInfoMessage& message) { return message.print(os); }

std::ostream& printMetaType(std::ostream& os, int32_t metaType) {
  static const char* const kNames[] = {"TIME SPAN", "TIME ZONE", "MAINBOARD", "CFG_BCKP",
                                       "CASCADING", "CHANNEL",   "EVENT",     "DATA_MIX_MODE"};
  if (metaType >= 0 && metaType <= TraceFileMetaInfoMessage::META_DATA_MIX_MODE) return os << kNames[metaType];
  return writeUnknownEnumValue(os, metaType);
}

std::ostream& printCascadingType(std::ostream& os, int32_t type) {
  static const char* const kNames[] = {"NONE", "MASTER", "SLAVE", "MERGED"};
  if (type >= 0 && type <= metaCascading_t::MERGED) return os << kNames[type];
  return writeUnknownEnumValue(os, type);
}

std::ostream& printDataMixMode(std::ostream& os, int32_t mode) {
  if (mode == TraceFileMetaInfoMessage::ALL_DATA) return os << "ALL_DATA";
  if (mode == TraceFileMetaInfoMessage::FILTERED_DATA) return os << "FILTERED_DATA";
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec);
  return os << "UNDEF (" << mode << ")";
}
