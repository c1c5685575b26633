// Ethernet, MII and PHY status messages as BLF objects.
//
// Ethernet frames recorded in spy mode (IDs 4 and 8) and MII frames (ID 14) become Ethernet
// frame objects (type 71): the MAC addresses, the type and a VLAN tag in fields, the rest of the
// frame as payload behind them. MII frames that are too short or were received with an error
// become receive errors (102). PHY status records (IDs 31 and 32) become link status objects
// (103) and signal quality objects (114) when the channel's value changed; the first MII frame of
// a channel says that its signal quality is unknown.
//
// Objects with variable data carry a pointer to it; the library copies the bytes during the
// call, so the payload is read in place from the message.

#include <vector>

#include "formats/blf/BLFFile.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"

namespace blfethernet {

constexpr size_t kMacHeaderBytes = 14;
constexpr size_t kVlanHeaderBytes = 18;
constexpr uint16_t kVlanTpid = 0x8100;

// Receive error codes.
constexpr uint32_t kErrorFrameTooShort = 1;
constexpr uint32_t kErrorCrc = 3;

// The fixed fields of a receive error that follow its first field, up to the frame data.
constexpr uint16_t kReceiveErrorFieldBytes = 18;

uint8_t sqiFromRaw(uint8_t raw) {
  if (raw == 0) return 0;
  if (raw <= 3) return 1;
  if (raw <= 7) return static_cast<uint8_t>(raw - 2);
  return kNoSignalQuality;
}

uint16_t bigEndian16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

}  // namespace blfethernet

bool BLFFile::writeEthernet(const MessageBase& message) {
  switch (message.getMessageId()) {
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      return writeEthernetSpyFrame(message);
    case MSGID_MII:
      return writeMiiFrame(message);
    case MSGID_PHY_STATUS:
      return writePhyStatus(message);
    case MSGID_PHY_STATUS_EXT:
      return writePhyStatusExt(message);
    default:
      return false;
  }
}

bool BLFFile::writeEthernetSpyFrame(const MessageBase& message) {
  const auto* ethernet = dynamic_cast<const EthernetTraceMessage*>(&message);
  const bool spy = ethernet != nullptr && (ethernet->getProtocol() == ETHPROTO_SPYMODE ||
                                           ethernet->getProtocol() == ETHPROTO_MII);
  // Only spy channels record whole frames; the others hold what the logger received as a peer.
  if (!spy || ethernet->getFrame().size() < blfethernet::kMacHeaderBytes) {
    notifyInvalidMessage(message);
    return false;
  }
  if (!ethernetFilter_.accepts(message)) return false;
  const uint16_t direction = message.getMessageId() == MSGID_ETHERNET_TX ? 1 : 0;
  return writeEthernetFrameObject(message, ethernet->getFrame(), ethernet->getChannel(), direction);
}

bool BLFFile::writeEthernetFrameObject(const MessageBase& message, const std::vector<uint8_t>& frame, uint8_t channel,
                                       uint16_t direction) {
  const uint8_t* bytes = frame.data();
  const bool vlan = blfethernet::bigEndian16(bytes + 12) == blfethernet::kVlanTpid;
  const size_t headerBytes = vlan ? blfethernet::kVlanHeaderBytes : blfethernet::kMacHeaderBytes;
  // The payload length field counts 16 bits: a longer payload would be cut.
  if (frame.size() < headerBytes || frame.size() - headerBytes > 0xFFFF) {
    notifyInvalidMessage(message);
    return false;
  }
  blf::EthernetFrame object{};
  if (!initHeader(object, blf::kEthernetFrame, message.getTimeStamp())) return false;
  const size_t payload = frame.size() - headerBytes;
  object.header.base.objectSize = static_cast<uint32_t>(sizeof object + payload);
  std::copy(bytes + 6, bytes + 12, object.sourceAddress);
  object.channel = static_cast<uint16_t>(channel + 1);
  std::copy(bytes, bytes + 6, object.destinationAddress);
  object.direction = direction;
  if (vlan) {
    object.type = blfethernet::bigEndian16(bytes + 16);
    object.tpid = blfethernet::kVlanTpid;
    object.tci = blfethernet::bigEndian16(bytes + 14);
  } else {
    object.type = blfethernet::bigEndian16(bytes + 12);
  }
  object.payloadLength = static_cast<uint16_t>(payload);
  object.payload = payload == 0 ? nullptr : bytes + headerBytes;
  writeObject(object.header.base);
  lastTimeStamp_ = message.getTimeStamp();
  return true;
}

