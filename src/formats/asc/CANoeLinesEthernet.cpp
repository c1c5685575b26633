// ASC lines of Ethernet and MII frames, of the PHY status of Ethernet channels and of MOST25
// control messages, packets and ring status.
//
// Ethernet side: a frame line per frame, an error line for an MII frame cut short or received
// with a wrong CRC, a "STAT" line when a channel's link goes up or down, and "BUSSTATISTIC"
// lines that carry a channel's signal quality (SQI class 0 to 5, 6 when unknown). The writer
// remembers the last SQI written per channel, so that a channel gets its first statistic line
// (SQI 6) before its first MII frame and a new one only when the quality changes.
//
// MOST25 lines are all on channel "M1"; a ring status line is written only when light or lock
// changes.

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "formats/asc/CANoeFile.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceDataMessage.h"
#include "messages/most/MOST25TraceStatusMessage.h"
#include "messages/most/MostMessageType.h"

// Named, not anonymous: the library builds in unity mode beside the other families' files.
namespace canoelinesethernet {

// An MII frame shorter than an Ethernet header is cut short.
constexpr size_t kEthernetHeaderBytes = 14;
constexpr uint32_t kSqiUnknown = 6;

// After the time: "ETH" and the channel from 1 in three.
void appendEthernetHead(TextLine& out, unsigned channel) {
  textappend::append(out, " ETH ");
  textappend::appendDecimal(out, channel, 3);
}

// After the head: direction, the frame's length in hex (in three), ":" and the frame as
// upper-case hex, two digits per byte, without separators.
void appendFrameFields(TextLine& out, const char* direction, const std::vector<uint8_t>& frame) {
  out.push_back(' ');
  textappend::append(out, direction);
  out.push_back(' ');
  textappend::appendHex(out, frame.size(), true, 3);
  out.push_back(':');
  textappend::appendPackedHexBytes(out, frame.data(), frame.size(), true);
}

// A line after others of the same record starts on a line of its own.
void joinLine(TextLine& out, size_t start) {
  if (out.size() > start) out.push_back('\n');
}

// The SQI class of the raw 3-bit signal quality of a PHY; no value gives 6.
uint32_t sqiClassOf(uint8_t raw) {
  static constexpr uint32_t kClasses[] = {0, 1, 1, 1, 2, 3, 4, 5};
  return raw < 8 ? kClasses[raw] : kSqiUnknown;
}

// The acknowledge of a MOST25 control message's transmission status byte.
unsigned ackNackOf(uint8_t status) {
  switch (status) {
    case 0x10:
    case 0x11: return 2;
    case 0x20: return 4;
    case 0x00:
    case 0x21: return 8;
    case 0x30: return 6;
    case 0x31: return 0x0A;
    default: return 1;
  }
}

uint16_t swapBytes(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

}  // namespace canoelinesethernet

void CANoeFile::appendEthernetOrMost25Line(const MessageBase& record, TextLine& out) {
  switch (record.getMessageId()) {
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      if (const auto* frame = messageAs<EthernetTraceMessage, EthernetTraceMessage_RX, EthernetTraceMessage_TX>(record))
        appendEthernetLine(*frame, out);
      return;
    case MSGID_MII:
      if (const auto* frame = messageAs<MIITraceMessage>(record)) appendMiiLine(*frame, out);
      return;
    case MSGID_PHY_STATUS:
      if (const auto* status = messageAs<PhyStatusMessage>(record)) appendPhyStatusLines(*status, out);
      return;
    case MSGID_PHY_STATUS_EXT:
      if (const auto* status = messageAs<PhyStatusExtMessage>(record)) appendPhyStatusExtLine(*status, out);
      return;
    case MSGID_MOST25:
      // Kinds without a line (cut data among them) give none.
      if (const auto* control = messageAs<MOST25TraceControlMessage>(record)) {
        if (control->getMostMessageType() == MOSTMSG_CTRL) appendMost25ControlLine(*control, out);
      } else if (const auto* packet = messageAs<MOST25TraceDataMessage>(record)) {
        appendMost25PacketLine(*packet, out);
      } else if (const auto* status = messageAs<MOST25TraceStatusMessage>(record)) {
        appendMost25LowLevelLine(*status, out);
      }
      return;
    default:
      return;
  }
}

void CANoeFile::appendEthernetLine(const EthernetTraceMessage& message, TextLine& out) {
  namespace eth = canoelinesethernet;
  appendTime(out, message.getTimeStamp());
  eth::appendEthernetHead(out, message.getChannel() + 1U);
  eth::appendFrameFields(out, message.getMessageId() == MSGID_ETHERNET_TX ? "Tx" : "Rx", message.getFrame());
}

void CANoeFile::appendMiiLine(const MIITraceMessage& message, TextLine& out) {
  namespace eth = canoelinesethernet;
  const std::vector<uint8_t>& frame = message.getFrame();
  const char* direction = message.direction == 0 ? "Rx" : "Tx";
  // The record's status byte flags a frame received with a wrong CRC.
  const bool crcError = message.status != 0;
  if (frame.size() < eth::kEthernetHeaderBytes || crcError) {
    const bool cutShort = frame.size() < eth::kEthernetHeaderBytes;
    const size_t n = frame.size();
    const uint32_t frameCheckSum =
        cutShort ? 0
                 : (uint32_t{frame[n - 4]} << 24) | (uint32_t{frame[n - 3]} << 16) | (uint32_t{frame[n - 2]} << 8) |
                       frame[n - 1];
    // Direction, "Er", error code, the frame's check sum, its length and bytes.
    appendTime(out, message.getTimeStamp());
    eth::appendEthernetHead(out, message.getChannel() + 1U);
    fmt::format_to(fmt::appender(out), FMT_COMPILE(" {}Er {:X} {:08X} {:3X}:"), direction, cutShort ? 1 : 4,
                   frameCheckSum, n);
    textappend::appendPackedHexBytes(out, frame.data(), n, true);
    return;
  }
  const size_t start = out.size();
  if (statisticStates_.find(message.getChannel()) == statisticStates_.end())
    appendBusStatisticLine(message.getChannel(), eth::kSqiUnknown, message.getTimeStamp(), out, start);
  eth::joinLine(out, start);
  appendTime(out, message.getTimeStamp());
  eth::appendEthernetHead(out, message.getChannel() + 1U);
  eth::appendFrameFields(out, direction, frame);
}

void CANoeFile::appendLinkStatusLine(uint8_t channel, int32_t linkState, uint64_t timeStamp, TextLine& out,
                                     size_t start) {
  const char* link = linkState == LINK_STATE_DOWN ? "Link:Link_down" : linkState == LINK_STATE_UP ? "Link:Link_up" : nullptr;
  if (link == nullptr) return;
  canoelinesethernet::joinLine(out, start);
  appendTime(out, timeStamp);
  canoelinesethernet::appendEthernetHead(out, channel + 1U);
  textappend::append(out, " STAT ");
  textappend::append(out, link);
}

void CANoeFile::appendBusStatisticLine(uint8_t channel, uint32_t sqi, uint64_t timeStamp, TextLine& out, size_t start) {
  statisticStates_[channel] = sqi;
  canoelinesethernet::joinLine(out, start);
  appendTime(out, timeStamp);
  canoelinesethernet::appendEthernetHead(out, channel + 1U);
  // The hardware counters are not recorded: all 0.
  textappend::append(out,
                     " BUSSTATISTIC HwRxPkts:0 HwTxPkts:0 HwRxError:0 HwTxError:0 HwRxBytes:0 HwTxBytes:0 "
                     "HwRxNoBuffer:0 HwSQIValue:");
  textappend::appendDecimal(out, sqi);
}

void CANoeFile::appendPhyStatusLines(const PhyStatusMessage& message, TextLine& out) {
  namespace eth = canoelinesethernet;
  const uint8_t channel = message.getChannel();
  const uint64_t now = message.getTimeStamp();
  const size_t start = out.size();
  appendLinkStatusLine(channel, phyLinkState(message), now, out, start);
  const uint32_t sqi = eth::sqiClassOf(message.getSqiClass());
  if (sqi == eth::kSqiUnknown) return;

  const auto known = statisticStates_.find(channel);
  bool changed = known == statisticStates_.end() || known->second != sqi;
  if (known == statisticStates_.end()) {
    // The channel's quality was unknown until now: say so just before, where that keeps the
    // file's times in order.
    appendBusStatisticLine(channel, eth::kSqiUnknown, lastTimeStamp_ < now ? now - 1 : now, out, start);
    changed = true;
  }
  if (changed) appendBusStatisticLine(channel, sqi, now, out, start);
}

void CANoeFile::appendPhyStatusExtLine(const PhyStatusExtMessage& message, TextLine& out) {
  appendLinkStatusLine(message.getChannel(), phyLinkState(message), message.getTimeStamp(), out, out.size());
}

void CANoeFile::appendMost25ControlLine(const MOST25TraceControlMessage& message, TextLine& out) {
  namespace eth = canoelinesethernet;
  // Channel "M1", direction, source and target address, R type, the data, state (1),
  // acknowledge and CRC.
  appendTime(out, message.getTimeStamp());
  fmt::format_to(fmt::appender(out), FMT_COMPILE(" M1 Rx   {:04X} {:04X} {:02d}"), message.getSourceAddress(),
                 message.getTargetAddress(), message.getRType());
  textappend::appendBlankHexBytes(out, message.getData(), message.getDataLength(), true);
  fmt::format_to(fmt::appender(out), FMT_COMPILE(" 01 {:02X} {:04X}"), eth::ackNackOf(message.getAck()),
                 eth::swapBytes(message.getCrc()));
}

void CANoeFile::appendMost25PacketLine(const MOST25TraceDataMessage& message, TextLine& out) {
  namespace eth = canoelinesethernet;
  const std::vector<uint8_t>& data = message.getDataBytes();
  // Channel "M1", "Pkt:", direction, source and target address, packet state (0), transfer type
  // (2), priority and arbitration (0), CRC, the packet's length and bytes.
  appendTime(out, message.getTimeStamp());
  fmt::format_to(fmt::appender(out), FMT_COMPILE(" M1 Pkt: Rx   {:04X} {:04X} 00 02 0 00 {:04X} {:03X}"),
                 message.getSourceAddress(), message.getTargetAddress(), eth::swapBytes(message.getCrc()), data.size());
  textappend::appendBlankHexBytes(out, data.data(), data.size(), true);
}

void CANoeFile::appendMost25LowLevelLine(const MOST25TraceStatusMessage& message, TextLine& out) const {
  const bool light = message.isLightOn();
  const bool lock = message.isLocked();
  if (light == most25Light_ && lock == most25Lock_) return;
  // Light off while locked is no state of the ring.
  if (!light && lock) return;
  const unsigned state = light ? (lock ? 1 : 3) : 2;
  appendTime(out, message.getTimeStamp());
  textappend::append(out, " M1 LL: ");
  textappend::appendHex(out, state, true, 2);
}
