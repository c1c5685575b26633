#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "common/LogInstance.h"
#include "conversion/base/RecordSpill.h"
#include "mdf/v3_30/CCBLOCK.h"
#include "mdf/v3_30/CEBLOCK.h"
#include "mdf/v3_30/CGBLOCK.h"
#include "mdf/v3_30/CNBLOCK.h"
#include "mdf/v3_30/DGBLOCK.h"
#include "mdf/v3_30/TXBLOCK.h"

class CANExtTraceMessage;
class CanDBMessage;
class DBSignal;

// One data group of an MDF 3.3 signal file: what one CAN message of one channel, at one
// multiplexer value and one frame length, contributes. Its blocks are built once from the
// database message; its records (the message time and the frame bytes) go to a chain of the
// writer's record spill.
//
// Written at position P (blocks in this order, records behind them):
//   DG (28) -> CG (30) -> CG comment TX -> time CN (228) -> time CC (62)
//   -> per signal: CN (228), CC, CE (128), long name TX (names beyond 31 characters) -> records
// Record: bytes 0-3 the time (10 us ticks since the file's first time stamp, little-endian),
// then exactly the group's length of frame bytes (a longer frame is cut), so every record has
// the channel group's record size and a reader never loses step.
//
// MDF 3.3 has no invalidation bits: a value a reader finds in a record must be one the frame
// carried. So the group of the database length takes the frames that hold all of it; a shorter
// frame goes to a group of its own length (its comment says "Length = n"), whose channels are
// only the signals that lie wholly inside those bytes. CAN databases carry no update bits.
//
// Signals are taken when they are the multiplexer switch, a plain signal (it is in every frame
// of the message) or present at this group's multiplexer value. A signal that cannot be read
// from a record of the database length (no position, a coding that does not fit 64 bits, bits
// beyond the database length) gets no channel and a warning: its channel would point outside
// the record. The short name field holds 31 characters; a longer name is written whole in the
// channel's long name text.
class MDFMsgDGBlock : public LogInstance {
 public:
  // Time channel and its 10 µs conversion, and the record's leading time bytes.
  static constexpr uint32_t kTimeBytes = 4;

  // The group of frames of the database length (or longer). spill is borrowed and outlives the
  // group.
  MDFMsgDGBlock(const CANExtTraceMessage& message, const CanDBMessage& dbMessage, uint32_t multiplexerValue,
                const LogInstance* parent, RecordSpill* spill);
  // The group of frames of frameBytes bytes, fewer than the database length.
  MDFMsgDGBlock(const CANExtTraceMessage& message, const CanDBMessage& dbMessage, uint32_t multiplexerValue,
                uint32_t frameBytes, const LogInstance* parent, RecordSpill* spill);
  ~MDFMsgDGBlock();
  MDFMsgDGBlock(const MDFMsgDGBlock&) = delete;
  MDFMsgDGBlock& operator=(const MDFMsgDGBlock&) = delete;

  // Appends one record; its byte count, or -1 (error logged) for a message of another
  // identifier or channel.
  int32_t addData(const CANExtTraceMessage& message, uint32_t time);
  // Bytes of one record.
  uint32_t getRecordSize() const { return recordSize_; }
  // Blocks and records together.
  int64_t getTotalSize() const { return blocksSize_ + static_cast<int64_t>(records_.size()); }
  int64_t getBlocksSize() const { return blocksSize_; }
  uint32_t getNumberOfRecords() const { return cgBlock_.numberOfRecords; }
  uint16_t getNumberOfChannels() const { return cgBlock_.numberOfChannels; }
  // Channels besides the time channel.
  size_t getNumberOfSignals() const { return signalChannels_.size(); }
  void setLast(bool last) { isLast_ = last; }
  // Forgets the records.
  void clearData();
  // Writes the group at position (the stream's write position as a file offset), records
  // included, and empties its records. False when the records could not be read back.
  bool write(std::ostream& os, uint32_t position);

 private:
  struct SignalChannel {
    mdf_v3_30::CNBLOCK channel;
    mdf_v3_30::CCBLOCK conversion;
    mdf_v3_30::CEBLOCK extension;
    std::unique_ptr<mdf_v3_30::TXBLOCK> longName;  // only for names the short name field cuts
    uint32_t size() const;
  };

  void setup(const CANExtTraceMessage& message, const CanDBMessage& dbMessage, uint32_t multiplexerValue,
             uint32_t frameBytes);
  // Whether a record of the database length can hold the signal (a warning says why not).
  bool placeable(const DBSignal& signal, uint32_t length, const CanDBMessage& dbMessage) const;
  // Why a record of length frame bytes cannot hold the signal; null when it can.
  static const char* whyNotInside(const DBSignal& signal, uint32_t length);
  mdf_v3_30::CCBLOCK conversionOf(const DBSignal& signal) const;

  mdf_v3_30::DGBLOCK dgBlock_;
  mdf_v3_30::CGBLOCK cgBlock_;
  mdf_v3_30::TXBLOCK cgComment_;
  mdf_v3_30::CNBLOCK timeChannel_;
  mdf_v3_30::CCBLOCK timeConversion_;
  std::vector<std::unique_ptr<SignalChannel>> signalChannels_;
  uint8_t channel_ = 0;
  uint32_t canId_ = 0;
  uint32_t dataLength_ = 0;
  uint32_t recordSize_ = kTimeBytes;
  bool isLast_ = false;
  int64_t blocksSize_ = 0;
  RecordSpill* spill_;
  RecordSpill::Chain records_;
};

// The start offset in bits of a signal inside the record, from its database start bit: the
// time bytes come first; a Motorola (big-endian) signal is placed at 8 x (byte of its most
// significant bit) + (bit of its least significant bit inside its byte), which is where MDF
// readers take a big-endian value from.
uint32_t mdfStartOffset(int32_t startBit, uint32_t bitLength, bool littleEndian);

// MDF signal data type of a database value type and byte order.
uint16_t mdfDataType(int32_t valueType, bool littleEndian);
