/*
 * Records CAN, LIN and FlexRay frames and analog and digital inputs as fixed-size records in one
 * MDF data group, with a channel group per kind. writeHeader turns the table in layouts() into
 * blocks and keeps a copy of each group with its position. write turns a message into a record
 * through writeRecord and counts it in the copy; updateHeader puts the counted groups and the data
 * block's length into the file. The table describes the bytes that writeRecord assembles by hand,
 * so a change to one needs the same change in the other.
 */
#include "filter/writers/FileWriterRAW.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "mdf/v4_10/CNBLOCK.h"
#include "mdf/v4_10/SIBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

namespace filewriterraw {

using namespace mdf_v4_10;

struct Element {
  const char* name;
  // Counted from the first data byte behind the record id, so 64 is the first bit after the time.
  uint32_t bitOffset;
  uint32_t bits;
};

struct GroupLayout {
  const char* name;
  uint8_t recordId;
  // Equals 8 + frameBits / 8, for CAN 8 + 568 / 8 = 79, and must match the dataBytes that
  // writeRecord uses for the same kind.
  uint32_t recordBytes;  // data bytes of a record, the time included
  uint8_t busType;       // of the SI
  uint32_t frameBits;
  std::vector<Element> elements;  // the last named "...DataBytes" is the byte array
  bool dataBytes;  // whether the group ends with DataBytes
};

const std::vector<GroupLayout>& layouts() {
  // Some elements share bytes. IDE at bit 103 is bit 31 of the ID field that starts at 72,
  // FlxChannel at 95 is the top bit of the byte that holds Cycle, and the two LIN counts read the
  // same byte.
  static const std::vector<GroupLayout> groups = {
      {"CAN_DataFrame", FileWriterRAW::kCan, 79, 2, 568,
       {{"CAN_DataFrame.BusChannel", 64, 8}, {"CAN_DataFrame.ID", 72, 32}, {"CAN_DataFrame.IDE", 103, 1},
        {"CAN_DataFrame.DLC", 104, 8}, {"CAN_DataFrame.DataLength", 112, 8}, {"CAN_DataFrame.DataBytes", 120, 512}},
       true},
      {"LIN_DataFrame", FileWriterRAW::kLin, 19, 3, 88,
       {{"LIN_DataFrame.BusChannel", 64, 8}, {"LIN_DataFrame.ID", 72, 8},
        {"LIN_DataFrame.ReceivedDataByteCount", 80, 8}, {"LIN_DataFrame.DataLength", 80, 8},
        {"LIN_DataFrame.DataBytes", 88, 64}},
       true},
      {"Flexray_DataFrame", FileWriterRAW::kFlexRay, 269, 5, 2088,
       {{"Flexray_DataFrame.BusChannel", 64, 8}, {"Flexray_DataFrame.ID", 72, 16}, {"Flexray_DataFrame.Cycle", 88, 6},
        {"Flexray_DataFrame.FlxChannel", 95, 1}, {"Flexray_DataFrame.PayloadLength", 96, 8},
        {"Flexray_DataFrame.DataLength", 104, 16}, {"Flexray_DataFrame.DataBytes", 120, 2032}},
       true},
      {"ANALOG_DataFrame", FileWriterRAW::kAnalog, 17, 0, 72,
       {{"ANALOG_DataFrame.BusChannel", 64, 8}, {"ANALOG_DataFrame.Data", 72, 64}}, false},
      {"DIGITAL_DataFrame", FileWriterRAW::kDigital, 10, 0, 16,
       {{"DIGITAL_DataFrame.BusChannel", 64, 8}, {"DIGITAL_DataFrame.Data", 72, 8}}, false},
  };
  return groups;
}

// Must stay the same rule as the base class uses, since both kinds of text block lie in one chain
// of computed positions.
uint8_t textPadding(uint64_t length) { return static_cast<uint8_t>(64 - length % 8); }

void writeText(std::ostream& out, const TXBLOCK& block) {
  out << block;
  writePadding(out, textPadding(block.calcLength()));
}

uint64_t paddedLength(const TXBLOCK& block) { return block.calcLength() + textPadding(block.calcLength()); }

TXBLOCK text(const std::string& s) { return TXBLOCK(s.data(), s.size()); }

// The SI's name: the bus.
const char* busName(uint8_t recordId) {
  switch (recordId) {
    case FileWriterRAW::kCan: return "CAN";
    case FileWriterRAW::kLin: return "LIN";
    case FileWriterRAW::kFlexRay: return "FlexRay";
    case FileWriterRAW::kAnalog: return "Analog";
    default: return "GPIO";
  }
}

// Little-endian values into a record being assembled.
struct RecordBytes {
  char* at;
  // Lowest byte first, whatever the host's order: put(0x1234, 2) stores 34 12.
  void put(uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) *at++ = static_cast<char>(value >> (8 * i));
  }
  // Cuts data longer than room, fills up shorter data with zeros and moves on by room in either
  // case, so a record keeps its fixed size and carries no leftovers of the buffer. With n = 0,
  // data is not touched.
  void bytes(const uint8_t* data, size_t n, size_t room) {
    if (n > room) n = room;
    if (n != 0) std::memcpy(at, data, n);
    if (room > n) std::memset(at + n, 0, room - n);
    at += room;
  }
};

