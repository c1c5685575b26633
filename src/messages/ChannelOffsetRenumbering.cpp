#include "messages/ChannelOffsetRenumbering.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "common/ClientLogHandler.h"
#include "messages/BusTypeNames.h"
#include "messages/ContainerMessage.h"
#include "messages/InvalidMessage.h"
#include "messages/MessageFactory.h"
#include "messages/MessageIds.h"
#include "messages/TraceRecord.h"
#include "messages/XCP_Message.h"

namespace {

constexpr const char* kMethod = "applyChannelOffsets";

// Ethernet channel numbers from 100 on belong to the FPGA Ethernet ports, counted separately.
constexpr uint8_t kFirstFpgaEthernetChannel = 100;
constexpr uint8_t kTransportCan = 2;
constexpr uint8_t kTransportCanFd = 4;
constexpr uint8_t kProtocolCcp = 1;
constexpr uint8_t kProtocolXcp = 2;

void warn(const std::string& text) { ClientLogHandler::log(LogLevel::Warning, kMethod, text); }

// The record proper inside the caller's bytes: behind the sync word when there is one.
class RecordView {
 public:
  explicit RecordView(std::vector<uint8_t>& raw)
      : raw_(raw), base_(raw.size() >= 2 && raw[0] == 0x55 && raw[1] == 0xAA ? 2 : 0) {}

  bool withSync() const { return base_ != 0; }
  size_t length() const { return raw_.size() - base_; }
  const uint8_t* record() const { return raw_.data() + base_; }
  bool has(size_t offset, size_t width = 1) const { return offset + width <= length(); }
  uint8_t byte(size_t offset) const { return raw_[base_ + offset]; }

  void setByte(size_t offset, uint8_t value) {
    if (has(offset)) raw_[base_ + offset] = value;
  }

  void addToByte(size_t offset, int32_t delta) {
    if (!has(offset)) return;
    uint8_t& b = raw_[base_ + offset];
    b = static_cast<uint8_t>(b + delta);
  }

  // Big-endian 16-bit port numbers every `stride` bytes from byte 14, each only when both of
  // its bytes are there.
  void addToPorts(size_t stride, int32_t delta) {
    for (size_t offset = kRecordHeaderBytes; has(offset, 2); offset += stride) {
      uint8_t* p = raw_.data() + base_ + offset;
      const auto port = static_cast<uint16_t>(((p[0] << 8) | p[1]) + delta);
      p[0] = static_cast<uint8_t>(port >> 8);
      p[1] = static_cast<uint8_t>(port);
    }
  }

  // Puts a re-encoded record in place of the old one; its length may differ.
  void replace(std::vector<uint8_t>&& encoded) { raw_ = std::move(encoded); }

 private:
  std::vector<uint8_t>& raw_;
  size_t base_;
};

int32_t ethernetDelta(uint8_t channel, const ChannelStartOffsets& offsets) {
  return channelOffsetDelta(channel < kFirstFpgaEthernetChannel ? offsets.getEthernetOffset()
                                                                : offsets.getEthernetFPGAEOffset());
}

// The writer of a decoded XCP record need not give back the record's length (bytes behind the
// last field are dropped), so the record is rebuilt rather than written over its old bytes.
void renumberXcp(RecordView& view, const ChannelStartOffsets& offsets) {
  std::unique_ptr<MessageBase> message = createMessage(view.record(), view.length());
  auto* xcp = dynamic_cast<XCP_Message*>(message.get());
  if (xcp == nullptr) {
    warn("XCP record not decodable, channels kept");
    return;
  }
  xcp->addChannelOffsets(static_cast<uint16_t>(channelOffsetDelta(offsets.getCCPXCPOffset())),
                         static_cast<uint16_t>(channelOffsetDelta(offsets.getCANOffset())));
  std::vector<uint8_t> encoded;
  if (xcp->serialize(encoded, view.withSync(), false) == 0) {
    warn("XCP record not writable, channels kept");
    return;
  }
  view.replace(std::move(encoded));
}

// An inner Ethernet or MII message with its channel byte moved by delta, made again from its
// own record so that any class that decodes it carries the new channel. Null when it cannot be
// written or read back.
std::shared_ptr<MessageBase> withShiftedChannel(const MessageBase& message, size_t channelOffset, int32_t delta) {
  std::vector<uint8_t> record;
  if (message.serialize(record, false, false) == 0 || record.size() <= channelOffset) return nullptr;
  record[channelOffset] = static_cast<uint8_t>(record[channelOffset] + delta);
  std::unique_ptr<MessageBase> shifted = createMessage(record.data(), record.size());
  if (shifted == nullptr || dynamic_cast<const InvalidMessage*>(shifted.get()) != nullptr) return nullptr;
  shifted->setModuleIndex(message.getModuleIndex());
  shifted->setSourceName(message.getSourceName());
  return shifted;
}

// Unpacks the container, moves the Ethernet and MII channels of its messages and its channel
// list by the FPGA Ethernet delta, and packs it again (compressed when it was). Packing again
// writes every inner message through its class, so the record stays as it is whenever that
// would lose or change a message: an inner record that does not decode (it would come back as
// an invalid-message record), fewer messages than the container counts, or a failed packing.
void rebuildContainer(RecordView& view, std::vector<uint8_t>& channelList, const ChannelStartOffsets& offsets) {
  const int32_t delta = channelOffsetDelta(offsets.getEthernetFPGAEOffset());
  std::unique_ptr<MessageBase> decoded = createMessage(view.record(), view.length());
  auto* old = dynamic_cast<ContainerMessage*>(decoded.get());
  if (old == nullptr) {
    warn("container record not decodable, channels kept");
    return;
  }
  try {
    ContainerMessage::MessageList messages;
    old->takeMessages(messages);
    if (messages.size() != old->getNumOfMsg()) {
      warn("container record unpacks to " + std::to_string(messages.size()) + " of " +
           std::to_string(old->getNumOfMsg()) + " messages, channels kept");
      return;
    }
    for (ContainerMessage::MessagePtr& message : messages) {
      if (dynamic_cast<const InvalidMessage*>(message.get()) != nullptr) {
        warn("container holds an undecodable record, channels kept");
        return;
      }
      const uint16_t id = message->getMessageId();
      if (id != MSGID_ETHERNET_RX && id != MSGID_ETHERNET_TX && id != MSGID_MII) continue;
      std::shared_ptr<MessageBase> shifted = withShiftedChannel(*message, id == MSGID_MII ? 16 : 14, delta);
      if (shifted == nullptr) {
        warn("container holds a record that cannot be renumbered, channels kept");
        return;
      }
      message = std::move(shifted);
    }

    std::vector<uint8_t> channels;
    channels.reserve(old->getChannels().size());
    for (uint8_t channel : old->getChannels()) channels.push_back(channel == 255 ? 255 : static_cast<uint8_t>(channel + delta));

    const bool hadMessages = !messages.empty();
    ContainerMessage rebuilt(old->isCompressed(), std::move(messages));
    if (hadMessages && rebuilt.getPayload().empty()) {
      warn("container record could not be packed again, channels kept");
      return;
    }
    rebuilt.setChannels(channels);
    rebuilt.setTimeStamp(old->getTimeStamp());
    rebuilt.setFlagWord(old->getFlagWord());
    std::vector<uint8_t> encoded;
    if (rebuilt.serialize(encoded, view.withSync(), false) == 0) {
      warn("container record not writable, channels kept");
      return;
    }
    view.replace(std::move(encoded));
    channelList = std::move(channels);
  } catch (const std::exception& e) {
    warn(std::string("container record not rebuilt, channels kept: ") + e.what());
  }
}

}  // namespace

