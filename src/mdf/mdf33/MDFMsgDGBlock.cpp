#include "mdf/mdf33/MDFMsgDGBlock.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "busdb/CanDBMessage.h"
#include "busdb/DBSignal.h"
#include "messages/can/CANExtTraceMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace mdfmsgdgblock {

constexpr const char* kSetup = "MDFMsgDGBlock::setup";
// A channel group counts its channels in 16 bits, the time channel among them.
constexpr size_t kMostSignals = 65534;

std::string hexLower(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

int32_t mirrorBitInByte(int32_t bit) { return 8 * (bit / 8) + 7 - bit % 8; }

}  // namespace mdfmsgdgblock

uint32_t mdfStartOffset(int32_t startBit, uint32_t bitLength, bool littleEndian) {
  using mdfmsgdgblock::mirrorBitInByte;
  int32_t p = startBit + 8 * static_cast<int32_t>(MDFMsgDGBlock::kTimeBytes);
  if (!littleEndian) {
    const int32_t startByte = p / 8;
    const int32_t lsb = mirrorBitInByte(mirrorBitInByte(p) + static_cast<int32_t>(bitLength) - 1);
    p = lsb - 8 * std::abs(startByte - lsb / 8);
  }
  return static_cast<uint32_t>(p);
}

uint16_t mdfDataType(int32_t valueType, bool littleEndian) {
  using mdf_v3_30::CNBLOCK;
  switch (valueType) {
    case DBSignal::kSigned:
      return littleEndian ? CNBLOCK::kSignedInt : CNBLOCK::kSignedIntBigEndian;
    case DBSignal::kIeeeFloat:
      return littleEndian ? CNBLOCK::kFloat : CNBLOCK::kFloatBigEndian;
    case DBSignal::kIeeeDouble:
      return littleEndian ? CNBLOCK::kDouble : CNBLOCK::kDoubleBigEndian;
    default:
      return littleEndian ? CNBLOCK::kUnsignedInt : CNBLOCK::kUnsignedIntBigEndian;
  }
}

MDFMsgDGBlock::MDFMsgDGBlock(const CANExtTraceMessage& message, const CanDBMessage& dbMessage,
                             uint32_t multiplexerValue, const LogInstance* parent, RecordSpill* spill)
    : MDFMsgDGBlock(message, dbMessage, multiplexerValue, dbMessage.getLength(), parent, spill) {}

MDFMsgDGBlock::MDFMsgDGBlock(const CANExtTraceMessage& message, const CanDBMessage& dbMessage,
                             uint32_t multiplexerValue, uint32_t frameBytes, const LogInstance* parent,
                             RecordSpill* spill)
    : LogInstance(parent), spill_(spill) {
  if (spill_ != nullptr) spill_->attach();
  setup(message, dbMessage, multiplexerValue, std::min<uint32_t>(frameBytes, dbMessage.getLength()));
}

uint32_t MDFMsgDGBlock::SignalChannel::size() const {
  using namespace mdf_v3_30;
  return CNBLOCK::kSize + conversion.blockSize + CEBLOCK::kSize + (longName ? longName->blockSize : 0u);
}

const char* MDFMsgDGBlock::whyNotInside(const DBSignal& signal, uint32_t length) {
  const PositionField* position = signal.firstPositionField();
  if (position == nullptr || position->getStartBit() < 0) return " has no position";
  if (!signal.prepareDecoder(*position).isValid()) return " has a coding that cannot be read";
  const auto span = signal.locateAt(*position);
  if (!span || span->lastByte >= length) return " lies beyond the message length";
  return nullptr;
}

MDFMsgDGBlock::~MDFMsgDGBlock() {
  if (spill_ != nullptr) spill_->detach();
}

bool MDFMsgDGBlock::placeable(const DBSignal& signal, uint32_t length, const CanDBMessage& dbMessage) const {
  const char* why = whyNotInside(signal, length);
  if (why == nullptr) return true;
  logWarning(mdfmsgdgblock::kSetup,
             "Signal " + signal.getName() + " of message " + dbMessage.getName() + why + ": no channel for it");
  return false;
}

mdf_v3_30::CCBLOCK MDFMsgDGBlock::conversionOf(const DBSignal& signal) const {
  using mdf_v3_30::CCBLOCK;
  const std::string& unit = signal.getUnit();
  const auto& table = signal.getValueDescriptions();
  const bool plain = signal.getFactor() == 1.0 && signal.getOffset() == 0.0;
  if (plain && !table.empty()) {
    CCBLOCK texts(unit.c_str(), CCBLOCK::kTextTable);
    bool complete = true;
    for (const auto& [value, text] : table) complete = complete && texts.addTextTableEntry(value, text.c_str());
    if (complete) return texts;
    // The block's 16-bit size cannot hold them all: the raw values stay readable instead.
    logWarning(mdfmsgdgblock::kSetup, "Ignore verbal table of DBC signal " + signal.getName() +
                                          ", because it has more entries than an MDF 3.30 text table holds.");
  } else if (!table.empty()) {
    logWarning(mdfmsgdgblock::kSetup,
               "Ignore verbal table of DBC signal " + signal.getName() +
                   ", because MDF don't support linear und verbal conversion at same time.");
  }
  return CCBLOCK(unit.c_str(), signal.getOffset(), signal.getFactor());
}

