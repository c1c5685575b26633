/*
 * Writes the blocks that the MDF 4.10 outputs share and keeps their links right by working out
 * each position from the padded lengths before it. writeHeaderBlocks comes first and leaves the
 * place of the first channel group; channel groups go there, built with the channel helpers, which
 * return the position of the next block. writeDataBlockHeader then starts the data block, records
 * are appended behind it, and finishDataBlock fills in its length. Channel offsets, record sizes
 * and record contents rest on the same byte count per signal, so they must change together.
 */
#include "filter/writers/FileWriterMDFBase.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sstream>

#include "filter/signals/AnalogSignal.h"
#include "filter/signals/CANSignal.h"
#include "filter/signals/DigitalSignal.h"
#include "filter/signals/FlexRaySignal.h"
#include "filter/signals/LINSignal.h"
#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CGBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "mdf/v4_10/FHBLOCK.h"
#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "mdf/v4_10/MDBLOCK.h"
#include "mdf/v4_10/SIBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"

namespace filewritermdfbase {

using namespace mdf_v4_10;

constexpr uint64_t kIdSize = 64;
// The 64 bytes of the ID block plus the 104 of the HD block. The comment link and the positions
// after it build on this number, so it must equal what the stream holds after these two.
constexpr uint64_t kHeaderTextPosition = 168;

// The zero bytes behind every TX and MD block: 57 to 64, never 0.
uint8_t textPadding(uint64_t length) { return static_cast<uint8_t>(64 - length % 8); }

// A text block, made safe for the block: a zero byte would end the text early.
template <typename Block>
Block textBlock(std::string text) {
  std::replace(text.begin(), text.end(), '\0', ' ');
  return Block(text.data(), text.size());
}

// Must put out exactly as many bytes as paddedLength counts, or the blocks behind it no longer lie
// where their links point. A block of 90 bytes gets 62 zeros and takes 152, a multiple of 8.
template <typename Block>
void writeText(std::ostream& out, const Block& block) {
  out << block;
  writePadding(out, textPadding(block.calcLength()));
}

uint64_t paddedLength(const TextBlock& block) { return block.calcLength() + textPadding(block.calcLength()); }

// Rounds up to whole bytes: 1 bit takes 1 byte, and 12 bits take (12 + 7) / 8 = 2.
uint32_t bytesOf(const BaseSignal& signal) { return (static_cast<uint32_t>(signal.getBits()) + 7) / 8; }

// MDF codes for little-endian data, matching the byte order of the records: 2 is a signed integer,
// 4 floating point, 0 an unsigned integer, which also serves for types not listed.
uint8_t dataTypeOf(int32_t valueType) {
  switch (valueType) {
    case SVT_SIGNED: return 2;
    case SVT_FLOAT:
    case SVT_DOUBLE: return 4;
    default: return 0;
  }
}

}  // namespace filewritermdfbase

FileWriterMDFBase::FileWriterMDFBase(std::string extension, FileWriterRegistry* registry)
    : FileWriterBase(std::move(extension), registry) {}

FileWriterMDFBase::~FileWriterMDFBase() = default;

void FileWriterMDFBase::writeHeaderBlocks() {
  using namespace filewritermdfbase;
  const TXBLOCK header = textBlock<TXBLOCK>(headerText_);
  const MDBLOCK history = textBlock<MDBLOCK>(historyComment_);
  const uint64_t fhPosition = kHeaderTextPosition + paddedLength(header);
  const uint64_t mdPosition = fhPosition + FHBLOCK::kLength;
  dataGroupPosition_ = mdPosition + paddedLength(history);
  firstChannelGroupPosition_ = dataGroupPosition_ + DGBLOCK::kLength;
  // startSecond_ is in microseconds, the blocks take nanoseconds.
  const uint64_t startNs = startSecond_ * 1000;
  HDBLOCK hd(static_cast<int64_t>(fhPosition), static_cast<int64_t>(dataGroupPosition_), startNs, 0, 0);
  hd.setCommentLink(static_cast<int64_t>(kHeaderTextPosition));
  FHBLOCK fh(static_cast<int64_t>(mdPosition), startNs, 0, 0);
  stream_ << IDBLOCK("QD      ") << hd;
  writeText(stream_, header);
  stream_ << fh;
  writeText(stream_, history);
  dataGroup_.setNextLink(0);
  dataGroup_.setFirstChannelGroupLink(static_cast<int64_t>(firstChannelGroupPosition_));
  // dataGroup_ outlives a file, so the link to the previous file's data block is cleared here;
  // writeDataBlockHeader sets the new one.
  dataGroup_.setDataLink(0);
  // Must match the two bytes of record id in front of each record.
  dataGroup_.setRecordIdSize(2);
  stream_ << dataGroup_;
}