double analogValue(int32_t value, int8_t exponent) {
  // A negative exponent divides, so that 1234 and -3 give exactly 1.234.
  if (exponent < 0) return static_cast<double>(value) / std::pow(10.0, -exponent);
  return static_cast<double>(value) * std::pow(10.0, exponent);
}

}  // namespace filewriterraw

FileWriterRAW::FileWriterRAW(FileWriterRegistry* registry) : FileWriterMDFBase(".log", registry) {}

FileWriterRAW::~FileWriterRAW() = default;

// Writes the group, its name and source, the time channel, then the frame channel with a name and
// source of its own. The links are set in the caller's group, because that object is written again
// later. Returns where the first element channel must be written.
uint64_t FileWriterRAW::writeFrameGroupHead(const std::string& groupName, uint8_t busType, uint64_t position,
                                            mdf_v4_10::CGBLOCK& group, mdf_v4_10::CNBLOCK& dataFrame) {
  using namespace filewriterraw;
  const TXBLOCK name = text(groupName);
  // The bus name comes from the record id, so the caller must have set that in group before.
  const TXBLOCK sourceName = text(busName(static_cast<uint8_t>(group.getRecordId())));
  const uint64_t namePosition = position + CGBLOCK::kLength;
  const uint64_t sourcePosition = namePosition + paddedLength(name);
  const uint64_t sourceNamePosition = sourcePosition + SIBLOCK::kLength;
  const uint64_t timePosition = sourceNamePosition + paddedLength(sourceName);
  group.setFirstChannelLink(static_cast<int64_t>(timePosition));
  group.setNameLink(static_cast<int64_t>(namePosition));
  group.setSourceLink(static_cast<int64_t>(sourcePosition));
  const SIBLOCK source(2, busType, false, static_cast<int64_t>(sourceNamePosition), 0);
  stream_ << group;
  writeText(stream_, name);
  stream_ << source;
  writeText(stream_, sourceName);
  // The time channel's next link is this position, so the frame channel has to start exactly here.
  const uint64_t frame = writeTimeChannel(timePosition);
  const uint64_t frameNamePosition = frame + CNBLOCK::kBaseLength;
  const uint64_t frameSourcePosition = frameNamePosition + paddedLength(name);
  const uint64_t frameSourceNamePosition = frameSourcePosition + SIBLOCK::kLength;
  const uint64_t firstElement = frameSourceNamePosition + paddedLength(sourceName);
  dataFrame.setNameLink(static_cast<int64_t>(frameNamePosition));
  dataFrame.setSourceLink(static_cast<int64_t>(frameSourcePosition));
  // Makes the elements parts of the frame channel rather than channels beside it.
  dataFrame.setCompositionLink(static_cast<int64_t>(firstElement));
  const SIBLOCK frameSource(2, busType, false, static_cast<int64_t>(frameSourceNamePosition), 0);
  stream_ << dataFrame;
  writeText(stream_, name);
  stream_ << frameSource;
  writeText(stream_, sourceName);
  return firstElement;
}

