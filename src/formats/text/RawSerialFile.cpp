#include "formats/text/RawSerialFile.h"

#include "conversion/text/MessageCast.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/inputs/TTYTraceMessage.h"
#include "messages/system/MarkerMessage.h"

const FormatInfo& RawSerialFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension("_RAW.txt");
    info.setId("RAW_SERIAL");
    info.setBinary(true);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "Raw Serial Format"}, {"en", "Raw Serial Format"}});
    info.setSupportedChannels({CH_SERIAL, CH_TTY});
    return info;
  }();
  return description;
}

RawSerialFile::RawSerialFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_SERIAL, MSGID_MARKER, MSGID_TTY};
}

void RawSerialFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  const uint16_t id = message.getMessageId();
  if (id == MSGID_MARKER) {
    const auto* marker = messageAs<MarkerMessage>(message);
    if (marker != nullptr && hasWrittenData_) notifyMarker(marker->getMarkerNumber());
    return;
  }
  const std::string* data = nullptr;
  if (id == MSGID_TTY) {
    if (const auto* record = messageAs<TTYTraceMessage>(message)) data = &record->getData();
  } else if (const auto* record = messageAs<SerialDataTraceMessage>(message)) {
    data = &record->getData();  // whatever protocol the logger decoded: the bytes as received
  }
  if (data == nullptr) return;
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  writeBytes(reinterpret_cast<const uint8_t*>(data->data()), data->size());
  lastTimeStamp_ = message.getTimeStamp();
}