void MDFMsgDGBlock::setup(const CANExtTraceMessage& message, const CanDBMessage& dbMessage,
                          uint32_t multiplexerValue, uint32_t frameBytes) {
  using namespace mdf_v3_30;
  channel_ = message.getChannel();
  canId_ = message.getId();
  dataLength_ = frameBytes;
  const bool shortFrames = frameBytes < dbMessage.getLength();
  recordSize_ = kTimeBytes + dataLength_;
  isLast_ = false;
  blocksSize_ = 0;

  dgBlock_ = DGBLOCK(0, 0, 1, 0);
  blocksSize_ += DGBLOCK::kSize;

  std::vector<const DBSignal*> selected;
  for (const auto& signal : dbMessage.getSignals()) {
    if (!signal) continue;
    // Plain signals are in every frame of the message, whatever the switch says.
    const bool take = signal->getMultiplexType() != DBSignal::kMultiplexed ||
                      signal->getMultiplexValue() == multiplexerValue;
    if (!take) continue;
    // A group of shorter frames leaves out, quietly, what they do not hold; the group of the
    // database length warned about signals no frame can hold.
    if (shortFrames ? whyNotInside(*signal, dataLength_) != nullptr : !placeable(*signal, dataLength_, dbMessage))
      continue;
    if (selected.size() == mdfmsgdgblock::kMostSignals) {
      logWarning(mdfmsgdgblock::kSetup, "Message " + dbMessage.getName() +
                                            " has more signals than an MDF 3.30 channel group holds; the rest "
                                            "get no channel");
      break;
    }
    selected.push_back(signal.get());
  }

  cgBlock_ = CGBLOCK();
  cgBlock_.numberOfChannels = static_cast<uint16_t>(selected.size() + 1);
  cgBlock_.recordSize = static_cast<uint16_t>(recordSize_);
  blocksSize_ += CGBLOCK::kSize;

  const std::string identity = "ID = 0x" + mdfmsgdgblock::hexLower(dbMessage.getId()) +
                               "; Channel = " + std::to_string(channel_ + 1) +
                               "; Multiplexer = " + std::to_string(multiplexerValue) +
                               (shortFrames ? "; Length = " + std::to_string(dataLength_) : std::string()) +
                               "; Comment = ";
  const std::string head = "Name = " + dbMessage.getName() + "; " + identity;
  // Texts the text block's 16-bit size cannot hold are refused rather than cut: first the
  // database comment, then the name; the warnings name the message by its identifier, since its
  // name may be the text that is too long.
  std::string comment = head + dbMessage.getComment();
  if (!TXBLOCK::fits(comment.size())) {
    logWarning(mdfmsgdgblock::kSetup, "Comment of message 0x" + mdfmsgdgblock::hexLower(dbMessage.getId()) +
                                          " is too long for an MDF 3.30 text block; left out");
    comment = head;
  }
  if (!TXBLOCK::fits(comment.size())) {
    logWarning(mdfmsgdgblock::kSetup, "Name of message 0x" + mdfmsgdgblock::hexLower(dbMessage.getId()) +
                                          " is too long for an MDF 3.30 text block; left out of its comment");
    comment = identity;
  }
  cgComment_ = TXBLOCK(comment);
  blocksSize_ += cgComment_.blockSize;

  timeChannel_ = CNBLOCK(0, 0, 0, CNBLOCK::kTimeChannel, "time", 0, 32, CNBLOCK::kUnsignedInt);
  timeChannel_.setDescription("time axis");
  blocksSize_ += CNBLOCK::kSize;
  timeConversion_ = CCBLOCK("s", 0.0, 1e-5);
  blocksSize_ += timeConversion_.blockSize;

  signalChannels_.clear();
  for (const DBSignal* signal : selected) {
    auto entry = std::make_unique<SignalChannel>();
    const bool little = signal->isLittleEndian();
    entry->channel = CNBLOCK(0, 0, 0, CNBLOCK::kDataChannel, signal->getName().c_str(),
                             static_cast<uint16_t>(mdfStartOffset(signal->firstPositionField()->getStartBit(),
                                                                  signal->getBitLength(), little)),
                             signal->getBitLength(), mdfDataType(signal->getValueType(), little));
    entry->channel.setDescription(signal->getComment().c_str());
    blocksSize_ += CNBLOCK::kSize;
    // The whole name, where the short name field cut it; a name no text block holds keeps only
    // its short form.
    const std::string& name = signal->getName();
    if (name.size() > CNBLOCK::kShortNameLength) {
      if (TXBLOCK::fits(name.size())) {
        entry->longName = std::make_unique<TXBLOCK>(name);
        blocksSize_ += entry->longName->blockSize;
      } else {
        logWarning(mdfmsgdgblock::kSetup, "Name of a signal of message 0x" + mdfmsgdgblock::hexLower(dbMessage.getId()) +
                                              " is too long for an MDF 3.30 text block; only its first " +
                                              std::to_string(CNBLOCK::kShortNameLength) + " characters are kept");
      }
    }
    entry->conversion = conversionOf(*signal);
    if (signal->getMinimum() != 0.0 || signal->getMaximum() != 0.0) {
      entry->conversion.rangeValid = 1;
      entry->conversion.minimum = signal->getMinimum();
      entry->conversion.maximum = signal->getMaximum();
    }
    blocksSize_ += entry->conversion.blockSize;
    entry->extension = CEBLOCK(CEBLOCK::kCan);
    entry->extension.setCAN(static_cast<uint32_t>(dbMessage.getId()), channel_ + 1u, dbMessage.getName().c_str(),
                            dbMessage.getTransmitter().c_str());
    blocksSize_ += CEBLOCK::kSize;
    signalChannels_.push_back(std::move(entry));
  }
}

