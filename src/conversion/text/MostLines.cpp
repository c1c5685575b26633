/*
 * Writes the text lines of MOST150 and MOST25 records into the caller's buffer. The two line
 * functions put the time first, then the kind's tag, then look the record's kind byte up in a
 * constant table for their bus and call the writer found there. A writer takes its own message
 * class; the table wraps it so that a record of another class gets no fields. The writers append
 * only and keep no state, so the order of the calls is the order of the text.
 */
#include <fmt/compile.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "conversion/text/LineWriters.h"
#include "conversion/text/MostKindTable.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST150TraceCutDataMessage.h"
#include "messages/most/MOST150TraceCutEthernetMessage.h"
#include "messages/most/MOST150TraceDataMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/most/MOST150TraceStatusMessage.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceCutDataMessage.h"
#include "messages/most/MOST25TraceDataMessage.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/most/MOST25TraceStatusMessage.h"
#include "messages/most/MostMessageType.h"

namespace textlines {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace mostlines {

// Room reserved up front beside three characters a data byte, so that a line grows the buffer
// at most once.
constexpr size_t kControlRoom = 150;
// These are estimates, not limits: a line that outgrows its figure costs another growth of the
// buffer, not text.
constexpr size_t kPacketDataRoom = 140;
constexpr size_t kEthernetRoom = 120;
constexpr size_t kCutDataRoom = 160;
constexpr size_t kCutEthernetRoom = 140;
constexpr size_t kStreamRoom = 90;
// One channel reads like "0A[16], ", eight characters, so ten leave a little over for a wider
// number.
constexpr size_t kStreamRoomPerChannel = 10;
constexpr size_t kOtherRoom = 120;
constexpr size_t kMost25CutDataRoom = 120;
constexpr size_t kMost25DataRoom = 50;

// Three characters a byte cover both byte forms: n dotted bytes take 3n - 1 characters, n spaced
// ones 3n. The line already holds the time and usually a tag, and reserve takes the total
// capacity, hence out.size() in the sum.
void reserveFor(TextLine& out, size_t fixed, size_t dataBytes) { out.reserve(out.size() + fixed + 3 * dataBytes); }

// "01.A2.FF"; "-" for no bytes.
void appendDottedBytes(TextLine& out, const uint8_t* bytes, size_t count) {
  // The inserter refers to the buffer and not to a place in it, so it can be mixed with push_back
  // and stays usable when the buffer grows.
  const auto to = std::back_inserter(out);
  if (count == 0) {
    out.push_back('-');
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    // The dot goes before every byte but the first, so none is left over at the end.
    if (i != 0) out.push_back('.');
    fmt::format_to(to, FMT_COMPILE("{:02X}"), bytes[i]);
  }
}

void appendDottedBytes(TextLine& out, const std::vector<uint8_t>& bytes) {
  appendDottedBytes(out, bytes.data(), bytes.size());
}

// Every byte as two digits and a blank: "AA BB ".
void appendSpacedBytes(TextLine& out, const uint8_t* bytes, size_t count) {
  // The blank after the last byte is intended: the MOST25 writers overwrite it with the closing
  // parenthesis. Without bytes nothing is written, and there is no blank to overwrite.
  const auto to = std::back_inserter(out);
  for (size_t i = 0; i < count; ++i) fmt::format_to(to, FMT_COMPILE("{:02X} "), bytes[i]);
}

// The low 48 bits as MessageTextFormatter::formatMacAddress gives them, straight into the line.
void appendMac(TextLine& out, uint64_t address) {
  // Index 0 is the highest of the six bytes, shifted down by 40 bits; the mask drops bits 48 and
  // up. 0x001122334455 gives "00:11:22:33:44:55", in lower case unlike the other hex fields.
  const auto byte = [address](int index) { return static_cast<unsigned>((address >> (8 * (5 - index))) & 0xFFU); };
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}"), byte(0), byte(1), byte(2),
                 byte(3), byte(4), byte(5));
}

// A pre-terminated packet ended before its CRC and CACK: it has neither to show.
template <class M>
void appendCrcAndCack(const M& message, TextLine& out) {
  if (message.isPreTerminated()) return;
  // The text starts by closing the parenthesis of the field before and leaves its own last one
  // open. The caller's next "), data(" therefore closes either cack or, for a pre-terminated
  // packet, the field before it, and the parentheses balance both ways.
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("), crc({:04X}), cack({:02X}"), message.getCrc(), message.getCack());
}

void writeControl(const MOST150TraceControlMessage& message, TextLine& out) {
  reserveFor(out, kControlRoom, message.getData().size());
  // The source field stays open here: appendCrcAndCack or the text after it closes it.
  fmt::format_to(std::back_inserter(out),
                 FMT_COMPILE(" prio({:02X}), target({:04X}), preAck({:02X}), packetNum({:02X}), source({:04X}"),
                 message.getPriority(), message.getTargetAddress(), message.getPreAck(), message.getPacketNumber(),
                 message.getSourceAddress());
  appendCrcAndCack(message, out);
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("), data("));
  appendDottedBytes(out, message.getData());
  out.push_back(')');
}

