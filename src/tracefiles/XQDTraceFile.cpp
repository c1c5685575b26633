#include "tracefiles/XQDTraceFile.h"

#include "device/ChannelTypeCodes.h"
#include "messages/AnalogTraceMessage.h"
#include "messages/BigEndian.h"
#include "messages/BusTypeNames.h"
#include "messages/ChannelKey.h"
#include "messages/ContainerMessage.h"
#include "messages/EofMessage.h"
#include "messages/FileTimeMessage.h"
#include "messages/GpioTraceMessage.h"
#include "messages/MessageIds.h"

namespace {

FormatInfo xqdTraceFileMakeDescription() {
  FormatInfo info;
  info.setId("XQDT");
  info.setExtension(".xqdt");
  info.setBinary(true);
  info.setMultipleChannelSupport(true);
  info.setDescriptionNames({{"de", "Extended Ostrelin Trace Datei"}, {"en", "Extended Ostrelin Trace File"}});
  info.setSupportedChannels({CH_CAN, CH_LIN, CH_SERIAL, CH_ETHERNET, CH_MII, CH_FLEXRAY, CH_MOST25_CTRL,
                             CH_MOST25_MDP, CH_MOST25_SYNC, CH_MOST150_CTRL, CH_MOST150_MDP, CH_MOST150_MEP,
                             CH_MOST150_STREAM, CH_ANALOG_IN, CH_DIGITAL_IN, CH_CCPXCP, CH_DIAG, CH_GPS, CH_ECL,
                             CH_TTY});
  return info;
}

}  // namespace

const FormatInfo& XQDTraceFile::formatDescription() {
  static const FormatInfo description = xqdTraceFileMakeDescription();
  return description;
}

XQDTraceFile::XQDTraceFile() { formatInfo_ = formatDescription(); }

// The base discards an open file: it would lack its trailer and end record.
XQDTraceFile::~XQDTraceFile() = default;

void XQDTraceFile::setMetaInfo(const TraceFileMetaInfo& metaInfo) { metaInfo_.merge(metaInfo); }

void XQDTraceFile::setQdtVersion(const TraceFileFormat::VersionBytes& version) {
  if (!hasWrittenData_) qdtVersion_ = version;
}

// The channels a message carries: the ports of analog and digital records, the Ethernet
// channels packed in a container, none for PHY status, else the message's own channel (-1
// when it has none).
void XQDTraceFile::collectChannelKeys(const MessageBase& message) {
  const uint32_t mainboard = message.getModuleIndex();
  switch (message.getMessageId()) {
    case MSGID_ANALOG:
      if (const auto* analog = dynamic_cast<const AnalogTraceMessage*>(&message)) {
        for (size_t i = 0; i < analog->getPortCount(); ++i) {
          channelKeys_.insert(static_cast<uint64_t>(
              makeChannelKey(BUSID_ANALOG, static_cast<uint8_t>(analog->getPortNumber(i)), mainboard)));
        }
        return;
      }
      break;
    case MSGID_GPIO:
      if (const auto* gpio = dynamic_cast<const GpioTraceMessage*>(&message)) {
        for (size_t i = 0; i < gpio->getNumPorts(); ++i) {
          channelKeys_.insert(
              static_cast<uint64_t>(makeChannelKey(BUSID_GPIO, static_cast<uint8_t>(gpio->getPortNumber(i)), mainboard)));
        }
        return;
      }
      break;
    case MSGID_CONTAINER:
      if (const auto* container = dynamic_cast<const ContainerMessage*>(&message)) {
        for (uint8_t channel : container->getChannels()) {
          if (channel != 0xFF) channelKeys_.insert(static_cast<uint64_t>(makeChannelKey(BUSID_ETHERNET, channel, mainboard)));
        }
        return;
      }
      break;
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT:
      return;
    default:
      break;
  }
  channelKeys_.insert(static_cast<uint64_t>(message.getChannelKey()));
}

void XQDTraceFile::write(const MessageBase& message) {
  const uint16_t id = message.getMessageId();
  if (id == MSGID_FILETIME || id == MSGID_ENDOFFILE || !isOpen()) return;
  const uint64_t t = message.getTimeStamp();
  if (!hasWrittenData_) {
    // A message that cannot be written must not start the file.
    if (!record_.encode(message, TraceFileFormat::fileTimeFor(t))) {
      notifyInvalidMessage(message);
      return;
    }
    firstTimeStamp_ = t;
    const TraceFileFormat::VersionBytes version = TraceFileFormat::versionBytes(TraceFileFormat::kXqdtWriteVersion);
    const uint8_t noTrailerYet[TraceFileFormat::kTrailerOffsetSize] = {};
    writeBytes(TraceFileFormat::kXqdtMagic.data(), TraceFileFormat::kXqdtMagic.size());
    writeBytes(version.data(), version.size());
    writeBytes(qdtVersion_.data(), qdtVersion_.size());
    writeBytes(noTrailerYet, sizeof noTrailerYet);
    fileTime_ = TraceFileFormat::fileTimeFor(t);
    writeRecord(FileTimeMessage(fileTime_, t));  // stored relative: the microseconds within the second
    hasWrittenData_ = true;
  }
  collectChannelKeys(message);
  if (!record_.encode(message, fileTime_)) {
    notifyInvalidMessage(message);
    return;
  }
  writeBytes(record_.data(), record_.size());
  lastTimeStamp_ = t;
  if (id == MSGID_MARKER) notifyMarker(record_.firstPayloadWord());
}

void XQDTraceFile::writeRecord(const MessageBase& message) {
  collectChannelKeys(message);
  if (record_.encode(message, fileTime_)) {
    writeBytes(record_.data(), record_.size());
  } else {
    notifyInvalidMessage(message);
  }
}

bool XQDTraceFile::close() {
  if (isOpen() && hasWrittenData_) {
    for (uint64_t key : channelKeys_) metaInfo_.markChannelHasData(static_cast<int64_t>(key));
    metaInfo_.setStartTime(firstTimeStamp_);
    metaInfo_.setEndTime(lastTimeStamp_);
    channelKeys_.clear();
    const uint64_t trailerOffset = getFileSize();
    // A time zone too long for its record is refused; the meta info then keeps the one it had.
    metaInfo_.setTimeZone(timeZone_);
    for (const TraceFileMetaInfoMessage& item : metaInfo_.toMessages()) writeRecord(item);
    writeRecord(EofMessage(0, lastTimeStamp_));
    uint8_t offsetBytes[TraceFileFormat::kTrailerOffsetSize];
    writeUInt64BE(offsetBytes, trailerOffset);
    overwriteBytes(TraceFileFormat::kXqdtTrailerOffsetOffset, offsetBytes, sizeof offsetBytes);
  }
  return TraceFileBase::close();
}
