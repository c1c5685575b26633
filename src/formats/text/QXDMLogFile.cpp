#include "formats/text/QXDMLogFile.h"

#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageIds.h"

const FormatInfo& QXDMLogFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".qmdl");
    info.setId("QXDM_RAW_SERIAL");
    info.setBinary(true);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "Qualcomm Memory Device Log File"}, {"en", "Qualcomm Memory Device Log File"}});
    info.setSupportedChannels({CH_TTY});
    return info;
  }();
  return description;
}

QXDMLogFile::QXDMLogFile() {
  formatInfo_ = formatDescription();
  acceptedMessageIds_.insert({MSGID_MARKER, MSGID_TTY});
}

void QXDMLogFile::write(const MessageBase& message) {
  if (isAcceptedMessage(message)) RawSerialFile::write(message);
}