int32_t channelOffsetDelta(int32_t firstChannel) { return firstChannel == 0 ? 0 : firstChannel - 1; }

void applyChannelOffsets(std::vector<uint8_t>& raw, std::vector<uint8_t>& channelList,
                         const ChannelStartOffsets& offsets) {
  RecordView view(raw);
  if (!view.has(2, 2)) return;
  const auto messageId = static_cast<uint16_t>((view.byte(2) << 8) | view.byte(3));

  switch (messageId) {
    case MSGID_SERIAL:
      view.addToByte(14, channelOffsetDelta(offsets.getSerialOffset()));
      break;
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      if (view.has(14)) view.addToByte(14, ethernetDelta(view.byte(14), offsets));
      break;
    case MSGID_LIN:
      view.addToByte(14, channelOffsetDelta(offsets.getLINOffset()));
      break;
    case MSGID_CAN_EXT:
      view.addToByte(14, channelOffsetDelta(offsets.getCANOffset()));
      break;
    case MSGID_CONTAINER:
      if (offsets.getEthernetFPGAEOffset() >= 2) rebuildContainer(view, channelList, offsets);
      break;
    case MSGID_TTY:
      view.addToByte(14, channelOffsetDelta(offsets.getTTYOffset()));
      break;
    case MSGID_MII:
      view.addToByte(16, channelOffsetDelta(offsets.getMIIOffset()));
      break;
    case MSGID_ANALOG:
      view.addToPorts(9, channelOffsetDelta(offsets.getAnalogOffset()));
      break;
    case MSGID_GPIO:
      view.addToPorts(7, channelOffsetDelta(offsets.getGpioOffset()));
      break;
    case MSGID_FLEXRAY_EXT:
      view.addToByte(15, channelOffsetDelta(offsets.getFlexRayOffset()));
      break;
    case MSGID_CCP_CRO:
    case MSGID_CCP_DTO:
      if (view.has(16)) {
        // The CAN channel sits in the high nibble of byte 14 and wraps within it.
        const uint8_t b = view.byte(14);
        const auto can = static_cast<uint8_t>(((b >> 4) + channelOffsetDelta(offsets.getCANOffset())) & 0x0F);
        view.setByte(14, static_cast<uint8_t>(can << 4 | (b & 0x0F)));
        view.addToByte(16, channelOffsetDelta(offsets.getCCPXCPOffset()));
      }
      break;
    case MSGID_XCP: {
      const bool canTransport = view.has(14) && (view.byte(14) == kTransportCan || view.byte(14) == kTransportCanFd);
      if ((canTransport && offsets.getCANOffset() >= 2) || offsets.getCCPXCPOffset() >= 2) renumberXcp(view, offsets);
      break;
    }
    case MSGID_ECU_LOG:
      if (view.has(16) && (view.byte(15) == kProtocolCcp || view.byte(15) == kProtocolXcp))
        view.addToByte(16, channelOffsetDelta(offsets.getCCPXCPOffset()));
      break;
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT:
      if (view.has(15) && view.byte(14) == BUSID_ETHERNET) view.addToByte(15, ethernetDelta(view.byte(15), offsets));
      else if (view.has(15) && view.byte(14) == BUSID_MII)
        view.addToByte(15, channelOffsetDelta(offsets.getMIIOffset()));
      break;
    default:
      break;
  }
}
