#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ECLMessage;
class MOST25TraceControlMessage;
class MOST150TraceControlMessage;
class MOST150TraceCutDataMessage;
class MOST150TraceCutEthernetMessage;
class MOST150TraceDataMessage;
class MOST150TraceEthernetMessage;
class MOST150TraceSyncAllocMessage;

// The records of the MOST image format (IMG), one appender per record kind. Every record is
// appended whole to the record area of a block; the file's block structure and the choice of
// record are ImgFile's. All multi-byte values are little-endian, the 48-bit Ethernet address
// included. Every record opens with the same 22-byte head:
//
//    0  4  record length in bytes
//    4  2  record type
//    6  2  second code
//    8  2  third code (a data count for the kinds that carry data)
//   10  8  time: 100 ns units since 1601 of the local wall-clock time (see ImgFile)
//   18  1  0x2E
//   19  1  bus code: 216 MOST25, 210 MOST150 (also stream and ECL records)
//   20  1  0
//   21  1  class byte, 0x10 or 0x21
//
// kind                 type  second  third         class  length
// MOST25 control        17     39    0             0x10   49
// MOST25 async data     16     24    n             0x21   34 + n   (also the cut data)
// light change           3     13    0             0x21   23
// lock change            4     13    0             0x21   23
// SBC change            19     14    0             0x21   24
// MPR change            24     14    0             0x21   24
// node-position change   5     14    0             0x21   24
// MOST150 control       30     31    m             0x10   41 + m   (m = n + 1, or 0 without data)
// MOST150 packet data   31     30    n             0x10   40 + n   (also the cut packet data)
// MOST150 Ethernet      32     33    n             0x10   43 + n   (also the cut Ethernet packet)
// stream allocation     28     29    0             0x10   29
// stream packet         25     16    S             0x10   26 + S
// stream chunk          29     24    n             0x10   34 + n
// ECL event          70-74     16    0             0x10   26, 27 (STP) or 29 (STR)
//
// The counts of a record's fields are never cut: an appender whose data does not fit its
// fields appends nothing and returns 0 (fits* tell beforehand). Each appender returns the bytes
// it appended.
class ImgRecords {
 public:
  static constexpr uint8_t kBusMost25 = 216;
  static constexpr uint8_t kBusMost150 = 210;

  // Record sizes without their data.
  static constexpr uint32_t kMost25ControlSize = 49;
  static constexpr uint32_t kMost25DataSize = 34;
  static constexpr uint32_t kFlagChangeSize = 23;
  static constexpr uint32_t kValueChangeSize = 24;
  static constexpr uint32_t kMost150ControlSize = 41;
  static constexpr uint32_t kMost150DataSize = 40;
  static constexpr uint32_t kMost150EthernetSize = 43;
  static constexpr uint32_t kStreamAllocSize = 29;
  static constexpr uint32_t kStreamPacketSize = 26;
  static constexpr uint32_t kStreamChunkSize = 34;

  // The control data field of a MOST25 control record.
  static constexpr size_t kMost25ControlDataBytes = 17;
  // The largest MOST25 asynchronous data count whose quadlet count (n + 2) / 4 fits its byte.
  static constexpr size_t kMaxMost25DataBytes = 1021;
  // The largest count a 16-bit third code holds.
  static constexpr size_t kMaxThirdCode = 0xFFFF;

  // Which flag a lock-change record reports, with its pair of values (set, clear).
  enum class LockKind : uint8_t {
    Lock = 0,        // 1, 0
    Status1Bit0 = 1,  // 12, 13
    Status1Bit1 = 2,  // 14, 15
  };
  // The record types of the value-change records.
  enum class ValueKind : uint16_t { Sbc = 19, Mpr = 24, NodePosition = 5 };

  static bool fitsMost25Control(size_t dataLength) { return dataLength <= kMost25ControlDataBytes; }
  static bool fitsMost25Data(size_t dataLength) { return dataLength <= kMaxMost25DataBytes; }
  // MOST150 control: m = n + 1 in the third code.
  static bool fitsMost150Control(size_t dataLength) { return dataLength < kMaxThirdCode; }
  static bool fitsThirdCode(size_t count) { return count <= kMaxThirdCode; }

  static uint32_t appendMost25Control(std::vector<uint8_t>& out, uint64_t imgTime,
                                      const MOST25TraceControlMessage& message);
  // Asynchronous data, full or cut: the same layout from the frame's fields.
  static uint32_t appendMost25Data(std::vector<uint8_t>& out, uint64_t imgTime, uint16_t targetAddress,
                                   uint16_t sourceAddress, const uint8_t* data, size_t dataLength);
  static uint32_t appendLightChange(std::vector<uint8_t>& out, uint64_t imgTime, uint8_t bus, bool lightOn);
  static uint32_t appendLockChange(std::vector<uint8_t>& out, uint64_t imgTime, uint8_t bus, LockKind kind, bool set);
  static uint32_t appendValueChange(std::vector<uint8_t>& out, uint64_t imgTime, uint8_t bus, ValueKind kind,
                                    uint8_t oldValue, uint8_t newValue);

  static uint32_t appendMost150Control(std::vector<uint8_t>& out, uint64_t imgTime,
                                       const MOST150TraceControlMessage& message);
  static uint32_t appendMost150Data(std::vector<uint8_t>& out, uint64_t imgTime,
                                    const MOST150TraceDataMessage& message);
  static uint32_t appendMost150CutData(std::vector<uint8_t>& out, uint64_t imgTime,
                                       const MOST150TraceCutDataMessage& message);
  static uint32_t appendMost150Ethernet(std::vector<uint8_t>& out, uint64_t imgTime,
                                        const MOST150TraceEthernetMessage& message);
  static uint32_t appendMost150CutEthernet(std::vector<uint8_t>& out, uint64_t imgTime,
                                           const MOST150TraceCutEthernetMessage& message);

  static uint32_t appendStreamAlloc(std::vector<uint8_t>& out, uint64_t imgTime,
                                    const MOST150TraceSyncAllocMessage& message);
  // One packet of a packet stream: its size bytes behind the 0xFD that opened it.
  static uint32_t appendStreamPacket(std::vector<uint8_t>& out, uint64_t imgTime, uint16_t label,
                                     const uint8_t* packet, size_t size);
  // A piece of a raw stream channel; a width of 0 gives a frame count of 0.
  static uint32_t appendStreamChunk(std::vector<uint8_t>& out, uint64_t imgTime, uint16_t label, uint16_t width,
                                    const uint8_t* data, size_t size);
  // The ECL events 6 to 10; 0 and nothing appended for the others.
  static uint32_t appendEcl(std::vector<uint8_t>& out, uint64_t imgTime, const ECLMessage& message);
  // The record size of an ECL event type; 0 for a type without record.
  static uint32_t eclRecordSize(int32_t eclType);

  // Frame status byte of the MOST150 frame records. kind is the record kind of the frame (0
  // control, 1 packet data, 17 cut packet data, 2 Ethernet, 18 cut Ethernet); cack is 0 for the
  // cut ones. Bit 0: CACK bit 0 or 1; bit 1: CACK bit 2; bit 2: PreAck bit 0; bit 3: PreAck
  // bit 1 or 2; bit 7: the frame length word differs from the inner length word plus the
  // frame's head (7 for control frames, 3 for the others).
  static uint8_t frameStatus(uint8_t preAck, uint8_t cack, uint16_t innerLength, uint16_t frameLength, uint8_t kind);
};