int32_t MDFMsgDGBlock::addData(const CANExtTraceMessage& message, uint32_t time) {
  if (message.getId() != canId_ || message.getChannel() != channel_) {
    logError("MDFMsgDGBlock::addData", "Wrong trace message");
    return -1;
  }
  // Time and frame bytes, cut to the record size (the group's frames hold at least as many).
  uint8_t record[kTimeBytes + 255] = {};
  for (uint32_t i = 0; i < kTimeBytes; ++i) record[i] = static_cast<uint8_t>(time >> (8 * i));
  const uint32_t copied = std::min<uint32_t>(message.getDlc(), dataLength_);
  std::copy_n(message.getData(), copied, record + kTimeBytes);
  if (spill_ != nullptr) spill_->append(records_, record, recordSize_);
  cgBlock_.incrementNumberOfRecords();
  return static_cast<int32_t>(recordSize_);
}

void MDFMsgDGBlock::clearData() {
  RecordSpill::clear(records_);
  cgBlock_.numberOfRecords = 0;
}

bool MDFMsgDGBlock::write(std::ostream& os, uint32_t position) {
  using namespace mdf_v3_30;
  const uint32_t blocks = static_cast<uint32_t>(blocksSize_);
  const uint32_t total = static_cast<uint32_t>(getTotalSize());
  dgBlock_.firstChannelGroup = position + DGBLOCK::kSize;
  dgBlock_.dataBlock = position + blocks;
  dgBlock_.nextDataGroup = isLast_ ? 0 : position + total;
  os << dgBlock_;

  const uint32_t cgAt = position + DGBLOCK::kSize;
  cgBlock_.comment = cgAt + CGBLOCK::kSize;
  cgBlock_.firstChannel = cgAt + CGBLOCK::kSize + cgComment_.blockSize;
  os << cgBlock_ << cgComment_;

  uint32_t at = cgBlock_.firstChannel;
  timeChannel_.conversion = at + CNBLOCK::kSize;
  timeChannel_.nextChannel = signalChannels_.empty() ? 0 : at + CNBLOCK::kSize + timeConversion_.blockSize;
  os << timeChannel_ << timeConversion_;
  at += CNBLOCK::kSize + timeConversion_.blockSize;

  for (size_t i = 0; i < signalChannels_.size(); ++i) {
    SignalChannel& s = *signalChannels_[i];
    s.channel.conversion = at + CNBLOCK::kSize;
    s.channel.sourceExtension = at + CNBLOCK::kSize + s.conversion.blockSize;
    s.channel.longName = s.longName ? at + CNBLOCK::kSize + s.conversion.blockSize + CEBLOCK::kSize : 0;
    const uint32_t next = at + s.size();
    s.channel.nextChannel = i + 1 < signalChannels_.size() ? next : 0;
    os << s.channel << s.conversion << s.extension;
    if (s.longName) os << *s.longName;
    at = next;
  }
  if (spill_ == nullptr) return records_.size() == 0;
  return spill_->drain(records_, [&os](const uint8_t* data, size_t size) {
    os.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  });
}