// The same layout as a control message without the priority; source is again left open for
// appendCrcAndCack.
void writePacketData(const MOST150TraceDataMessage& message, TextLine& out) {
  reserveFor(out, kPacketDataRoom, message.getData().size());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE(" target({:04X}), preAck({:02X}), packetNum({:02X}), source({:04X}"),
                 message.getTargetAddress(), message.getPreAck(), message.getPacketNumber(),
                 message.getSourceAddress());
  appendCrcAndCack(message, out);
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("), data("));
  appendDottedBytes(out, message.getData());
  out.push_back(')');
}

void writeEthernet(const MOST150TraceEthernetMessage& message, TextLine& out) {
  reserveFor(out, kEthernetRoom, message.getData().size());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE(" target("));
  appendMac(out, message.getTargetAddress());
  // preAck is the last field before the CRC here, so it is the one left open.
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("), preAck({:02X}"), message.getPreAck());
  appendCrcAndCack(message, out);
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("), data("));
  appendDottedBytes(out, message.getData());
  out.push_back(')');
}

void writeCutData(const MOST150TraceCutDataMessage& message, TextLine& out) {
  reserveFor(out, kCutDataRoom, message.getData().size());
  const auto to = std::back_inserter(out);
  fmt::format_to(to, FMT_COMPILE(" Cut message - target({:04X}), preAck({:02X}), packetNum({:02X}), source({:04X}"),
                 message.getTargetAddress(), message.getPreAck(), message.getPacketNumber(),
                 message.getSourceAddress());
  // A cut packet may have lost its CRC. The field then stays in the line as "crc(-" rather than
  // being dropped as for a pre-terminated packet, so cut lines keep the same fields in the same
  // order.
  if (message.isCrcPresent()) {
    fmt::format_to(to, FMT_COMPILE("), crc({:04X}"), message.getCrc());
  } else {
    fmt::format_to(to, FMT_COMPILE("), crc(-"));
  }
  fmt::format_to(to, FMT_COMPILE("), data("));
  appendDottedBytes(out, message.getData());
  fmt::format_to(to, FMT_COMPILE("), numCutBytes ({})"), message.getNumCutBytes());
}

void writeCutEthernet(const MOST150TraceCutEthernetMessage& message, TextLine& out) {
  reserveFor(out, kCutEthernetRoom, message.getData().size());
  const auto to = std::back_inserter(out);
  fmt::format_to(to, FMT_COMPILE(" Cut message - target("));
  appendMac(out, message.getTargetAddress());
  // An Ethernet packet can be cut before its preAck as well, so preAck and CRC are tested
  // separately, each with "-" for a missing value.
  if (message.isPreAckPresent()) {
    fmt::format_to(to, FMT_COMPILE("), preAck({:02X}"), message.getPreAck());
  } else {
    fmt::format_to(to, FMT_COMPILE("), preAck(-"));
  }
  if (message.isCrcPresent()) {
    fmt::format_to(to, FMT_COMPILE("), crc({:04X}"), message.getCrc());
  } else {
    fmt::format_to(to, FMT_COMPILE("), crc(-"));
  }
  fmt::format_to(to, FMT_COMPILE("), data("));
  appendDottedBytes(out, message.getData());
  fmt::format_to(to, FMT_COMPILE("), numCutBytes ({})"), message.getNumCutBytes());
}

void writeStream(const MOST150TraceSyncMessage& message, TextLine& out) {
  const std::vector<MostStreamChannel>& channels = message.getChannels();
  // Without channels the line ends with this remark, even if the message has data bytes; nothing
  // further is reserved or printed.
  if (channels.empty()) {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE(" No channels allocated"));
    return;
  }
  // Two channels and 8 data bytes reserve 90 + 20 + 24 = 134 characters beyond what the line
  // holds.
  reserveFor(out, kStreamRoom + kStreamRoomPerChannel * channels.size(), message.getDataLength());
  const auto to = std::back_inserter(out);
  fmt::format_to(to, FMT_COMPILE(" Num channels: {} - channels("), channels.size());
  for (size_t i = 0; i < channels.size(); ++i) {
    if (i != 0) fmt::format_to(to, FMT_COMPILE(", "));
    // The label is hexadecimal and the width decimal: label 0x0A with width 16 shows as "0A[16]".
    fmt::format_to(to, FMT_COMPILE("{:02X}[{}]"), channels[i].label, channels[i].width);
  }
  fmt::format_to(to, FMT_COMPILE("), data("));
  appendDottedBytes(out, message.getData(), message.getDataLength());
  out.push_back(')');
}

