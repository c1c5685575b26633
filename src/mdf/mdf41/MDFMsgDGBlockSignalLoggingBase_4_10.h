#pragma once

#include "mdf/mdf41/MDFMsgDGBlockBase_4_10.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class DBSignal;
class IDBMessage;
class MessageBase;
class PositionField;

// The common base of the signal-logging data groups: one group per database frame or PDU and
// multiplexer value, whose records hold the frame's raw payload and whose channels describe
// where each database signal lies in it.
//
// Record: bytes 0-7 the time stamp (ns), then exactly the database message's length in payload
// bytes: a longer frame is cut, a shorter one zero-filled; then the invalidation bytes, one bit
// per signal channel in channel order (CN invalidation bit valid, its bit position). The CG's
// data bytes are 8 + that length, its invalidation bytes (channels + 7) / 8; record id 1 (the
// DG has no record ids, so readers ignore it).
//
// A sample the frame did not carry is marked invalid: the frame (or PDU) ends before the
// signal's last byte, or the signal's position has an update bit (FlexRay frames of FIBEX and
// AUTOSAR databases) and the frame has it clear or does not reach it. The zero fill is never
// read as a value. CAN and Ethernet databases give no update bits, nor do PDUs cut from a frame
// by their headers, which are present in the frame because their header is.
//
// Channel group: acquisition name = the message's transmitter ("Vector__XXX" when it has none,
// the name DBC files give a missing node), acquisition source "<bus> #<c+1, 2 digits>" of
// source type bus, comment with message comment, name, channel (c + 1), multiplexer value and
// identifier. Channels: the master time channel, then one fixed-length channel per signal the
// group takes, in the message's list order, each with its conversion (linear, or value to text
// for an unscaled signal with a value table) and an ECU source named after the transmitter.
//
// A signal is taken when it is the multiplexer switch, a plain signal (it is in every frame) or
// a signal of the group's multiplexer value, and when its bits lie inside the record; a signal the
// record cannot hold (no position, length 0, bits behind the payload, a float that is not 32 or
// 64 bits wide) is left out with a warning, since its channel would make readers take bytes
// from outside the record.
//
// Names, units, value texts and the transmitter are written as UTF-8, as TX blocks hold them:
// a database text that is well-formed UTF-8 (XML databases) as it is, the bytes of one that is
// not read as Windows-1252 (DBC files); the writer warns about such names when it takes the
// database. The comments' escaping reads its texts as Windows-1252.
//
// Blocks behind the time channel: the signal channels in list order; writeBlocks keeps it.
class MDFMsgDGBlockSignalLoggingBase_4_10 : public MDFMsgDGBlockBase_4_10 {
public:
  // The transmitter name of a message without one.
  static constexpr const char* kNoTransmitter = "Vector__XXX";
  // Source types of the SI block.
  static constexpr uint8_t kSourceEcu = 1;
  static constexpr uint8_t kSourceBus = 2;

  ~MDFMsgDGBlockSignalLoggingBase_4_10() override;

  // Base blocks, then the signal channels in list order.
  void writeBlocks(std::ostream& out) override;
  void calcChannelPositions(int64_t& position) override { placeChannelsInOrder(position); }

  // The database message, owned by its database; null when the group could not be set up.
  const IDBMessage* getDatabaseMessage() const { return databaseMessage_; }
  uint32_t getMultiplexerValue() const { return multiplexerValue_; }
  // The payload bytes of a record (the CG's data bytes without the time stamp).
  uint32_t getPayloadBytes() const {
    const uint32_t dataBytes = getCGBlock().getDataBytes();
    return dataBytes > 8 ? dataBytes - 8 : 0;
  }
  // Whether the group has a channel besides the time channel; a group without one holds
  // nothing of its frames and is not written.
  bool hasSignals() const { return !presence_.empty(); }

protected:
  // sink and blockLimit: see MDFMsgDGBlockBase_4_10.
  MDFMsgDGBlockSignalLoggingBase_4_10(const IDBMessage* databaseMessage, uint32_t multiplexerValue,
                                      const LogInstance* creator, std::ostream* sink, std::size_t blockLimit);

