/*
 * Serialises MOST25, MOST150 and ECL messages into the binary records of an IMG block, appending
 * each to the end of a caller's byte vector. An append function that has a size or type limit
 * checks it first, then has head() grow the vector by the full record length and write the common
 * 22 bytes, and fills in the rest through the returned Cursor. The result is the record's length,
 * or 0 when the message does not fit, in which case the vector is unchanged. Nothing is kept
 * between calls; times arrive already converted.
 */
#include "formats/text/ImgRecords.h"

#include <bit>
#include <cstring>

#include "messages/buslevel/ECLMessage.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST150TraceCutDataMessage.h"
#include "messages/most/MOST150TraceCutEthernetMessage.h"
#include "messages/most/MOST150TraceDataMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MostMessageType.h"

// Named, not anonymous: the library builds in unity mode.
namespace imgrecords {

constexpr uint8_t kHeadMark = 0x2E;
// The class byte ends the record head. MOST150 and ECL frames and MOST25 control frames carry this
// one; the light, lock and value changes carry kClassState, as do MOST25 data records.
constexpr uint8_t kClassFrame = 0x10;
constexpr uint8_t kClassState = 0x21;

// Little-endian fields, written in record order into room made for the whole record at once.
// Each field is stored whole where the host is little-endian: fields put together byte by byte
// were merged by the compiler into wider values on the stack and read back across the stores.
struct Cursor {
  // Next byte to write. It points into the output vector and is not checked against its end, so
  // the length given to head() must equal the sum of the fields written, and the vector must not
  // grow while a Cursor is in use.
  uint8_t* p;
  template <class T>
  void put(T value) {
    if constexpr (std::endian::native == std::endian::little) {
      // memcpy rather than a cast pointer, because fields are not aligned: the 8-byte time, for
      // example, lies at offset 10 of the record.
      std::memcpy(p, &value, sizeof value);
      p += sizeof value;
    } else {
      // Lowest byte first, so the file reads the same whatever the host's byte order.
      for (size_t i = 0; i < sizeof value; ++i) *p++ = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  void u8(uint8_t value) { *p++ = value; }
  void u16(uint16_t value) { put(value); }
  void u32(uint32_t value) { put(value); }
  void u64(uint64_t value) { put(value); }
  // For widths no integer type has, such as the 6-byte Ethernet address; bytes above the given
  // count are dropped.
  void little(uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *p++ = static_cast<uint8_t>(value >> (8 * i));
  }
  void bytes(const uint8_t* data, size_t size) {
    // An empty payload may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0) std::memcpy(p, data, size);
    p += size;
  }
  void zeros(size_t size) {
    std::memset(p, 0, size);
    p += size;
  }
};

// Makes room for the record behind what the buffer holds and writes its head.
Cursor head(std::vector<uint8_t>& out, uint32_t length, uint16_t type, uint16_t second, uint16_t third,
            uint64_t imgTime, uint8_t bus, uint8_t classByte) {
  // The old size is kept as an offset because resize may move the buffer; the pointer is taken
  // only afterwards.
  const size_t at = out.size();
  out.resize(at + length);
  Cursor c{out.data() + at};
  c.u32(length);
  c.u16(type);
  c.u16(second);
  c.u16(third);
  c.u64(imgTime);
  c.u8(kHeadMark);
  c.u8(bus);
  c.u8(0);
  c.u8(classByte);
  // 22 bytes are written by now: 4 length, 3 x 2 codes, 8 time and 4 single bytes. Each record's
  // size constant has to include them.
  return c;
}

// A MOST150 packet-data record. Whole and cut packets share the layout: a cut packet has no
// CACK (`cack` 0), and its length field tells the bytes the frame had, `missing` fewer than the
// record (no CACK, and no CRC when it was cut off).
template <class M>
uint32_t packetData(std::vector<uint8_t>& out, uint64_t imgTime, const M& message, uint8_t cack, uint8_t kind,
                    uint32_t missing) {
  const size_t n = message.getDataLength();
  // The length goes into a 16-bit head code below, so it must be checked before the narrowing cast
  // and before the buffer grows.
  if (!ImgRecords::fitsThirdCode(n)) return 0;
  const uint32_t length = ImgRecords::kMost150DataSize + static_cast<uint32_t>(n);
  Cursor c = head(out, length, 31, 30, static_cast<uint16_t>(n), imgTime, ImgRecords::kBusMost150, kClassFrame);
  // Differs from the head's length only for cut packets. With 100 data bytes the record takes 22 +
  // 18 + 100 = 140 bytes; a cut packet without CRC has 3 missing and gives 137 here.
  c.u32(length - missing);
  c.u8(ImgRecords::frameStatus(message.getPreAck(), cack, message.getMsgLength(), message.getFrameLength(), kind));
  c.u32(static_cast<uint32_t>(n));
  c.u16(message.getTargetAddress());
  c.u8(message.getPreAck());
  c.u8(message.getPacketNumber());
  c.u16(message.getSourceAddress());
  c.u16(message.getCrc());
  c.u8(cack);
  c.bytes(message.getData().data(), n);
  return length;
}

// A MOST150 Ethernet record, whole or cut, as packetData: a cut one also counts a PreAck it
// lacks as missing.
template <class M>
uint32_t ethernetPacket(std::vector<uint8_t>& out, uint64_t imgTime, const M& message, uint8_t cack, uint8_t kind,
                        uint32_t missing) {
  const size_t n = message.getDataLength();
  if (!ImgRecords::fitsThirdCode(n)) return 0;
  const uint32_t length = ImgRecords::kMost150EthernetSize + static_cast<uint32_t>(n);
  Cursor c = head(out, length, 32, 33, static_cast<uint16_t>(n), imgTime, ImgRecords::kBusMost150, kClassFrame);
  c.u32(length - missing);
  c.u8(ImgRecords::frameStatus(message.getPreAck(), cack, message.getMsgLength(), message.getFrameLength(), kind));
  c.u32(static_cast<uint32_t>(n));
  c.little(message.getTargetAddress(), 6);
  c.u8(message.getPreAck());
  c.u32(message.getCrc());
  c.u8(cack);
  c.bytes(message.getData().data(), n);
  return length;
}

}  // namespace imgrecords

// Packs acknowledge and length checks into one byte. A cack of 0x04 and a preAck of 0x01 with
// matching lengths give 0x02 | 0x04 = 0x06. Cut packets pass a cack of 0, so their two lowest bits
// stay clear.
uint8_t ImgRecords::frameStatus(uint8_t preAck, uint8_t cack, uint16_t innerLength, uint16_t frameLength,
                                uint8_t kind) {
  uint8_t status = 0;
  if ((cack & 0x03) != 0) status |= 0x01;
  if ((cack & 0x04) != 0) status |= 0x02;
  if ((preAck & 0x01) != 0) status |= 0x04;
  if ((preAck & 0x06) != 0) status |= 0x08;
  const uint32_t frameHead = kind == MOSTMSG_CTRL ? 7 : 3;
  // The frame length must exceed the inner length by 7 for control and 3 for every other kind: a
  // control message of 20 needs 27. The sum is 32 bits wide, so 65535 + 3 cannot wrap round to 2
  // and match.
  if (static_cast<uint32_t>(innerLength) + frameHead != frameLength) status |= 0x80;
  return status;
}

uint32_t ImgRecords::appendMost25Control(std::vector<uint8_t>& out, uint64_t imgTime,
                                         const MOST25TraceControlMessage& message) {
  using namespace imgrecords;
  const size_t n = message.getDataLength();
  if (!fitsMost25Control(n)) return 0;
  Cursor c = head(out, kMost25ControlSize, 17, 39, 0, imgTime, kBusMost25, kClassFrame);
  c.u16(0);
  c.u16(message.getSourceAddress());
  c.u16(message.getTargetAddress());
  c.u8(message.getRType());
  c.bytes(message.getData(), n);
  // Short messages are padded so that this record has a fixed size. The check above must keep n
  // within the data area, or this unsigned difference would wrap to a huge count.
  c.zeros(kMost25ControlDataBytes - n);
  c.u16(message.getCrc());
  c.u8(message.getAck());
  return kMost25ControlSize;
}

uint32_t ImgRecords::appendMost25Data(std::vector<uint8_t>& out, uint64_t imgTime, uint16_t targetAddress,
                                      uint16_t sourceAddress, const uint8_t* data, size_t dataLength) {
  using namespace imgrecords;
  if (!fitsMost25Data(dataLength)) return 0;
  const uint32_t length = kMost25DataSize + static_cast<uint32_t>(dataLength);
  Cursor c = head(out, length, 16, 24, static_cast<uint16_t>(dataLength), imgTime, kBusMost25, kClassState);
  c.u16(static_cast<uint16_t>(length));
  c.u8(0);
  c.u8(1);
  c.u16(targetAddress);
  // Counts the data plus 2 bytes in units of four, rounded down: 10 bytes give 3, 13 also 3, 14
  // give 4.
  c.u8(static_cast<uint8_t>((dataLength + 2) / 4));
  c.u8(0x42);
  c.u16(sourceAddress);
  c.u16(static_cast<uint16_t>(dataLength));
  c.bytes(data, dataLength);
  return length;
}

uint32_t ImgRecords::appendLightChange(std::vector<uint8_t>& out, uint64_t imgTime, uint8_t bus, bool lightOn) {
  using namespace imgrecords;
  Cursor c = head(out, kFlagChangeSize, 3, 13, 0, imgTime, bus, kClassState);
  c.u8(lightOn ? 3 : 2);
  return kFlagChangeSize;
}

uint32_t ImgRecords::appendLockChange(std::vector<uint8_t>& out, uint64_t imgTime, uint8_t bus, LockKind kind,
                                      bool set) {
  using namespace imgrecords;
  uint8_t value = 0;
  switch (kind) {
    case LockKind::Lock: value = set ? 1 : 0; break;
    // The two status bits use the lower, even code for set and the odd one for cleared, the
    // reverse of the lock's 1 and 0.
    case LockKind::Status1Bit0: value = set ? 12 : 13; break;
    case LockKind::Status1Bit1: value = set ? 14 : 15; break;
  }
  Cursor c = head(out, kFlagChangeSize, 4, 13, 0, imgTime, bus, kClassState);
  c.u8(value);
  return kFlagChangeSize;
}

uint32_t ImgRecords::appendValueChange(std::vector<uint8_t>& out, uint64_t imgTime, uint8_t bus, ValueKind kind,
                                       uint8_t oldValue, uint8_t newValue) {
  using namespace imgrecords;
  // The enumerator's number is itself the record type, so changing ValueKind's values changes the
  // file format.
  Cursor c = head(out, kValueChangeSize, static_cast<uint16_t>(kind), 14, 0, imgTime, bus, kClassState);
  c.u8(oldValue);
  c.u8(newValue);
  return kValueChangeSize;
}

uint32_t ImgRecords::appendMost150Control(std::vector<uint8_t>& out, uint64_t imgTime,
                                          const MOST150TraceControlMessage& message) {
  using namespace imgrecords;
  const size_t n = message.getDataLength();
  if (!fitsMost150Control(n)) return 0;
  // Non-empty data is preceded by a zero byte that counts as payload: 5 data bytes give m = 6,
  // while none give 0 and no extra byte.
  const uint32_t m = n == 0 ? 0 : static_cast<uint32_t>(n) + 1;
  const uint32_t length = kMost150ControlSize + m;
  Cursor c = head(out, length, 30, 31, static_cast<uint16_t>(m), imgTime, kBusMost150, kClassFrame);
  c.u32(length);
  c.u8(frameStatus(message.getPreAck(), message.getCack(), message.getMsgLength(), message.getFrameLength(),
                        MOSTMSG_CTRL));
  c.u8(message.getPriority());
  c.u16(message.getTargetAddress());
  c.u8(message.getPreAck());
  c.u32(m);
  c.u8(message.getPacketNumber());
  c.u16(message.getSourceAddress());
  c.u16(message.getCrc());
  c.u8(message.getCack());
  if (m != 0) {
    c.u8(0);
    c.bytes(message.getData().data(), n);
  }
  return length;
}

uint32_t ImgRecords::appendMost150Data(std::vector<uint8_t>& out, uint64_t imgTime,
                                       const MOST150TraceDataMessage& message) {
  return imgrecords::packetData(out, imgTime, message, message.getCack(), MOSTMSG_DATA, 0);
}

uint32_t ImgRecords::appendMost150CutData(std::vector<uint8_t>& out, uint64_t imgTime,
                                          const MOST150TraceCutDataMessage& message) {
  return imgrecords::packetData(out, imgTime, message, 0, MOSTMSG_CUT_DATA, 1 + (message.isCrcPresent() ? 0 : 2));
}

uint32_t ImgRecords::appendMost150Ethernet(std::vector<uint8_t>& out, uint64_t imgTime,
                                           const MOST150TraceEthernetMessage& message) {
  return imgrecords::ethernetPacket(out, imgTime, message, message.getCack(), MOSTMSG_ETHERNET, 0);
}

uint32_t ImgRecords::appendMost150CutEthernet(std::vector<uint8_t>& out, uint64_t imgTime,
                                              const MOST150TraceCutEthernetMessage& message) {
  // Up to 6 bytes can be missing: 1 for CACK, 4 for the CRC and 1 for PreAck. With only PreAck
  // present it is 5.
  return imgrecords::ethernetPacket(out, imgTime, message, 0, MOSTMSG_CUT_ETHERNET,
                                    1 + (message.isCrcPresent() ? 0 : 4) + (message.isPreAckPresent() ? 0 : 1));
}

uint32_t ImgRecords::appendStreamAlloc(std::vector<uint8_t>& out, uint64_t imgTime,
                                       const MOST150TraceSyncAllocMessage& message) {
  using namespace imgrecords;
  Cursor c = head(out, kStreamAllocSize, 28, 29, 0, imgTime, kBusMost150, kClassFrame);
  c.u8(message.getAllocState());
  c.u16(message.getChannelLabel());
  c.u16(message.getChannelWidth());
  c.u16(message.getFreeBytes());
  return kStreamAllocSize;
}

uint32_t ImgRecords::appendStreamPacket(std::vector<uint8_t>& out, uint64_t imgTime, uint16_t label,
                                        const uint8_t* packet, size_t size) {
  using namespace imgrecords;
  // Packet sizes are those of the stream analyser (at most 206); the third code has one byte.
  if (size > 0xFF) return 0;
  const uint32_t length = kStreamPacketSize + static_cast<uint32_t>(size);
  Cursor c = head(out, length, 25, 16, static_cast<uint16_t>(size), imgTime, kBusMost150, kClassFrame);
  c.u8(0x22);
  c.u8(0);
  c.u16(label);
  c.bytes(packet, size);
  return length;
}

uint32_t ImgRecords::appendStreamChunk(std::vector<uint8_t>& out, uint64_t imgTime, uint16_t label, uint16_t width,
                                       const uint8_t* data, size_t size) {
  using namespace imgrecords;
  if (!fitsThirdCode(size)) return 0;
  const uint32_t length = kStreamChunkSize + static_cast<uint32_t>(size);
  Cursor c = head(out, length, 29, 24, static_cast<uint16_t>(size), imgTime, kBusMost150, kClassFrame);
  c.u8(static_cast<uint8_t>(width));
  c.u8(0);
  // Whole pieces of the channel's width in the data, a remainder not counted: 100 bytes at width 8
  // give 12. A width of 0 would otherwise divide by zero.
  c.u32(width == 0 ? 0 : static_cast<uint32_t>(size / width));
  c.u16(label);
  c.u32(static_cast<uint32_t>(size));
  c.bytes(data, size);
  return length;
}

// Serves as both type filter and length: 0 rejects the event. 26 is the 22-byte head plus the
// 4-byte value; ECL_STP adds 1 byte and ECL_STR 3, which must stay in step with the writes in
// appendEcl.
uint32_t ImgRecords::eclRecordSize(int32_t eclType) {
  switch (eclType) {
    case ECL_EWU:
    case ECL_STWU:
    case ECL_UNDEF_PULSE:
      return 26;
    case ECL_STP:
      return 27;
    case ECL_STR:
      return 29;
    default:
      return 0;
  }
}

uint32_t ImgRecords::appendEcl(std::vector<uint8_t>& out, uint64_t imgTime, const ECLMessage& message) {
  using namespace imgrecords;
  const int32_t type = message.getEclMsgType();
  const uint32_t length = eclRecordSize(type);
  if (length == 0) return 0;
  // Types 70 to 74 follow the event types 6 to 10.
  Cursor c = head(out, length, static_cast<uint16_t>(70 + (type - ECL_EWU)), 16, 0, imgTime, kBusMost150, kClassFrame);
  c.u32(message.getEclExtValue());
  const uint8_t parameter = static_cast<uint8_t>(message.getEclValue());
  if (type == ECL_STP) {
    c.u8(parameter);
  } else if (type == ECL_STR) {
    // One parameter byte is split into three fields: bits 2 to 6, bit 1 and bit 0. For example
    // 0x17 is written as 5, 1, 1.
    c.u8(static_cast<uint8_t>((parameter >> 2) & 0x1F));
    c.u8(static_cast<uint8_t>((parameter >> 1) & 1));
    c.u8(static_cast<uint8_t>(parameter & 1));
  }
  return length;
}
