/*
 * Builds the description of a data group that logs one database message for one multiplexer value,
 * with records made of an 8-byte time stamp and the payload. setupGroup starts the group's size,
 * names the group and its source and calls setupSignals; addSignalToContainer turns a database
 * signal into a channel and appends its entry to presence_. The index in presence_ is also the
 * channel's invalidation bit, and markMissing walks the same list to flag signals a payload does
 * not carry. So setupGroup has to run before markMissing, and presence_ must keep its order in
 * between.
 */
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingBase_4_10.h"

#include "busdb/DBSignal.h"
#include "busdb/IDBMessage.h"
#include "busdb/PositionField.h"
#include "common/TextEncoding.h"
#include "mdf/mdf41/MDF41Texts.h"
#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "messages/core/MessageBase.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

namespace mdf41 {
namespace siglog {

// CN data types by value type and byte order.
constexpr uint8_t kUnsignedIntel = 0;
constexpr uint8_t kSignedIntel = 2;
constexpr uint8_t kFloatIntel = 4;

// Value types without a case of their own count as unsigned. A signed Motorola signal, for
// example, gives 2 + 1 = 3.
uint8_t mdfDataType(const DBSignal& signal) {
  uint8_t type = kUnsignedIntel;
  switch (signal.getValueType()) {
    case DBSignal::kSigned:
      type = kSignedIntel;
      break;
    case DBSignal::kIeeeFloat:
    case DBSignal::kIeeeDouble:
      type = kFloatIntel;
      break;
    default:
      break;
  }
  // The Motorola form of each type is the next number.
  return signal.isLittleEndian() ? type : static_cast<uint8_t>(type + 1);
}

bool isFloat(const DBSignal& signal) {
  return signal.getValueType() == DBSignal::kIeeeFloat || signal.getValueType() == DBSignal::kIeeeDouble;
}

// TX blocks hold UTF-8 and end at a zero byte, so the text ends at its first NUL. XML databases
// give UTF-8, DBC files Windows-1252: what is not well-formed UTF-8 is read as the latter.
std::string asUtf8Text(const std::string& text) {
  // The flag is only needed for the call; callers are not told that a text was converted.
  bool repaired = false;
  return wellFormedUtf8(text, repaired);
}

// The record bit at which the channel's value starts, as MDF counts it: the start bit moved
// behind the 8 time-stamp bytes; for a Motorola signal the bit offset of its least significant
// bit inside the last byte it covers, counted from the first byte it covers.
uint64_t recordBitPosition(uint64_t startBit, uint32_t bitLength, bool littleEndian) {
  // Works on any start bit, but a bitLength of 0 gives no meaningful position, so the caller has
  // to reject it.
  const uint64_t b = startBit + 64;
  if (littleEndian) {
    return b;
  }
  // Mirrors the bit number inside its byte, so that Motorola bits can be counted on from the most
  // significant one across byte borders; applying it twice gives the old number back.
  const auto renumber = [](uint64_t bit) { return (bit / 8) * 8 + 7 - bit % 8; };
  const uint64_t firstByte = b / 8;
  const uint64_t last = renumber(renumber(b) + bitLength - 1);
  const uint64_t lastByte = last / 8;
  // Start bit 3 with 12 bits: b = 67, mirrored 68, plus 11 is 79, mirrored back 72 in byte 9. The
  // first byte is 8, so the result is 72 - 8 = 64: byte offset 8, bit offset 0.
  return last - 8 * (lastByte - firstByte);
}

} // namespace siglog

std::string createChannelGroupComment(const IDBMessage& message, uint32_t multiplexerValue, uint8_t channel) {
  // Room for the 16 hex digits of a 64-bit identifier and the closing zero. Short identifiers are
  // padded to two digits: 5 becomes 05.
  char id[24];
  std::snprintf(id, sizeof id, "%02llx", static_cast<unsigned long long>(message.getId()));
  std::string xml = "<CGcomment>\r\n<TX>";
  xml += escapeXml(message.getComment());
  xml += "</TX>\r\n<common_properties>\r\n<e name=\"Name\" type=\"string\">";
  xml += escapeXml(message.getName());
  xml += "</e>\r\n<e name=\"Channel\" type=\"integer\">";
  // Channels count from 0 internally and from 1 in the comment. The cast and the sum make channel
  // 255 read as 256 instead of wrapping to 0.
  xml += std::to_string(static_cast<unsigned>(channel) + 1);
  xml += "</e>\r\n<e name=\"Multiplexer\" type=\"integer\">";
  xml += std::to_string(multiplexerValue);
  xml += "</e>\r\n<e name=\"ID\" type=\"integer\">0x";
  xml += id;
  xml += "</e>\r\n</common_properties>\r\n</CGcomment>";
  return xml;
}

std::string createSignalComment(const DBSignal& signal) {
  return createChannelComment(signal.getComment().empty() ? "n.c" : signal.getComment(), "");
}

std::string getSourceBusTypeName(uint8_t busType) {
  static const char* const kNames[] = {"Other", "CAN", "LIN", "MOST", "FlexRay", "K_LINE", "ETH", "USB"};
  // The number 0 and those above 8 have no name and give an empty text; 2 gives "CAN".
  if (busType < 1 || busType > 8) {
    return "";
  }
  return kNames[busType - 1];
}

} // namespace mdf41

