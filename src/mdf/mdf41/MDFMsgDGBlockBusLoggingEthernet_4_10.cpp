/*
 * Turns Ethernet and MII messages into records of fixed width whose payload goes to the group's
 * signal data. setup takes the channel from the first message and lays out the members. addData
 * lets takenFrame pick the raw frame out of either message class, checks channel and length,
 * splits the 14 header bytes into members and appends the rest as payload. The checks come before
 * startRecord, so a refused message leaves no started record behind.
 */
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingEthernet_4_10.h"

#include "mdf/mdf41/MDF41MessageCast.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"

#include <vector>

namespace mdf41 {
namespace buslogeth {

// SI bus type of Ethernet.
constexpr uint8_t kBusTypeEthernet = 7;

constexpr const char* kBusChannelText = "Logical bus channel number the frame was received.";
constexpr const char* kDestinationText = "Address of target node as 48-bit \"MAC address\".";
constexpr const char* kSourceText = "Address of sending node as 48-bit \"MAC address\".";
constexpr const char* kEtherTypeText = "EtherType which indicates the protocol for the Ethernet payload data.";
// addData writes one number into this member and DataLength, since a frame is stored whole or
// refused.
constexpr const char* kReceivedText = "Number of detected/received bytes for optional VLAN-tags and payload data.";
constexpr const char* kDataLengthText = "Number of actually stored bytes for optional VLAN-tags and payload data.";
constexpr const char* kPayloadText = "Optional VLAN-tags and payload data bytes of the Ethernet frame.";

// The frame and logger channel of a record the group takes, by its ID: spy-mode Ethernet
// records (the other capture kinds carry no bus frame) and MII records. Null for anything else.
const std::vector<uint8_t>* takenFrame(const MessageBase& message, uint8_t& channel) {
  // channel is set just before a frame is returned, so it means nothing after null. The result
  // points at what getFrame refers to, without a copy, so use it while the message still exists.
  switch (message.getMessageId()) {
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      const auto* ethernet = mdf41::messageAs<EthernetTraceMessage>(message);
      if (ethernet == nullptr ||
          (ethernet->getProtocol() != ETHPROTO_SPYMODE && ethernet->getProtocol() != ETHPROTO_MII)) {
        return nullptr;
      }
      channel = ethernet->getChannel();
      return &ethernet->getFrame();
    }
    case MSGID_MII: {
      const auto* mii = mdf41::messageAs<MIITraceMessage>(message);
      if (mii == nullptr) {
        return nullptr;
      }
      channel = mii->getChannel();
      return &mii->getFrame();
    }
    default:
      return nullptr;
  }
}

} // namespace buslogeth
} // namespace mdf41

MDFMsgDGBlockBusLoggingEthernet_4_10::MDFMsgDGBlockBusLoggingEthernet_4_10(const MessageBase& message,
                                                                           std::string networkName,
                                                                           const LogInstance* creator,
                                                                           std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockBusLoggingBase_4_10(creator, std::move(networkName), sink, blockLimit) {
  MDFMsgDGBlockBusLoggingEthernet_4_10::setup(message);
}

bool MDFMsgDGBlockBusLoggingEthernet_4_10::setup(const MessageBase& message) {
  using namespace mdf41::buslogeth;
  uint8_t channel = 0;
  // Any capture kind will do to set the group up; the choice by ID and kind is made per record in
  // takenFrame.
  const auto* ethernet = mdf41::messageAs<EthernetTraceMessage>(message);
  const auto* mii = mdf41::messageAs<MIITraceMessage>(message);
  if (ethernet != nullptr) {
    channel = ethernet->getChannel();
  } else if (mii != nullptr) {
    channel = mii->getChannel();
  } else {
    logCannotCast("MDFMsgDGBlockBusLoggingEthernet_4_10::setup", message);
  }
  setupGroup("ETH", "ETH_Frame", kRecordBytes, kBusTypeEthernet, channel);
  uint32_t byteOffset = 8;
  addByteChannel(byteOffset, "BusChannel", 1, kBusChannelText);
  addByteChannel(byteOffset, "Destination", 6, kDestinationText, nullptr, ByteMember::ByteArray);
  addByteChannel(byteOffset, "Source", 6, kSourceText, nullptr, ByteMember::ByteArray);
  addByteChannel(byteOffset, "EtherType", 2, kEtherTypeText);
  addByteChannel(byteOffset, "ReceivedDataByteCount", 2, kReceivedText);
  addByteChannel(byteOffset, "DataLength", 2, kDataLengthText);
  // Has to stay the last member; its 8 offset bytes complete the 35 (8 + 1 + 6 + 6 + 2 + 2 + 2 +
  // 8).
  addVLSDDataChannel(byteOffset, "DataBytes", 8, kPayloadText);
  usable_ = ethernet != nullptr || mii != nullptr;
  return usable_;
}

uint64_t MDFMsgDGBlockBusLoggingEthernet_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  uint8_t channel = 0;
  const std::vector<uint8_t>* frame = usable_ ? mdf41::buslogeth::takenFrame(message, channel) : nullptr;
  // The minimum is tested before the subtraction, which is unsigned and would wrap for a shorter
  // frame. 14 bytes pass with an empty payload, 65549 leave the largest count of 65535, and 65550
  // are refused.
  if (frame == nullptr || channel != getChannel() || frame->size() < kFrameHeaderBytes ||
      frame->size() - kFrameHeaderBytes > kMaxStoredBytes) {
    logError("MDFMsgDGBlockBusLoggingEthernet_4_10::addData", "Wrong trace message");
    return 0;
  }
  const uint8_t* bytes = frame->data();
  const auto stored = static_cast<uint32_t>(frame->size() - kFrameHeaderBytes);
  RecordFields record(startRecord(timeStamp, kRecordBytes));
  // The logger channel + 1, as on every bus; the addresses as byte arrays in wire order.
  record.value(static_cast<uint64_t>(channel) + 1, 1);
  record.bytes(bytes, 6).bytes(bytes + 6, 6);
  // EtherType bytes 08 00 are read as 0x0800, which value then stores little-endian as 00 08.
  record.value((static_cast<uint32_t>(bytes[12]) << 8) | bytes[13], 2).value(stored, 2).value(stored, 2);
  // Comes after the other members because RecordFields just moves forward, and the offset belongs
  // at byte 27. A 60-byte frame appends 46 bytes here, and addData returns 35 + 46 = 81.
  appendPayload(record, bytes + kFrameHeaderBytes, stored);
  return finishRecord(kRecordBytes, stored);
}
