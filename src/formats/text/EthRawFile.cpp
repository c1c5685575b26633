#include "formats/text/EthRawFile.h"

#include <cstdint>
#include <vector>

#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/system/MarkerMessage.h"

const FormatInfo& EthRawFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".raw");
    info.setId("RAW_ETHERNET");
    info.setBinary(true);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "Ethernet Raw Format"}, {"en", "Ethernet Raw Format"}});
    info.setSupportedChannels({CH_ETHERNET, CH_MII});
    return info;
  }();
  return description;
}

EthRawFile::EthRawFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_ETHERNET_RX, MSGID_ETHERNET_TX, MSGID_MII, MSGID_MARKER};
}

void EthRawFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  if (message.getMessageId() == MSGID_MARKER) {
    // Nothing in the file shows a marker; before the first frame it is not even reported, so that
    // a file opened by markers alone stays empty and unnamed by them.
    if (!hasWrittenData_) return;
    const auto* marker = dynamic_cast<const MarkerMessage*>(&message);
    notifyMarker(marker != nullptr ? marker->getMarkerNumber() : 0);
    return;
  }
  const std::vector<uint8_t>* frame = nullptr;
  if (message.getMessageId() == MSGID_MII) {
    if (const auto* mii = dynamic_cast<const MIITraceMessage*>(&message)) frame = &mii->getFrame();
  } else if (const auto* ethernet = dynamic_cast<const EthernetTraceMessage*>(&message)) {
    frame = &ethernet->getFrame();
  }
  if (frame == nullptr) return;
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  if (!frame->empty()) writeBytes(frame->data(), frame->size());
  lastTimeStamp_ = message.getTimeStamp();
}