void writeAllocation(const MOST150TraceSyncAllocMessage& message, TextLine& out) {
  // Four short fields and no data bytes, so no room is reserved.
  fmt::format_to(std::back_inserter(out),
                 FMT_COMPILE(" AllocState({:02X}), freeBytes({:02X}), channelWidth({:02X}), channelLabel({:02X})"),
                 message.getAllocState(), message.getFreeBytes(), message.getChannelWidth(), message.getChannelLabel());
}

void writeRingStatus(const MOST150TraceStatusMessage& message, TextLine& out) {
  const auto to = std::back_inserter(out);
  fmt::format_to(to, FMT_COMPILE(" MPR({:04X}), MDC({:04X}), status1({:02X}), status2({:02X}), nodePos({:04X}), ts({:04X}), "),
                 message.getMpr(), message.getMdc(), message.getStatus1(), message.getStatus2(), message.getNodePos(),
                 message.getTs());
  // The ring status byte of the record: 0 means no traffic at all, bit 0 the lock.
  const uint8_t flags = message.getStatus();
  if (flags == 0) fmt::format_to(to, FMT_COMPILE("No traffic, "));
  fmt::format_to(to, FMT_COMPILE(", {}"), (flags & MOST150TraceMessageBase::STATUS_LOCK) != 0 ? "Lock" : "Unlock");
}

// The control frame's bytes after " [source -> target]". A frame of RType 0 opens with the
// function address (block, instance, function, operation type, AMS) and the count of the bytes
// that follow; missing bytes read as 0, and fewer than five make the count wrap as the loggers'
// tools show it.
void writeMost25Control(const MOST25TraceControlMessage& message, TextLine& out) {
  // The count is unsigned, so count - 5 further down wraps for a short frame; code that uses it as
  // a length must first test that count is above 5.
  const size_t count = message.getDataLength();
  const uint8_t* data = message.getData();
  reserveFor(out, kOtherRoom, count);
  const auto to = std::back_inserter(out);
  fmt::format_to(to, FMT_COMPILE(" [{:04X} -> {:04X}]"), message.getSourceAddress(), message.getTargetAddress());
  // Any other RType has no function address to split off: all its bytes are listed as they are
  // behind the type.
  if (message.getRType() != 0) {
    fmt::format_to(to, FMT_COMPILE(" Type = {:02X} ("), message.getRType());
    appendSpacedBytes(out, data, count);
    // The blank after the last byte, or the "(" itself without bytes.
    out[out.size() - 1] = ')';
    return;
  }
  // Reads past the end give 0 instead of touching memory behind the data, so a short or empty
  // frame still prints a full address.
  const auto byteAt = [data, count](size_t index) -> unsigned { return index < count ? data[index] : 0U; };
  // The bytes 22 01 20 0C 10 AA BB give " . 22.01 . 020.C . 1 2 (AA BB)": the fifth byte shows its
  // upper half alone, and 7 - 5 = 2 bytes follow. With 3 bytes the count prints as FFFFFFFE; the
  // cast to 32 bits keeps it at eight digits where size_t is wider.
  fmt::format_to(to, FMT_COMPILE(" . {:02X}.{:02X} . {:03X}.{:X} . {:X} {:X} ("), byteAt(0), byteAt(1), byteAt(2), byteAt(3),
                 byteAt(4) >> 4, static_cast<uint32_t>(count - 5));
  // The test guards both data + 5 and the length passed on. It also ensures that a trailing blank
  // exists to be replaced; with five bytes or fewer the parenthesis is added and the line ends in
  // "()".
  if (count > 5) {
    appendSpacedBytes(out, data + 5, count - 5);
    out[out.size() - 1] = ')';
  } else {
    out.push_back(')');
  }
}

void writeMost25Data(const MOST25TraceDataMessage& message, TextLine& out) {
  const std::vector<uint8_t>& data = message.getDataBytes();
  reserveFor(out, kMost25DataRoom, data.size());
  // The byte count is hexadecimal like the addresses: 16 bytes show as "10".
  fmt::format_to(std::back_inserter(out), FMT_COMPILE(" [{:04X} -> {:04X}] . {:02X} ("), message.getSourceAddress(),
                 message.getTargetAddress(), data.size());
  appendSpacedBytes(out, data.data(), data.size());
  // Without bytes the last character is the "(" itself, which must stay, so the parenthesis is
  // added: " . 00 ()". Otherwise it takes the place of the last byte's blank.
  if (data.empty()) {
    out.push_back(')');
  } else {
    out[out.size() - 1] = ')';
  }
}