// Writes the channel, its name, conversion and unit in the order of the computed positions. The
// channel's next link is the returned position, so the caller must write another channel exactly
// there.
uint64_t FileWriterMDFBase::writeTimeChannel(uint64_t position) {
  using namespace filewritermdfbase;
  const TXBLOCK name = textBlock<TXBLOCK>("Time");
  const TXBLOCK unit = textBlock<TXBLOCK>("sec");
  CCBLOCK conversion(CCBLOCK::kLinear);
  // Offset, then factor: a raw 1500000 reads as 1.5 seconds.
  conversion.setLinear(0.0, 0.000001);
  const uint64_t namePosition = position + CNBLOCK::kBaseLength;
  const uint64_t conversionPosition = namePosition + paddedLength(name);
  const uint64_t unitPosition = conversionPosition + conversion.calcLength();
  const uint64_t end = unitPosition + paddedLength(unit);
  // Channel type 2 with sync type 1 makes this the group's time master.
  CNBLOCK channel(2, 1, 0, static_cast<int64_t>(end), static_cast<int64_t>(namePosition), 0);
  channel.setConversionLink(static_cast<int64_t>(conversionPosition));
  channel.setUnitLink(static_cast<int64_t>(unitPosition));
  channel.setBitCount(64);
  stream_ << channel;
  writeText(stream_, name);
  stream_ << conversion;
  writeText(stream_, unit);
  return end;
}

// Fills source and name for a signal kind it knows and otherwise leaves both as the caller made
// them.
void FileWriterMDFBase::setSourceInfo(const BaseSignal& signal, mdf_v4_10::SIBLOCK& source, mdf_v4_10::TXBLOCK& name) {
  using mdf_v4_10::SIBLOCK;
  std::ostringstream text;
  // Keeps digit grouping of a global locale out of the numbers: 1234 must not become "1,234".
  text.imbue(std::locale::classic());
  uint8_t sourceType = 0, busType = 0;
  // Channels count from 0 in the definition and from 1 in the text.
  const unsigned channel = static_cast<unsigned>(signal.getDefinition().channel) + 1;
  if (const auto* can = dynamic_cast<const CANSignal*>(&signal)) {
    const canSignalDef_t& def = can->getCanDefinition();
    // MDF source type 2 is a bus and 3 an input or output; bus type 2 is CAN, 3 LIN and 5 FlexRay.
    sourceType = 2, busType = 2;
    text << "msgId=" << def.msgId << ";channel=" << channel << ";message=" << def.message << ";sender=" << def.sender;
  } else if (const auto* lin = dynamic_cast<const LINSignal*>(&signal)) {
    sourceType = 2, busType = 3;
    text << "msgId=" << lin->getLINDefinition().msgId << ";channel=" << channel;
  } else if (const auto* fr = dynamic_cast<const FlexRaySignal*>(&signal)) {
    sourceType = 2, busType = 5;
    const std::vector<flexRayPosition_t>& positions = fr->getFlexRayDefinition().positions;
    text << "channel=" << channel;
    // A signal always has a first position; one without (refused) names none.
    if (!positions.empty()) {
      const flexRayPosition_t& p = positions.front();
      text << ";baseCycle=" << unsigned{p.baseCycle} << ";repetition=" << unsigned{p.repetition} << ";slot=" << p.slot
           << ";segment=" << (p.isStatic ? "static" : "dynamic");
    }
  } else if (dynamic_cast<const AnalogSignal*>(&signal) != nullptr) {
    sourceType = 3;
    text << "analog channel=" << channel;
  } else if (dynamic_cast<const DigitalSignal*>(&signal) != nullptr) {
    sourceType = 3;
    text << "digital channel=" << channel;
  } else {
    return;
  }
  source = SIBLOCK(sourceType, busType, false, source.getNameLink(), 0);
  name = filewritermdfbase::textBlock<mdf_v4_10::TXBLOCK>(text.str());
}

uint64_t FileWriterMDFBase::writeSignalChannels(uint64_t position, const BaseSignalSet& signals) {
  using namespace filewritermdfbase;
  uint64_t p = writeTimeChannel(position);
  // Offsets count from behind the record id, so the signals start after the 64 time bits. Signals
  // of 12, 1 and 32 bits get byte offsets 8, 10 and 11.
  uint64_t bitPosition = 64;
  size_t left = signals.size();
  for (const BaseSignal* s : signals) {
    --left;
    const TXBLOCK name = textBlock<TXBLOCK>(s->getSignalName());
    const TXBLOCK unit = textBlock<TXBLOCK>(s->getUnit());
    CCBLOCK conversion(CCBLOCK::kLinear);
    conversion.setLinear(s->getOffset(), s->getScale());
    SIBLOCK source(0, 0, false, 0, 0);
    TXBLOCK sourceName;
    // Has to run before the positions are computed, because the length of the source name moves
    // everything behind it.
    setSourceInfo(*s, source, sourceName);
    const uint64_t namePosition = p + CNBLOCK::kBaseLength;
    const uint64_t sourcePosition = namePosition + paddedLength(name);
    const uint64_t sourceNamePosition = sourcePosition + SIBLOCK::kLength;
    const uint64_t conversionPosition = sourceNamePosition + paddedLength(sourceName);
    const uint64_t unitPosition = conversionPosition + conversion.calcLength();
    const uint64_t next = unitPosition + paddedLength(unit);
    source.setNameLink(static_cast<int64_t>(sourceNamePosition));
    // The last channel links to 0, which ends the group's channel list.
    CNBLOCK channel(0, 0, dataTypeOf(s->getType()), left == 0 ? 0 : static_cast<int64_t>(next),
                    static_cast<int64_t>(namePosition), 0);
    channel.setSourceLink(static_cast<int64_t>(sourcePosition));
    channel.setConversionLink(static_cast<int64_t>(conversionPosition));
    channel.setUnitLink(static_cast<int64_t>(unitPosition));
    channel.setByteOffset(static_cast<uint32_t>(bitPosition / 8));
    channel.setBitCount(s->getBits());
    bitPosition += 8 * bytesOf(*s);
    stream_ << channel;
    writeText(stream_, name);
    stream_ << source;
    writeText(stream_, sourceName);
    stream_ << conversion;
    writeText(stream_, unit);
    p = next;
  }
  return p;
}

