#include "messages/core/ChannelOffsetRenumbering.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "common/ClientLogHandler.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/core/TraceRecord.h"
#include "messages/ccpxcp/XCP_Message.h"

namespace {

constexpr const char* kChannelOffsetRenumberingMethod = "applyChannelOffsets";

// Ethernet channel numbers from 100 on belong to the FPGA Ethernet ports, counted separately.
constexpr uint8_t kFirstFpgaEthernetChannel = 100;
constexpr uint8_t kChannelOffsetRenumberingTransportCan = 2;
constexpr uint8_t kChannelOffsetRenumberingTransportCanFd = 4;
constexpr uint8_t kProtocolCcp = 1;
constexpr uint8_t kProtocolXcp = 2;
// A container record's channel list starts behind the header and its fixed fields.

void warn(const std::string& text) { ClientLogHandler::log(LogLevel::Warning, kChannelOffsetRenumberingMethod, text); }

// The record proper inside the caller's bytes: behind the sync word when there is one, and up to
// the end its length word gives. Bytes behind that end belong to no field of this record and are
// never changed.
class RecordView {
 public:
  explicit RecordView(std::vector<uint8_t>& raw) : raw_(raw), base_(syncBytes(raw)) {
    const size_t available = raw.size() - base_;
    length_ = available >= 2 ? std::min(available, size_t(readUInt16BE(raw.data() + base_)) + 2) : available;
  }

  bool withSync() const { return base_ != 0; }
  size_t length() const { return length_; }
  // Where the record ends in the caller's bytes.
  size_t end() const { return base_ + length_; }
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

  const std::vector<uint8_t>& bytes() const { return raw_; }

  // Puts a re-encoded record in place of the old one; its length may differ.
  void replace(std::vector<uint8_t>&& encoded) { raw_ = std::move(encoded); }

 private:
  // A leading 0x55 0xAA is the sync word, except where the bytes are exactly one record
  // without one whose length word is 0x55AA (and not also exactly one record behind a sync word):
  // read as a sync word, that record's ID and flag word would pass for a length and an ID.
  static size_t syncBytes(const std::vector<uint8_t>& raw) {
    if (raw.size() < kRecordSyncBytes || readUInt16BE(raw.data()) != kRecordSyncWord) return 0;
    const bool wholeWithout = raw.size() == size_t(kRecordSyncWord) + 2;
    const bool wholeBehindSync = raw.size() >= 4 && raw.size() == size_t(readUInt16BE(raw.data() + 2)) + 4;
    return wholeWithout && !wholeBehindSync ? 0 : kRecordSyncBytes;
  }

  std::vector<uint8_t>& raw_;
  size_t base_;
  size_t length_ = 0;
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
  encoded.insert(encoded.end(), view.bytes().begin() + static_cast<std::ptrdiff_t>(view.end()), view.bytes().end());
  view.replace(std::move(encoded));
}

// Renumbers a container record as bytes: the channel bytes of its packed Ethernet and MII
// records and its channel list move by the FPGA Ethernet delta (255, "no channel", stays), and
// nothing else changes. The packed records are edited where they lie, never decoded and written
// again, so every other record, the header, the fill and any bytes the reader leaves stay byte
// for byte; a compressed payload is compressed again only when a packed record changed. A
// container that cannot be split or packed again stays as it is.
void renumberContainer(RecordView& view, std::vector<uint8_t>& channelList, const ChannelStartOffsets& offsets) {
  const int32_t delta = channelOffsetDelta(offsets.getEthernetFPGAEOffset());
  std::unique_ptr<MessageBase> decoded = createMessage(view.record(), view.length());
  auto* container = dynamic_cast<ContainerMessage*>(decoded.get());
  if (container == nullptr) {
    warn("container record not decodable, channels kept");
    return;
  }
  const size_t extent = size_t(readUInt16BE(view.record())) + 2;  // within the bytes: it decoded
  const size_t oldPayloadSize = container->getPayload().size();
  const size_t payloadOffset = extent - oldPayloadSize;

  const bool edited = container->editPackedRecords([delta](uint8_t* record, size_t size) {
    if (size < 4) return;  // a length word of 0 or 1: no ID
    const uint16_t id = readUInt16BE(record + 2);
    const size_t channelOffset = id == MSGID_MII ? 16 : 14;
    if ((id == MSGID_ETHERNET_RX || id == MSGID_ETHERNET_TX || id == MSGID_MII) && channelOffset < size)
      record[channelOffset] = static_cast<uint8_t>(record[channelOffset] + delta);
  });
  if (!edited) {
    warn("container record cannot be renumbered, channels kept");
    return;
  }
  const std::vector<uint8_t>& payload = container->getPayload();
  size_t newLength = extent - 2 - oldPayloadSize + payload.size();
  if (newLength + 3 > 0xFFFF) {
    warn("renumbered container record would not fit its length word, channels kept");
    return;
  }

  std::vector<uint8_t> channels;
  channels.reserve(container->getChannels().size());
  for (uint8_t channel : container->getChannels())
    channels.push_back(channel == 255 ? 255 : static_cast<uint8_t>(channel + delta));

  // Header, channel list, fill and whatever follows the record keep their places; only the
  // payload may change its size.
  const size_t base = view.withSync() ? 2 : 0;
  const std::vector<uint8_t>& raw = view.bytes();
  std::vector<uint8_t> out(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(base + payloadOffset));
  // A record without fill whose new payload starts with what the reader takes for fill gets the
  // fill, or reading it would cut the payload's first bytes.
  const size_t fill = 3 - channels.size() % 4;
  if (payloadOffset == ContainerMessage::kChannelListOffset + channels.size() && fill > 0 && payload.size() >= fill &&
      std::all_of(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(fill),
                  [](uint8_t b) { return b == 0xFF; })) {
    out.insert(out.end(), fill, 0xFF);
    newLength += fill;
  }
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(base + extent), raw.end());
  writeUInt16BE(out.data() + base, static_cast<uint16_t>(newLength));
  std::copy(channels.begin(), channels.end(), out.begin() + static_cast<std::ptrdiff_t>(base + ContainerMessage::kChannelListOffset));
  view.replace(std::move(out));
  channelList = std::move(channels);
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
      if (offsets.getEthernetFPGAEOffset() >= 2) renumberContainer(view, channelList, offsets);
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
      const bool canTransport = view.has(14) && (view.byte(14) == kChannelOffsetRenumberingTransportCan || view.byte(14) == kChannelOffsetRenumberingTransportCanFd);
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