bool BLFFile::writeMiiFrame(const MessageBase& message) {
  const auto* mii = dynamic_cast<const MIITraceMessage*>(&message);
  if (mii == nullptr) return false;
  const uint8_t channel = mii->getChannel();
  // Until a PHY status says otherwise, the channel's signal quality is unknown.
  if (ethernet_.signalQuality.count(channel) == 0)
    writeSignalQuality(channel, blfethernet::kNoSignalQuality, message.getTimeStamp());
  const std::vector<uint8_t>& frame = mii->getFrame();
  const uint16_t direction = mii->direction == 0 ? 0 : 1;
  // The status byte tells of a frame received with a CRC error.
  const bool crcError = mii->status != 0;
  if (frame.size() >= blfethernet::kMacHeaderBytes && !crcError)
    return writeEthernetFrameObject(message, frame, channel, direction);

  if (frame.size() > 0xFFFF) {
    notifyInvalidMessage(message);
    return false;
  }
  blf::EthernetReceiveError object{};
  if (!initHeader(object, blf::kEthernetReceiveError, message.getTimeStamp())) return false;
  object.header.base.objectSize = static_cast<uint32_t>(sizeof object + frame.size());
  object.structLength = blfethernet::kReceiveErrorFieldBytes;
  object.channel = static_cast<uint16_t>(channel + 1);
  object.direction = direction;
  object.frameDataLength = static_cast<uint16_t>(frame.size());
  object.error = frame.size() < blfethernet::kMacHeaderBytes ? blfethernet::kErrorFrameTooShort : blfethernet::kErrorCrc;
  object.frameData = frame.empty() ? nullptr : frame.data();
  writeObject(object.header.base);
  lastTimeStamp_ = message.getTimeStamp();
  return true;
}

void BLFFile::writeSignalQuality(uint8_t channel, uint8_t quality, uint64_t timeStamp) {
  blf::EthernetStatistic object{};
  if (!initHeader(object, blf::kEthernetStatistic, timeStamp)) return;
  object.channel = static_cast<uint16_t>(channel + 1);
  object.signalQuality = quality;
  writeObject(object.header.base);
  // Remembered whatever the library said: the next record compares with what was meant.
  ethernet_.signalQuality[channel] = quality;
}

bool BLFFile::updateLinkStatus(uint8_t channel, int32_t status, uint64_t timeStamp) {
  const auto known = ethernet_.linkStatus.find(channel);
  const bool changed = known == ethernet_.linkStatus.end() || known->second != status;
  ethernet_.linkStatus[channel] = status;
  if (!changed) return false;
  blf::EthernetStatus object{};
  if (!initHeader(object, blf::kEthernetStatus, timeStamp)) return false;
  object.channel = static_cast<uint16_t>(channel + 1);
  object.flags = blf::kEthernetStatusLinkStatus;
  object.linkStatus = static_cast<uint8_t>(status);
  writeObject(object.header.base);
  return true;
}

bool BLFFile::updateSignalQuality(uint8_t channel, uint8_t quality, uint64_t timeStamp) {
  const auto known = ethernet_.signalQuality.find(channel);
  bool changed;
  if (known == ethernet_.signalQuality.end()) {
    // A quality that was unknown becomes known: unknown just before, when that keeps the
    // file's objects in time order, else at the same time.
    const bool earlier = lastTimeStamp_ < timeStamp && timeStamp - 1 >= measurementStart_;
    writeSignalQuality(channel, blfethernet::kNoSignalQuality, earlier ? timeStamp - 1 : timeStamp);
    changed = true;
  } else {
    changed = known->second != quality;
  }
  if (changed) writeSignalQuality(channel, quality, timeStamp);
  return changed;
}

bool BLFFile::writePhyStatus(const MessageBase& message) {
  const auto* status = dynamic_cast<const PhyStatusMessage*>(&message);
  if (status == nullptr) return false;
  const uint64_t time = message.getTimeStamp();
  const bool changedLink = updateLinkStatus(status->getChannel(), status->getLinkStateWithFallback(), time);
  const uint8_t quality = blfethernet::sqiFromRaw(status->getSqiClass());
  bool changedQuality = false;
  if (quality != blfethernet::kNoSignalQuality)
    changedQuality = updateSignalQuality(status->getChannel(), quality, time);
  if (changedLink || changedQuality) lastTimeStamp_ = time;
  return true;
}

bool BLFFile::writePhyStatusExt(const MessageBase& message) {
  const auto* status = dynamic_cast<const PhyStatusExtMessage*>(&message);
  if (status == nullptr) return false;
  if (updateLinkStatus(status->getChannel(), status->getLinkStateWithFallback(), message.getTimeStamp()))
    lastTimeStamp_ = message.getTimeStamp();
  return true;
}