// Leaves out the two bytes of record id that layoutOf includes: signals of 12, 1 and 32 bits give
// 8 + 2 + 1 + 4 = 15 here and 17 there.
uint32_t FileWriterMDFBase::dataBytesOf(const BaseSignalSet& signals) {
  uint32_t bytes = 8;
  for (const BaseSignal* s : signals) bytes += filewritermdfbase::bytesOf(*s);
  return bytes;
}

FileWriterMDFBase::RecordLayout FileWriterMDFBase::layoutOf(const BaseSignalSet& signals) {
  RecordLayout layout;
  layout.size = 2 + 8;
  for (BaseSignal* s : signals) {
    const uint32_t n = filewritermdfbase::bytesOf(*s);
    layout.signals.emplace_back(s, n);
    layout.size += n;
  }
  return layout;
}

void FileWriterMDFBase::writeSignalRecord(uint16_t recordId, uint64_t time, const RecordLayout& layout) {
  static_assert(std::endian::native == std::endian::little, "records are assembled in host byte order");
  // Assembled in the output buffer in place; a record larger than it (thousands of signals)
  // goes through a buffer of its own.
  char* room = buffer_.room(layout.size + 8);
  char* out = room;
  if (room == nullptr) {
    // No room can also mean a closed or failed buffer; the record is then dropped without a
    // message.
    if (!buffer_.isOpen() || buffer_.failed()) return;
    spill_.resize(layout.size + 8);
    out = spill_.data();
  }
  char* const first = out;
  std::memcpy(out, &recordId, 2);
  std::memcpy(out + 2, &time, 8);
  out += 10;
  for (const auto& [signal, n] : layout.signals) {
    // This time is the signal's own and is ignored; it hides the parameter, which is already in
    // the record.
    uint64_t raw = 0, time = 0;
    if (!signal->readRaw(raw, time)) raw = ~uint64_t{0};
    // Eight bytes copied, n kept: the room has eight to spare.
    std::memcpy(out, &raw, 8);
    out += n;
  }
  if (room != nullptr) {
    buffer_.commitRoom(layout.size);
  } else {
    buffer_.sputn(first, static_cast<std::streamsize>(layout.size));
  }
}

// The stream must stand at position, the end of the blocks so far. The data group is overwritten
// in place, and the final seek lets the records follow the DT header.
void FileWriterMDFBase::writeDataBlockHeader(uint64_t position) {
  dataBlockPosition_ = position;
  dataBlock_.clearData();
  stream_ << dataBlock_;
  dataGroup_.setDataLink(static_cast<int64_t>(position));
  stream_.seekp(static_cast<std::streamoff>(dataGroupPosition_));
  stream_ << dataGroup_;
  stream_.seekp(0, std::ios_base::end);
}

bool FileWriterMDFBase::seekTo(uint64_t position, const char* method, const char* what) {
  if (position == kEnd) {
    stream_.seekp(0, std::ios_base::end);
  } else {
    stream_.seekp(static_cast<std::streamoff>(position));
  }
  // The fail state lasts, so an earlier failed write is also caught here and logged as a failed
  // seek.
  if (!stream_.fail()) return true;
  logError(method, name_ + ": seek to " + what + " failed.");
  return false;
}

bool FileWriterMDFBase::finishDataBlock(uint64_t endOfFile, const char* method) {
  if (!seekTo(dataBlockPosition_, method, "DTBlock")) return false;
  // The length includes the block's own header: a block at 5000 in a file of 5424 bytes gets 424,
  // which is 24 of header and 400 of records.
  dataBlock_.getHeader().setLength(endOfFile - dataBlockPosition_);
  // The block holds no bytes itself: its header goes out with the length of the records.
  stream_ << dataBlock_.getHeader();
  return seekTo(kEnd, method, "end of file");
}