void writeMost25CutData(const MOST25TraceCutDataMessage& message, TextLine& out) {
  const std::vector<uint8_t>& data = message.getDataBytes();
  reserveFor(out, kMost25CutDataRoom, data.size());
  const auto to = std::back_inserter(out);
  fmt::format_to(to, FMT_COMPILE(" Cut message - target({:04X}), source({:04X}), data("), message.getTargetAddress(),
                 message.getSourceAddress());
  // Cut packets use the dotted form, so no blank trails and the parenthesis comes with the next
  // text; no bytes show as "data(-)".
  appendDottedBytes(out, data);
  fmt::format_to(to, FMT_COMPILE("), numCutBytes ({})"), message.getNumCutBytes());
}

void writeMost25Status(const MOST25TraceStatusMessage& message, TextLine& out) {
  fmt::format_to(std::back_inserter(out), FMT_COMPILE(" Light {} - {} - SBC: {} - MPR: {}"), message.isLightOn() ? "on" : "off",
                 message.isLocked() ? "Lock" : "Unlock", message.getSbc(), message.getMpr());
}

// Turns a writer for one message class into a pointer that takes the bus's base class. The writers
// have different parameter types and could not share a table otherwise; the wrapper checks the
// class at run time before it calls.
template <auto Write>
constexpr auto most150 = &mostkinds::ifClass<MOST150TraceMessageBase, Write>;
template <auto Write>
constexpr auto most25 = &mostkinds::ifClass<MOST25TraceMessageBase, Write>;

// Entries are found by kind byte, not by position, and the first match wins, so a second entry for
// a kind would never be reached. A new writer needs a line here, or its records show the tag
// without fields.
constexpr mostkinds::Kind<MOST150TraceMessageBase, TextLine> kMost150Kinds[] = {
    {MOSTMSG_CTRL, most150<&writeControl>},
    {MOSTMSG_DATA, most150<&writePacketData>},
    {MOSTMSG_ETHERNET, most150<&writeEthernet>},
    {MOSTMSG_SYNC, most150<&writeStream>},
    {MOSTMSG_CUT_DATA, most150<&writeCutData>},
    {MOSTMSG_CUT_ETHERNET, most150<&writeCutEthernet>},
    {MOSTMSG_SYNC_ALLOC, most150<&writeAllocation>},
    {MOSTMSG_STATUS, most150<&writeRingStatus>},
};

// A MOST25 line tags its kind before the fields.
struct Most25Kind {
  uint8_t kind;
  // A view of a string literal, which lives as long as the program. The tags are padded to one
  // width so that the fields start in the same column.
  std::string_view tag;
  bool (*handle)(const MOST25TraceMessageBase&, TextLine&);
};

// Whole and cut data packets share a tag; the words "Cut message" written by writeMost25CutData
// tell them apart.
constexpr Most25Kind kMost25Kinds[] = {
    {MOSTMSG_CTRL, "  MOST CTRL   |", most25<&writeMost25Control>},
    {MOSTMSG_DATA, "  MOST ASYNCH |", most25<&writeMost25Data>},
    {MOSTMSG_CUT_DATA, "  MOST ASYNCH |", most25<&writeMost25CutData>},
    {MOSTMSG_STATUS, "  MOST STATUS |", most25<&writeMost25Status>},
};

void writeMost150Fields(const MOST150TraceMessageBase& message, TextLine& out) {
  // The handler's answer is dropped: for a kind without an entry, or a message that is not of its
  // kind's class, the line simply has no fields.
  if (const auto* kind = mostkinds::find(kMost150Kinds, message.getMostMessageType())) kind->handle(message, out);
}

void writeMost25TagAndFields(const MOST25TraceMessageBase& message, TextLine& out) {
  const Most25Kind* kind = mostkinds::find(kMost25Kinds, message.getMostMessageType());
  // Another kind has no tag: the line is the time column alone.
  if (kind == nullptr) return;
  // The tag is written before the handler checks the class, so a message of the wrong class still
  // shows its tag.
  out.append(kind->tag.data(), kind->tag.data() + kind->tag.size());
  kind->handle(message, out);
}

}  // namespace mostlines

// The tag comes from getMost150KindTag and not from the table, so it is written for kinds that
// kMost150Kinds does not hold too.
void writeMost150Line(MessageTextFormatter& formatter, const MOST150TraceMessageBase& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  {}"), getMost150KindTag(message.getMostMessageType()));
  // This remark explains the missing crc and cack that appendCrcAndCack leaves out for the same
  // flag.
  if (message.isPreTerminated()) fmt::format_to(std::back_inserter(out), FMT_COMPILE(" PRE-TERMINATED,"));
  mostlines::writeMost150Fields(message, out);
}

// Unlike a MOST150 line, the tag is part of the table entry, so tag and fields depend on one
// lookup.
void writeMost25Line(MessageTextFormatter& formatter, const MOST25TraceMessageBase& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  mostlines::writeMost25TagAndFields(message, out);
}

}  // namespace textlines