// Links to the position right behind its name, where the next element or the DataBytes channel is
// written, unless it is the last of its group. Returns that position.
uint64_t FileWriterRAW::writeElementChannel(const std::string& elementName, uint32_t bitOffset, uint32_t bitCount,
                                            uint64_t position, bool last, uint8_t dataType) {
  using namespace filewriterraw;
  const TXBLOCK name = text(elementName);
  const uint64_t namePosition = position + CNBLOCK::kBaseLength;
  const uint64_t next = namePosition + paddedLength(name);
  CNBLOCK element(0, 0, dataType, last ? 0 : static_cast<int64_t>(next), static_cast<int64_t>(namePosition), 0);
  // Splits the offset into byte and bit: 103 becomes byte 12, bit 7.
  element.setByteOffset(bitOffset / 8);
  element.setBitOffset(static_cast<uint8_t>(bitOffset % 8));
  element.setBitCount(bitCount);
  element.setBusEventFlag(true);
  element.setDiscreteFlag(true);
  stream_ << element;
  writeText(stream_, name);
  return next;
}

uint64_t FileWriterRAW::writeDataBytesChannel(const std::string& elementName, uint32_t bitOffset, uint32_t bitCount,
                                              uint64_t position, uint64_t lengthChannel) {
  using namespace filewriterraw;
  const TXBLOCK name = text(elementName);
  const uint64_t namePosition = position + CNBLOCK::kBaseLength;
  // Channel type 5 is an array of fixed maximum length, whose valid byte count is in the channel
  // at lengthChannel; data type 10 is a byte array. The next link is 0, as this is the group's
  // last element.
  CNBLOCK element(5, 0, 10, 0, static_cast<int64_t>(namePosition), static_cast<int64_t>(lengthChannel));
  element.setByteOffset(bitOffset / 8);
  element.setBitCount(bitCount);
  element.setBusEventFlag(true);
  element.setDiscreteFlag(true);
  stream_ << element;
  writeText(stream_, name);
  return namePosition + paddedLength(name);
}

// Overwrites the block in place, then returns to the end, where the next block or record is
// appended.
void FileWriterRAW::rewriteChannelGroup(uint64_t position, const mdf_v4_10::CGBLOCK& group) {
  stream_.seekp(static_cast<std::streamoff>(position));
  stream_ << group;
  stream_.seekp(0, std::ios_base::end);
}

