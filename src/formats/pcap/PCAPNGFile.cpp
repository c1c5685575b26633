#include "formats/pcap/PCAPNGFile.h"

#include <algorithm>
#include <array>
#include <string>

#include "device/base/ChannelTypeCodes.h"
#include "formats/pcap/CapturedFrame.h"
#include "formats/pcap/PcapBytes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"

// Named, not anonymous: the library builds in unity mode.
namespace pcapngfile {

constexpr uint32_t kSectionHeaderType = 0x0A0D0D0A;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint32_t kSectionHeaderLength = 28;
constexpr uint32_t kInterfaceType = 1;
constexpr uint32_t kPacketType = 6;
// Block type, total length, interface, two time-stamp halves and both lengths.
constexpr uint32_t kPacketHeadLength = 28;
// Head and the repeated total length.
constexpr uint32_t kPacketFrameLength = kPacketHeadLength + 4;
// Type, total length, link type, reserved, snap length, the time resolution option (8 bytes),
// the name option's head (4), end of options (4) and the repeated total length.
constexpr uint32_t kInterfaceFixedLength = 36;
constexpr size_t kSnapLengthOffset = 12;
constexpr uint16_t kOptionEnd = 0;
constexpr uint16_t kOptionName = 2;
constexpr uint16_t kOptionTimeResolution = 9;
constexpr uint8_t kMicroseconds = 6;
// The longest name an option's 16-bit length holds.
constexpr size_t kLongestName = 0xFFFF;

}  // namespace pcapngfile

const FormatInfo& PCAPNGFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".pcapng");
    info.setId("PCAPNG");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "Wireshark - pcapng"}, {"en", "Wireshark - pcapng"}});
    info.setSupportedChannels({CH_MOST150_MEP, CH_ETHERNET, CH_MII});
    return info;
  }();
  return description;
}

std::optional<uint32_t> PCAPNGFile::packetBlockLength(uint64_t frameLength) {
  const uint64_t total = pcapngfile::kPacketFrameLength + frameLength + pcapbytes::paddingOf(frameLength);
  if (total > 0xFFFFFFFFULL) return std::nullopt;
  return static_cast<uint32_t>(total);
}

PCAPNGFile::PCAPNGFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_MOST150, MSGID_MARKER, MSGID_ETHERNET_RX, MSGID_MII};
}

void PCAPNGFile::addChannel(const Channel& channel) {
  interfaceIds_[channel.getUniqueKey()] = static_cast<uint32_t>(channels_.size());
  channels_.push_back(channel);
  // The file has its interfaces already: this one follows them, before any frame names it.
  if (hasWrittenData_ && isOpen()) writeInterfaceBlock(channel);
}

uint32_t PCAPNGFile::getInterfaceId(const MessageBase& message) const {
  const auto found = interfaceIds_.find(message.getChannelKey());
  return found == interfaceIds_.end() ? kNoInterface : found->second;
}

void PCAPNGFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) {
    notifyInvalidMessage(message);
    return;
  }
  if (!filter_.accepts(message)) return;
  CapturedFrame frame;
  if (!frameToStore(message, hasWrittenData_, frame, [this](uint16_t number) { notifyMarker(number); },
                    [this, &message] { notifyInvalidMessage(message); }))
    return;
  // An Ethernet or MII record without frame bytes has nothing to capture; a MOST150 packet
  // always has its address and CRC.
  const std::optional<uint32_t> blockLength = packetBlockLength(frame.length());
  if (frame.length() == 0 || !blockLength) {
    notifyInvalidMessage(message);
    return;
  }
  if (!hasWrittenData_) {
    writeHeader();
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  writePacket(message, frame, *blockLength);
  lastTimeStamp_ = message.getTimeStamp();
}

void PCAPNGFile::writeHeader() {
  namespace pb = pcapbytes;
  std::array<uint8_t, pcapngfile::kSectionHeaderLength> block{};
  uint8_t* at = pb::put32(block.data(), pcapngfile::kSectionHeaderType);
  at = pb::put32(at, pcapngfile::kSectionHeaderLength);
  at = pb::put32(at, pcapngfile::kByteOrderMagic);
  at = pb::put16(at, 1);
  at = pb::put16(at, 0);
  at = pb::put64(at, ~uint64_t{0});
  pb::put32(at, pcapngfile::kSectionHeaderLength);
  writeBytes(block.data(), block.size());
  interfaces_.clear();
  for (const Channel& channel : channels_) writeInterfaceBlock(channel);
}

