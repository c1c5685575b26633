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

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/asc/CANoeFile.h"
#include "conversion/text/MessageCast.h"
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

// The frame as upper-case hex, two digits per byte, without separators.
std::string hexText(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(2 * bytes.size(), '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// " HH" per byte.
std::string spacedHexText(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(3 * count, ' ');
  for (size_t i = 0; i < count; ++i) {
    text[3 * i + 1] = kDigits[bytes[i] >> 4];
    text[3 * i + 2] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string frameLine(const std::string& time, unsigned channel, const char* direction,
                      const std::vector<uint8_t>& frame) {
  return fmt::format("{Time} ETH {Channel:3d} {Dir:<2} {DataLen:3X}:{Data}", fmt::arg("Time", time),
                     fmt::arg("Channel", channel), fmt::arg("Dir", direction), fmt::arg("DataLen", frame.size()),
                     fmt::arg("Data", hexText(frame)));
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

std::string CANoeFile::formatEthernetOrMost25Line(const MessageBase& record) {
  switch (record.getMessageId()) {
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      const auto* frame = messageAs<EthernetTraceMessage, EthernetTraceMessage_RX, EthernetTraceMessage_TX>(record);
      return frame == nullptr ? std::string() : formatEthernetLine(*frame);
    }
    case MSGID_MII: {
      const auto* frame = messageAs<MIITraceMessage>(record);
      return frame == nullptr ? std::string() : formatMiiLine(*frame);
    }
    case MSGID_PHY_STATUS: {
      const auto* status = messageAs<PhyStatusMessage>(record);
      return status == nullptr ? std::string() : formatPhyStatusLines(*status);
    }
    case MSGID_PHY_STATUS_EXT: {
      const auto* status = messageAs<PhyStatusExtMessage>(record);
      return status == nullptr ? std::string() : formatPhyStatusExtLine(*status);
    }
    case MSGID_MOST25:
      // Kinds without a line (cut data among them) give none.
      if (const auto* control = messageAs<MOST25TraceControlMessage>(record))
        return control->getMostMessageType() == MOSTMSG_CTRL ? formatMost25ControlLine(*control) : std::string();
      if (const auto* packet = messageAs<MOST25TraceDataMessage>(record)) return formatMost25PacketLine(*packet);
      if (const auto* status = messageAs<MOST25TraceStatusMessage>(record)) return formatMost25LowLevelLine(*status);
      return {};
    default:
      return {};
  }
}

std::string CANoeFile::formatEthernetLine(const EthernetTraceMessage& message) {
  return canoelinesethernet::frameLine(formatTime(message.getTimeStamp()), message.getChannel() + 1U,
                                       message.getMessageId() == MSGID_ETHERNET_TX ? "Tx" : "Rx", message.getFrame());
}

std::string CANoeFile::formatMiiLine(const MIITraceMessage& message) {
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
    return fmt::format("{Time} ETH {Channel:3d} {Dir:<2}Er {ErrorCode:X} {FrameCheckSum:08X} {DataLen:3X}:{Data}",
                       fmt::arg("Time", formatTime(message.getTimeStamp())),
                       fmt::arg("Channel", message.getChannel() + 1U), fmt::arg("Dir", direction),
                       fmt::arg("ErrorCode", cutShort ? 1 : 4), fmt::arg("FrameCheckSum", frameCheckSum),
                       fmt::arg("DataLen", n), fmt::arg("Data", eth::hexText(frame)));
  }
  std::string out;
  if (statisticStates_.find(message.getChannel()) == statisticStates_.end()) {
    out = formatBusStatisticLine(message.getChannel(), eth::kSqiUnknown, message.getTimeStamp());
    out += '\n';
  }
  out += eth::frameLine(formatTime(message.getTimeStamp()), message.getChannel() + 1U, direction, frame);
  return out;
}

std::string CANoeFile::formatLinkStatusLine(uint8_t channel, int32_t linkState, const std::string& time) {
  const char* link = linkState == LINK_STATE_DOWN ? "Link:Link_down" : linkState == LINK_STATE_UP ? "Link:Link_up" : nullptr;
  if (link == nullptr) return {};
  return fmt::format("{Time} ETH {Channel:3d} STAT {Link}", fmt::arg("Time", time), fmt::arg("Channel", channel + 1U),
                     fmt::arg("Link", link));
}

std::string CANoeFile::formatBusStatisticLine(uint8_t channel, uint32_t sqi, uint64_t timeStamp) {
  statisticStates_[channel] = sqi;
  return fmt::format(
      "{Time} ETH {Channel:3d} BUSSTATISTIC HwRxPkts:{HwRxPkts} HwTxPkts:{HwTxPkts} HwRxError:{HwRxError} "
      "HwTxError:{HwTxError} HwRxBytes:{HwRxBytes} HwTxBytes:{HwTxBytes} HwRxNoBuffer:{HwRxNoBuffer} "
      "HwSQIValue:{HwSQIValue}",
      fmt::arg("Time", formatTime(timeStamp)), fmt::arg("Channel", channel + 1U), fmt::arg("HwRxPkts", 0),
      fmt::arg("HwTxPkts", 0), fmt::arg("HwRxError", 0), fmt::arg("HwTxError", 0), fmt::arg("HwRxBytes", 0),
      fmt::arg("HwTxBytes", 0), fmt::arg("HwRxNoBuffer", 0), fmt::arg("HwSQIValue", sqi));
}

std::string CANoeFile::formatPhyStatusLines(const PhyStatusMessage& message) {
  namespace eth = canoelinesethernet;
  const uint8_t channel = message.getChannel();
  const uint64_t now = message.getTimeStamp();
  std::string out = formatLinkStatusLine(channel, phyLinkState(message), formatTime(now));
  const uint32_t sqi = eth::sqiClassOf(message.getSqiClass());
  if (sqi == eth::kSqiUnknown) return out;

  std::string statistics;
  const auto known = statisticStates_.find(channel);
  bool changed = known == statisticStates_.end() || known->second != sqi;
  if (known == statisticStates_.end()) {
    // The channel's quality was unknown until now: say so just before, where that keeps the
    // file's times in order.
    statistics = formatBusStatisticLine(channel, eth::kSqiUnknown, lastTimeStamp_ < now ? now - 1 : now);
    changed = true;
  }
  if (changed) {
    if (!statistics.empty()) statistics += '\n';
    statistics += formatBusStatisticLine(channel, sqi, now);
  }
  if (!out.empty() && !statistics.empty()) out += '\n';
  out += statistics;
  return out;
}

std::string CANoeFile::formatPhyStatusExtLine(const PhyStatusExtMessage& message) {
  return formatLinkStatusLine(message.getChannel(), phyLinkState(message), formatTime(message.getTimeStamp()));
}

std::string CANoeFile::formatMost25ControlLine(const MOST25TraceControlMessage& message) {
  namespace eth = canoelinesethernet;
  return fmt::format(
      "{Time} {Channel:<2} {Dir:<4} {SourceAdr:04X} {DestAdr:04X} {RType:02d}{Data} {State:02d} {AckNack:02X} "
      "{CRC:04X}",
      fmt::arg("Time", formatTime(message.getTimeStamp())), fmt::arg("Channel", "M1"), fmt::arg("Dir", "Rx"),
      fmt::arg("SourceAdr", message.getSourceAddress()), fmt::arg("DestAdr", message.getTargetAddress()),
      fmt::arg("RType", message.getRType()),
      fmt::arg("Data", eth::spacedHexText(message.getData(), message.getDataLength())), fmt::arg("State", 1),
      fmt::arg("AckNack", eth::ackNackOf(message.getAck())), fmt::arg("CRC", eth::swapBytes(message.getCrc())));
}

std::string CANoeFile::formatMost25PacketLine(const MOST25TraceDataMessage& message) {
  namespace eth = canoelinesethernet;
  const std::vector<uint8_t>& data = message.getDataBytes();
  return fmt::format(
      "{Time} {Channel:<2} Pkt: {Dir:<4} {SourceAdr:04X} {DestAdr:04X} {PktState:02X} {TransferType:02X} "
      "{PktPrio:01X} {PktArbitr:02X} {CRC2:04X} {PktLen:03X}{Data}",
      fmt::arg("Time", formatTime(message.getTimeStamp())), fmt::arg("Channel", "M1"), fmt::arg("Dir", "Rx"),
      fmt::arg("SourceAdr", message.getSourceAddress()), fmt::arg("DestAdr", message.getTargetAddress()),
      fmt::arg("PktState", 0), fmt::arg("TransferType", 2), fmt::arg("PktPrio", 0), fmt::arg("PktArbitr", 0),
      fmt::arg("CRC2", eth::swapBytes(message.getCrc())), fmt::arg("PktLen", data.size()),
      fmt::arg("Data", eth::spacedHexText(data.data(), data.size())));
}

std::string CANoeFile::formatMost25LowLevelLine(const MOST25TraceStatusMessage& message) const {
  const bool light = message.isLightOn();
  const bool lock = message.isLocked();
  if (light == most25Light_ && lock == most25Lock_) return {};
  // Light off while locked is no state of the ring.
  if (!light && lock) return {};
  const unsigned state = light ? (lock ? 1 : 3) : 2;
  return fmt::format("{Time} {Channel:<2} LL: {LLState:2X}", fmt::arg("Time", formatTime(message.getTimeStamp())),
                     fmt::arg("Channel", "M1"), fmt::arg("LLState", state));
}
