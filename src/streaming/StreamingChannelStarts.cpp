#include "streaming/StreamingChannelStarts.h"

#include <vector>

#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelOffsetRenumbering.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageBase.h"

namespace StreamingChannelStarts {
namespace {

int32_t delta(int32_t start) { return channelOffsetDelta(start); }

// The channel a record carries in its bytes (the message's own when it keeps none).
uint8_t recordChannel(const MessageBase& message, uint8_t fallback) {
  const std::vector<uint8_t>& raw = message.getByteArray();
  if (raw.size() < 4) return fallback;
  const size_t sync = (raw[0] == 0x55 && raw[1] == 0xAA) ? 2 : 0;
  return MessageArray::getChannelByte(raw.data() + sync, raw.size() - sync);
}

int32_t ethernetShift(uint8_t channel, const ChannelStartOffsets& starts) {
  return channel < 100 ? delta(starts.getEthernetOffset()) : delta(starts.getEthernetFPGAEOffset());
}

int32_t busShift(int32_t bus, uint8_t channel, const ChannelStartOffsets& starts) {
  switch (bus) {
    case BUSID_CAN: return delta(starts.getCANOffset());
    case BUSID_SERIAL: return delta(starts.getSerialOffset());
    case BUSID_FLEXRAY: return delta(starts.getFlexRayOffset());
    case BUSID_LIN: return delta(starts.getLINOffset());
    case BUSID_ETHERNET: return ethernetShift(channel, starts);
    case BUSID_ANALOG: return delta(starts.getAnalogOffset());
    case BUSID_GPIO: return delta(starts.getGpioOffset());
    case BUSID_MII: return delta(starts.getMIIOffset());
    default: return 0;
  }
}

void moveRecordBytes(MessageBase& message, const ChannelStartOffsets& starts) {
  if (message.getByteArray().size() <= 2) return;
  StreamingChannelStarts::moveRecordBytes(message.mutableByteArray(), starts);
}

}  // namespace

void moveRecordBytes(std::vector<uint8_t>& raw, const ChannelStartOffsets& starts) {
  std::vector<uint8_t> channels;
  applyChannelOffsets(raw, channels, starts);
}

int32_t shiftOfRecord(uint16_t messageId, uint8_t channel, const ChannelStartOffsets& starts) {
  switch (messageId) {
    case MSGID_CAN_EXT: return delta(starts.getCANOffset());
    case MSGID_SERIAL: return delta(starts.getSerialOffset());
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: return ethernetShift(channel, starts);
    case MSGID_FLEXRAY_EXT: return delta(starts.getFlexRayOffset());
    case MSGID_LIN: return delta(starts.getLINOffset());
    default: return 0;
  }
}

int32_t shiftOf(const MessageBase& message, const ChannelStartOffsets& starts) {
  switch (message.getMessageId()) {
    case MSGID_CAN_EXT:
    case MSGID_SERIAL:
    case MSGID_FLEXRAY_EXT:
    case MSGID_LIN: return shiftOfRecord(message.getMessageId(), 0, starts);
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      const int64_t key = message.getChannelKey();
      return shiftOfRecord(message.getMessageId(), recordChannel(message, static_cast<uint8_t>(key & 0xFF)), starts);
    }
    case MSGID_MII: return delta(starts.getMIIOffset());
    case MSGID_ANALOG: return delta(starts.getAnalogOffset());
    case MSGID_GPIO: return delta(starts.getGpioOffset());
    case MSGID_ECU_LOG: return delta(starts.getCCPXCPOffset());
    case MSGID_PHY_STATUS: {
      const auto* phy = dynamic_cast<const PhyStatusMessage*>(&message);
      if (phy == nullptr) return 0;
      if (phy->getBusType() == BUSID_ETHERNET) return ethernetShift(phy->getChannel(), starts);
      if (phy->getBusType() == BUSID_MII) return delta(starts.getMIIOffset());
      return 0;
    }
    case MSGID_BUSLOADEXT: {
      const auto* load = dynamic_cast<const BusLoadExtMessage*>(&message);
      return load == nullptr ? 0 : busShift(load->getBus(), load->getChannel(), starts);
    }
    default: return 0;
  }
}

void apply(MessageBase& message, const ChannelStartOffsets& starts) {
  if (!starts.hasOffsets()) return;
  switch (message.getMessageId()) {
    case MSGID_CCP_CRO:
      if (auto* ccp = dynamic_cast<CCP_CRO_Message*>(&message)) {
        ccp->setEcuChannel(static_cast<uint8_t>(ccp->getEcuChannel() + delta(starts.getCCPXCPOffset())));
        ccp->setChannel(static_cast<uint8_t>(ccp->getChannel() + delta(starts.getCANOffset())));
        moveRecordBytes(message, starts);
      }
      return;
    case MSGID_XCP:
      if (auto* xcp = dynamic_cast<XCP_Message*>(&message)) {
        // Only the CAN transports carry a CAN channel; the message adds that one itself.
        xcp->addChannelOffsets(static_cast<uint16_t>(delta(starts.getCCPXCPOffset())),
                               static_cast<uint16_t>(delta(starts.getCANOffset())));
        moveRecordBytes(message, starts);
      }
      return;
    case MSGID_BUSLOADEXT: {
      const int32_t shift = shiftOf(message, starts);
      if (shift == 0) return;
      message.shiftChannel(shift);
      if (message.getByteArray().empty()) return;
      std::vector<uint8_t>& raw = message.mutableByteArray();
      const size_t at = (raw.size() >= 2 && raw[0] == 0x55 && raw[1] == 0xAA) ? 18 : 16;
      if (raw.size() > at) raw[at] = static_cast<uint8_t>(raw[at] + shift);
      return;
    }
    default: {
      const int32_t shift = shiftOf(message, starts);
      if (shift == 0) return;
      message.shiftChannel(shift);
      moveRecordBytes(message, starts);
    }
  }
}

}  // namespace StreamingChannelStarts