bool FileWriterRAW::writeHeader() {
  using namespace filewriterraw;
  // Positions and cycle counts of a previous file must not reach this one.
  channelGroups_.clear();
  writeHeaderBlocks();
  uint64_t p = firstChannelGroupPosition_;
  const std::vector<GroupLayout>& groups = layouts();
  for (size_t i = 0; i < groups.size(); ++i) {
    const GroupLayout& layout = groups[i];
    CGBLOCK group;
    group.setAll(0, CGBLOCK::kBusEventFlag | CGBLOCK::kPlainBusEventFlag, layout.recordId, 0, 0, 0, 0, 0, 0,
                 layout.recordBytes, 0);
    // A byte array that spans all elements, starting right behind the eight time bytes.
    CNBLOCK dataFrame(0, 0, 10, 0, 0, 0);
    dataFrame.setByteOffset(8);
    dataFrame.setBitCount(layout.frameBits);
    dataFrame.setBusEventFlag(true);
    const uint64_t g = p;
    p = writeFrameGroupHead(layout.name, layout.busType, p, group, dataFrame);
    uint64_t lengthChannel = 0;
    // The elements written as plain channels, without a closing DataBytes.
    const size_t plain = layout.elements.size() - (layout.dataBytes ? 1 : 0);
    for (size_t e = 0; e < plain; ++e) {
      const Element& element = layout.elements[e];
      // p is still the position at which this element is about to be written. The length element
      // has to precede DataBytes in the table, or that channel would link to 0.
      if (std::strstr(element.name, ".DataLength") != nullptr) lengthChannel = p;
      const bool last = !layout.dataBytes && e + 1 == plain;
      // The analog value is a double.
      const uint8_t dataType = layout.recordId == kAnalog && e == 1 ? 4 : 0;
      p = writeElementChannel(element.name, element.bitOffset, element.bits, p, last, dataType);
    }
    if (layout.dataBytes) {
      const Element& bytes = layout.elements.back();
      p = writeDataBytesChannel(bytes.name, bytes.bitOffset, bytes.bits, p, lengthChannel);
    }
    // The next group's position is known only after this one's channels are written, hence the
    // second write of the block.
    group.setNextLink(i + 1 == groups.size() ? 0 : static_cast<int64_t>(p));
    rewriteChannelGroup(g, group);
    // Stored after the next link is set, because updateHeader writes the whole block again from
    // this copy.
    channelGroups_.emplace(layout.recordId, Group{g, group});
  }
  writeDataBlockHeader(p);
  return true;
}

// Returns the id of the record written, or 0 if there was none: a message of another kind, or no
// room in the buffer. No group may therefore use 0 as its id.
uint8_t FileWriterRAW::writeRecord(uint64_t time, const MessageBase& message) {
  using filewriterraw::RecordBytes;
  uint8_t recordId = 0;
  uint32_t dataBytes = 0;
  if (dynamic_cast<const CANExtTraceMessage*>(&message) != nullptr) {
    recordId = kCan, dataBytes = 79;
  } else if (dynamic_cast<const LINTraceMessage*>(&message) != nullptr) {
    recordId = kLin, dataBytes = 19;
  } else if (dynamic_cast<const FlexRayExtTraceMessage*>(&message) != nullptr) {
    recordId = kFlexRay, dataBytes = 269;
  } else if (dynamic_cast<const AnalogTraceMessage*>(&message) != nullptr) {
    recordId = kAnalog, dataBytes = 17;
  } else if (dynamic_cast<const GpioTraceMessage*>(&message) != nullptr) {
    recordId = kDigital, dataBytes = 10;
  } else {
    return 0;
  }
  // The two extra bytes are the record id, so a CAN record takes 81.
  char* room = buffer_.room(2 + dataBytes);
  if (room == nullptr) return 0;
  RecordBytes r{room};
  r.put(recordId, 2);
  r.put(time, 8);
  switch (recordId) {
    case kCan: {
      const auto& can = static_cast<const CANExtTraceMessage&>(message);
      const bool extended = can.getFrameFormat() == CAN_FORMAT_EXTENDED || can.getFrameFormat() == CAN_FORMAT_FD_EXT;
      r.put(can.getChannel(), 1);
      // The top bit marks an extended identifier: 0x123 is stored as 0x80000123 in an extended
      // frame and unchanged in a standard one.
      r.put(can.getId() | (extended ? 0x80000000u : 0u), 4);
      // First the DLC code as sent, then the number of data bytes. They differ for long CAN FD
      // frames, where code 15 stands for 64 bytes.
      r.put(can.getDlcCode(), 1);
      r.put(can.getDlc(), 1);
      r.bytes(can.getData(), can.getDlc(), 64);
      break;
    }
    case kLin: {
      const auto& lin = static_cast<const LINTraceMessage&>(message);
      // Limited to the eight bytes the record has, so that the stored length never exceeds the
      // stored data.
      const size_t n = lin.getDataLength() < 8 ? lin.getDataLength() : 8;
      r.put(lin.getChannel(), 1);
      r.put(lin.getId(), 1);
      r.put(n, 1);
      r.bytes(lin.data(), n, 8);
      break;
    }
    case kFlexRay: {
      const auto& fr = static_cast<const FlexRayExtTraceMessage&>(message);
      const std::vector<uint16_t>& words = fr.getFrame().getWords();
      // 127 words fill the 254 payload bytes; further words are left out.
      const size_t count = words.size() < 127 ? words.size() : 127;
      r.put(fr.getChannel(), 1);
      r.put(fr.getFrame().getFrameId(), 2);
      // The cycle takes the low six bits and the channel's lowest bit goes to bit 7: cycle 5 on
      // channel 1 gives 0x85.
      r.put((fr.getFrame().getCycle() & 0x3F) | ((fr.getChannel() & 1) << 7), 1);
      // The payload length counts 16-bit words, the data length behind it bytes: 16 words store 16
      // and 32.
      r.put(count, 1);
      r.put(2 * count, 2);
      // The words hold the earlier byte in their high half.
      uint8_t payload[254];
      for (size_t w = 0; w < count; ++w) {
        // The word 0x1234 becomes the bytes 12 34, unlike the little-endian fields before it.
        payload[2 * w] = static_cast<uint8_t>(words[w] >> 8);
        payload[2 * w + 1] = static_cast<uint8_t>(words[w]);
      }
      r.bytes(payload, 2 * count, 254);
      break;
    }
    case kAnalog: {
      const auto& analog = static_cast<const AnalogTraceMessage&>(message);
      const auto& ports = analog.getPorts();
      // Just the first port is recorded, and a message without ports gives 0.0.
      const double value = ports.empty() ? 0.0 : filewriterraw::analogValue(ports[0].value, ports[0].exponent);
      uint64_t bits = 0;
      // Takes the bit pattern of the double, not its rounded value, so that put can store it as
      // the floating-point channel declared in writeHeader.
      std::memcpy(&bits, &value, sizeof bits);
      r.put(analog.getPortNumber(0) & 0xFF, 1);
      r.put(bits, 8);
      break;
    }
    default: {
      const auto& gpio = static_cast<const GpioTraceMessage&>(message);
      r.put(gpio.getPortNumber(0) & 0xFF, 1);
      r.put(gpio.getPortData(0) & 0xFF, 1);
      break;
    }
  }
  // Makes the assembled bytes part of the output; the size must equal the one asked of room above.
  buffer_.commitRoom(2 + dataBytes);
  return recordId;
}

