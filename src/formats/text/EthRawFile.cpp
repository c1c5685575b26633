#include "formats/text/EthRawFile.h"

#include <cstdint>
#include <typeinfo>
#include <vector>

#include "conversion/text/MessageCast.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace ethrawfile {

// The frame of a record of an accepted ID; null for a message of another class. The classes the
// message factory makes are recognised without a search of the class tree: this runs per frame.
const std::vector<uint8_t>* frameOf(const MessageBase& message) {
  const std::type_info& type = typeid(message);
  if (type == typeid(EthernetTraceMessage_RX)) return &static_cast<const EthernetTraceMessage_RX&>(message).getFrame();
  if (type == typeid(EthernetTraceMessage_TX)) return &static_cast<const EthernetTraceMessage_TX&>(message).getFrame();
  if (type == typeid(MIITraceMessage)) return &static_cast<const MIITraceMessage&>(message).getFrame();
  if (message.getMessageId() == MSGID_MII) {
    const auto* mii = messageAs<MIITraceMessage>(message);
    return mii != nullptr ? &mii->getFrame() : nullptr;
  }
  const auto* ethernet = messageAs<EthernetTraceMessage, EthernetTraceMessage_RX, EthernetTraceMessage_TX>(message);
  return ethernet != nullptr ? &ethernet->getFrame() : nullptr;
}

}  // namespace ethrawfile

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
    const auto* marker = messageAs<MarkerMessage>(message);
    notifyMarker(marker != nullptr ? marker->getMarkerNumber() : 0);
    return;
  }
  const std::vector<uint8_t>* frame = ethrawfile::frameOf(message);
  if (frame == nullptr) return;
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  if (!frame->empty()) writeBytes(frame->data(), frame->size());
  lastTimeStamp_ = message.getTimeStamp();
}