  // The common set-up of the subclasses' setup: channel, identifier, channel group, comment,
  // time channel, acquisition name and source; then the subclass's setupSignals.
  void setupGroup(uint8_t channel, uint32_t identifier, uint8_t busType);
  // Adds a channel for every signal (and position) of the database message the group takes.
  virtual void setupSignals(uint8_t busType, const std::string& transmitter) = 0;

  // Whether the signal is in the group's frames: the switch and plain signals always are.
  bool belongsToGroup(const DBSignal& signal) const;
  // One record: the time stamp, then count payload bytes cut or zero-filled to the group's
  // length. Returns the bytes the record adds to the file (time stamp included). In the
  // header: it is a group's whole work per frame.
  inline uint64_t addRecord(uint64_t timeStamp, const uint8_t* data, std::size_t count);
  // The signal at the position as a channel of the group; left out with a warning when the
  // record cannot hold it or there is no position. updateBit: the payload bit (byte n / 8, bit
  // n % 8) that tells whether the frame carries the signal, -1 for none.
  void addSignalToContainer(const DBSignal& signal, const PositionField* position, uint8_t busType,
                            const std::string& transmitter, int32_t updateBit = -1);

  // Logs "cannot cast message " and the message's text under method.
  void logCannotCast(std::string_view method, const MessageBase& message) const;

private:
  // The step of addRecord's fetches ahead: a cache line.
  static constexpr uintptr_t kPrefetchAhead = 64;

  // What a frame must have for a channel's sample to be valid, by invalidation bit.
  struct Presence {
    uint32_t payloadBytes;  // bytes up to the signal's last one
    int32_t updateBit;      // payload bit that must be set, or -1
  };
  // Sets the invalidation bit of every channel the count payload bytes do not carry.
  void markMissing(uint8_t* invalidation, const uint8_t* data, std::size_t count) const;

  const IDBMessage* databaseMessage_;
  uint32_t multiplexerValue_;
  std::vector<Presence> presence_;
  // A frame of at least these bytes carries every channel, unless update bits say otherwise.
  uint32_t completeBytes_ = 0;
  bool hasUpdateBits_ = false;
};

// The record is composed in place: startRecord zeroes it, so bytes behind a short frame need no
// writing of their own, and every invalidation bit starts clear (valid).
inline uint64_t MDFMsgDGBlockSignalLoggingBase_4_10::addRecord(uint64_t timeStamp, const uint8_t* data,
                                                              std::size_t count) {
  const uint32_t payload = getPayloadBytes();
  const uint64_t recordBytes = 8 + static_cast<uint64_t>(payload) + getCGBlock().getInvalidationBytes();
  uint8_t* bytes = startRecord(timeStamp, recordBytes);
  if (data == nullptr) {
    count = 0;
  }
  if (count != 0) {
    std::memcpy(bytes, data, std::min<std::size_t>(count, payload));
  }
  if (count < completeBytes_ || hasUpdateBits_) [[unlikely]] {
    markMissing(bytes + payload, data, count);
  }
  // A file holds one group per database message, each with a buffer of its own: by the time
  // the group's next records come, the place they go to has long left the caches. Fetching
  // the two lines after this record's end now hides that wait (a prefetch never faults, also
  // past the buffer's end); a line fetched twice costs nothing.
  const uintptr_t end = reinterpret_cast<uintptr_t>(bytes) + recordBytes - 8;
  __builtin_prefetch(reinterpret_cast<const void*>(end + kPrefetchAhead), 1);
  __builtin_prefetch(reinterpret_cast<const void*>(end + 2 * kPrefetchAhead), 1);
  countRecord();
  // The whole record goes to the file, its time stamp included.
  addSize(recordBytes);
  return recordBytes;
}

namespace mdf41 {

// The channel-group comment: message comment, name, channel (c + 1), multiplexer value and the
// message's identifier in lower-case hex (at least two digits), every value escaped.
std::string createChannelGroupComment(const IDBMessage& message, uint32_t multiplexerValue, uint8_t channel);
// The channel comment of a signal: its comment, or "n.c" when it has none.
std::string createSignalComment(const DBSignal& signal);
// The name of an SI bus type: "Other", "CAN", "LIN", "MOST", "FlexRay", "K_LINE", "ETH", "USB"
// for 1 to 8, empty otherwise.
std::string getSourceBusTypeName(uint8_t busType);
// SI bus type of FlexRay.
constexpr uint8_t kSourceBusTypeFlexRay = 5;

} // namespace mdf41