bool FileWriterRAW::write(uint64_t /*id*/, uint64_t timeStamp, const MessageBase* message) {
  MutexLocker lock(mutex_);
  // Checked before the record is written, so the message that finds the limit reached becomes the
  // first of a new file.
  if (sizeLimitReached("FileWriterRAW::write")) closeNoLock();
  if (!isOpen()) open(timeStamp);
  endTime_ = timeStamp;
  // A call without a message still opens a file and moves its end time.
  if (!isOpen() || message == nullptr) return true;
  // Relative to the second in the file header, not to the first message: with a start second of
  // 10000000, a message at 12345678 gets 2345678 microseconds.
  const uint8_t recordId = writeRecord(timeStamp - startSecond_, *message);
  const auto group = channelGroups_.find(recordId);
  // Counts in memory alone; the file shows 0 cycles until updateHeader runs.
  if (group != channelGroups_.end()) group->second.block.incrementCycleCount();
  return true;
}

bool FileWriterRAW::updateHeader() {
  constexpr const char* kMethod = "FileWriterRAW::updateHeader";
  // Taken before the seeks, while the records are the last thing in the file; finishDataBlock
  // derives the data block's length from it.
  const uint64_t end = fileSize();
  for (const auto& [id, group] : channelGroups_) {
    if (!seekTo(group.position, kMethod, "CGBlock")) return false;
    stream_ << group.block;
  }
  return finishDataBlock(end, kMethod);
}