void PCAPNGFile::writeInterfaceBlock(const Channel& channel) {
  namespace pb = pcapbytes;
  namespace pf = pcapngfile;
  // A name that the option's length cannot hold is left out rather than cut: the interface
  // keeps its place and number.
  const std::string& name = channel.getNameText();
  const size_t nameLength = name.size() <= pf::kLongestName ? name.size() : 0;
  const uint32_t padding = pb::paddingOf(nameLength);
  const auto total = static_cast<uint32_t>(pf::kInterfaceFixedLength + nameLength + padding);
  std::vector<uint8_t> block(total, 0);
  uint8_t* at = pb::put32(block.data(), pf::kInterfaceType);
  at = pb::put32(at, total);
  at = pb::put16(at, pb::kLinkTypeEthernet);
  at = pb::put16(at, 0);
  at = pb::put32(at, pb::kDefaultSnapLength);
  at = pb::put16(at, pf::kOptionTimeResolution);
  at = pb::put16(at, 1);
  *at = pf::kMicroseconds;
  at += 4;
  at = pb::put16(at, pf::kOptionName);
  at = pb::put16(at, static_cast<uint16_t>(nameLength));
  if (nameLength > 0) name.copy(reinterpret_cast<char*>(at), nameLength);
  at += nameLength + padding;
  at = pb::put16(at, pf::kOptionEnd);
  at = pb::put16(at, 0);
  pb::put32(at, total);
  interfaces_.push_back({getFileSize(), pb::kDefaultSnapLength});
  writeBytes(block.data(), block.size());
}

uint32_t PCAPNGFile::interfaceFor(const MessageBase& message) {
  const int64_t key = message.getChannelKey();
  const auto found = interfaceIds_.find(key);
  if (found != interfaceIds_.end()) return found->second;
  Channel channel(key);
  channel.setName(channel.getDisplayName());
  addChannel(channel);
  return interfaceIds_[key];
}

void PCAPNGFile::writePacket(const MessageBase& message, const CapturedFrame& frame, uint32_t blockLength) {
  namespace pb = pcapbytes;
  const uint32_t id = interfaceFor(message);
  const auto length = static_cast<uint32_t>(frame.length());
  if (id < interfaces_.size() && length > interfaces_[id].snapLength) {
    // Announce the longer frame rather than cut it.
    std::array<uint8_t, 4> snap{};
    pb::put32(snap.data(), length);
    if (overwriteBytes(interfaces_[id].offset + pcapngfile::kSnapLengthOffset, snap.data(), snap.size()))
      interfaces_[id].snapLength = length;
  }
  const uint64_t stamp = message.getTimeStamp();
  const uint32_t padding = pb::paddingOf(length);
  std::array<uint8_t, pcapngfile::kPacketHeadLength> head{};
  uint8_t* at = pb::put32(head.data(), pcapngfile::kPacketType);
  at = pb::put32(at, blockLength);
  at = pb::put32(at, id);
  at = pb::put32(at, static_cast<uint32_t>(stamp >> 32));
  at = pb::put32(at, static_cast<uint32_t>(stamp));
  at = pb::put32(at, length);
  pb::put32(at, length);
  // Small blocks, the many, are assembled in place; a block longer than the output's buffer
  // goes span by span.
  if (uint8_t* out = room(blockLength)) {
    std::copy(head.begin(), head.end(), out);
    out = frame.copyTo(out + head.size());
    for (uint32_t i = 0; i < padding; ++i) *out++ = 0;
    pb::put32(out, blockLength);
    commitRoom(blockLength);
    return;
  }
  writeBytes(head.data(), head.size());
  frame.eachSpan([this](const uint8_t* bytes, size_t size) { writeBytes(bytes, size); });
  std::array<uint8_t, 8> trailer{};
  pb::put32(trailer.data() + padding, blockLength);
  writeBytes(trailer.data(), padding + 4);
}