// Only stores the description, which is not owned; the group has no channels until setupGroup
// runs, and that dereferences the pointer without a check.
MDFMsgDGBlockSignalLoggingBase_4_10::MDFMsgDGBlockSignalLoggingBase_4_10(const IDBMessage* databaseMessage,
                                                                         uint32_t multiplexerValue,
                                                                         const LogInstance* creator,
                                                                         std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockBase_4_10(creator, sink, blockLimit),
      databaseMessage_(databaseMessage),
      multiplexerValue_(multiplexerValue) {}

MDFMsgDGBlockSignalLoggingBase_4_10::~MDFMsgDGBlockSignalLoggingBase_4_10() = default;

void MDFMsgDGBlockSignalLoggingBase_4_10::writeBlocks(std::ostream& out) {
  out << *this;
  writeChannels(out);
}

void MDFMsgDGBlockSignalLoggingBase_4_10::setupGroup(uint8_t channel, uint32_t identifier, uint8_t busType) {
  setChannel(channel);
  setIdentifier(identifier);
  // setSize replaces the running size and the addSize calls build on it, so it has to come before
  // them.
  setLastDGBlock(false);
  // DG and CG blocks.
  setSize(64 + 104);
  const IDBMessage& message = *databaseMessage_;
  // The 8 extra bytes are the time stamp: a message of 8 bytes gives 16. The invalidation bytes
  // are not part of this number and are set separately at the end.
  getCGBlock().setDataBytes(static_cast<uint32_t>(message.getLength()) + 8);
  getCGBlock().setRecordId(1);
  getCGBlock().setCycleCount(0);

  getGroupComment().setText(mdf41::createChannelGroupComment(message, multiplexerValue_, channel));
  // The length is that of the text just set, so the two steps cannot be swapped.
  addSize(getGroupComment().getLength());
  createTimeChannel();

  std::string transmitter = mdf41::siglog::asUtf8Text(message.getTransmitter());
  if (transmitter.empty()) {
    transmitter = kNoTransmitter;
  }
  getAcquisitionName().setText(transmitter);
  addSize(getAcquisitionName().getLength());

  // A FlexRay group's channel is the channel byte of its frames: named as the trace lines and the
  // log name it ("FlexRay #1B"), not as a channel counted from 1.
  if (busType == mdf41::kSourceBusTypeFlexRay) {
    setUpBusSource(busType, mdf41::getSourceBusTypeName(busType) + " #" + FlexRayExtTraceMessage::channelText(channel));
  } else {
    setUpBusSource(mdf41::getSourceBusTypeName(busType), busType, channel);
  }

  // Invalidation bits are numbered by the size of presence_, so it has to be empty before
  // setupSignals adds the first signal.
  presence_.clear();
  completeBytes_ = 0;
  hasUpdateBits_ = false;
  setupSignals(busType, transmitter);
  // Known only after setupSignals, since refused signals take no bit. One bit per entry, rounded
  // up: 9 signals need 2 bytes, none need 0.
  getCGBlock().setInvalidationBytes(static_cast<uint32_t>((presence_.size() + 7) / 8));
}

// Only sets bits and never clears one, so the caller passes zeroed bytes, at least as many as
// setupGroup gave the channel group.
void MDFMsgDGBlockSignalLoggingBase_4_10::markMissing(uint8_t* invalidation, const uint8_t* data,
                                                     std::size_t count) const {
  for (std::size_t i = 0; i < presence_.size(); ++i) {
    const Presence& p = presence_[i];
    bool carried = count >= p.payloadBytes;
    // A negative update bit means the signal has none and the length alone decides. Otherwise the
    // bit is counted from the payload's start, lowest bit first: 13 is bit 5 of byte 1. A payload
    // too short to hold the update bit counts as not carrying the signal.
    if (carried && p.updateBit >= 0) {
      const auto byte = static_cast<std::size_t>(p.updateBit / 8);
      carried = byte < count && ((data[byte] >> (p.updateBit % 8)) & 1) != 0;
    }
    if (!carried) {
      // A set bit marks the value as invalid; entry 10 sets bit 2 of byte 1.
      invalidation[i / 8] = static_cast<uint8_t>(invalidation[i / 8] | (1u << (i % 8)));
    }
  }
}

bool MDFMsgDGBlockSignalLoggingBase_4_10::belongsToGroup(const DBSignal& signal) const {
  // A plain signal is in every frame of the message, whatever the switch says, so every group
  // carries it; a multiplexed one only in frames of its switch value.
  if (signal.getMultiplexType() != DBSignal::kMultiplexed) {
    return true;
  }
  return signal.getMultiplexValue() == multiplexerValue_;
}

void MDFMsgDGBlockSignalLoggingBase_4_10::addSignalToContainer(const DBSignal& signal, const PositionField* position,
                                                               uint8_t busType, const std::string& transmitter,
                                                               int32_t updateBit) {
  using namespace mdf41::siglog;
  const uint32_t bitLength = signal.getBitLength();
  // A missing position is treated like a negative start bit: the signal is refused below.
  const int32_t startBit = position != nullptr ? position->getStartBit() : -1;
  const uint64_t recordBits = 8 * (8 + static_cast<uint64_t>(getPayloadBytes()));
  const uint64_t at =
      startBit < 0 ? 0 : recordBitPosition(static_cast<uint64_t>(startBit), bitLength, signal.isLittleEndian());
  const bool floatWidthOk = !isFloat(signal) || bitLength == 32 || bitLength == 64;
  // Refusing comes before anything is stored, so a refused signal leaves neither a channel nor an
  // entry in presence_. The end check holds for both byte orders, because a Motorola position is
  // counted from the first byte covered.
  if (startBit < 0 || bitLength == 0 || at + bitLength > recordBits || !floatWidthOk) {
    logWarning("MDFMsgDGBlockSignalLoggingBase_4_10::addSignalToContainer",
               "Ignore signal " + asUtf8Text(signal.getName()) + ", because it does not lie inside the " +
                   std::to_string(getPayloadBytes()) + " data bytes of its message.");
    return;
  }

  auto cn = std::make_unique<mdf_v4_10::CNBLOCK>(0, 0, mdfDataType(signal), 0, 0, 0);
  cn->setByteOffset(static_cast<uint32_t>(at / 8));
  cn->setBitOffset(static_cast<uint8_t>(at % 8));
  cn->setBitCount(bitLength);
  cn->setPrecision(signal.getPrecision());
  cn->setPrecisionValidFlag(true);
  const double minimum = signal.getMinimum();
  const double maximum = signal.getMaximum();
  cn->setValueRangeMin(minimum);
  cn->setValueRangeMax(maximum);
  cn->setValueRangeValidFlag(true);
  // The channel's bit among the record's invalidation bits.
  cn->setInvalidationBitFlag(true);
  // Read before the push_back below, so the position equals the index of the signal's own entry,
  // which markMissing relies on.
  cn->setInvalidationBitPosition(static_cast<uint32_t>(presence_.size()));
  // Payload bytes a frame needs to carry the whole signal: the end bit rounded up to bytes, less
  // the time stamp. An Intel signal at bit 12 with 10 bits has at = 76, so (76 + 10 + 7) / 8 - 8 =
  // 3.
  const auto payloadBytes = static_cast<uint32_t>((at + bitLength + 7) / 8 - 8);
  presence_.push_back({payloadBytes, updateBit});
  completeBytes_ = std::max(completeBytes_, payloadBytes);
  // While this stays false, a payload of at least completeBytes_ bytes carries all signals, and
  // markMissing would set no bit for it.
  hasUpdateBits_ = hasUpdateBits_ || updateBit >= 0;

  auto channel = std::make_unique<mdf_v4_10::MDFChannel>(false);
  channel->setCNBlock(std::move(cn));
  const std::string name = asUtf8Text(signal.getName());
  channel->setNameBlock(std::make_unique<mdf_v4_10::TXBLOCK>(name.data(), name.size()));
  const std::string unit = asUtf8Text(signal.getUnit());
  if (!unit.empty()) {
    channel->setUnitBlock(std::make_unique<mdf_v4_10::TXBLOCK>(unit.data(), unit.size()));
  }
  const std::string comment = mdf41::createSignalComment(signal);
  channel->setCommentBlock(std::make_unique<mdf_v4_10::MDBLOCK>(comment.data(), comment.size()));

  const double factor = signal.getFactor();
  const double offset = signal.getOffset();
  const auto& table = signal.getValueDescriptions();
  const bool scaled = factor != 1.0 || offset != 0.0;
  std::unique_ptr<mdf_v4_10::MDFChannelConversion> conversion;
  if (scaled && !table.empty()) {
    logWarning("MDFMsgDGBlockSignalLoggingBase_4_10::addSignalToContainer",
               "Ignore verbal table of DBC signal " + name +
                   ", because MDF don't support linear und verbal conversion at same time.");
  }
  // Scaling wins over a value table. With neither, the conversion is linear with offset 0 and
  // factor 1, which leaves the raw value as it is.
  if (scaled || table.empty()) {
    conversion = std::make_unique<mdf_v4_10::MDFChannelConversion>(mdf_v4_10::CCBLOCK::kLinear, unit);
    // The offset goes first. With offset -40 and factor 0.5, a raw 100 reads as 10.
    conversion->getCCBlock().setLinear(offset, factor);
  } else {
    conversion = std::make_unique<mdf_v4_10::MDFChannelConversion>(mdf_v4_10::CCBLOCK::kValueToText, unit);
    for (const auto& [value, text] : table) {
      conversion->addValueText(value, asUtf8Text(text));
    }
  }
  // In database files a range of 0 to 0 stands for no limits, so it is not passed to the
  // conversion.
  if (minimum != 0.0 || maximum != 0.0) {
    conversion->getCCBlock().setPhysicalRangeValid(true);
    conversion->getCCBlock().setPhysicalRangeMin(minimum);
    conversion->getCCBlock().setPhysicalRangeMax(maximum);
  }
  channel->setConversion(std::move(conversion));

  auto source = std::make_unique<mdf_v4_10::MDFChannelSource>();
  source->setUp(kSourceEcu, busType, transmitter, "");
  channel->setSource(std::move(source));
  addChannel(std::move(channel));
}

// Only logs, with the message's own printout; control returns to the caller, which has to deal
// with the message itself.
void MDFMsgDGBlockSignalLoggingBase_4_10::logCannotCast(std::string_view method, const MessageBase& message) const {
  std::ostringstream line;
  line << "cannot cast message ";
  message.print(line);
  logError(method, line.str());
}
