#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

// One LIN frame with its measured timing, or one wake-up pulse on the bus (record ID 0x06).
// Layout after the 14-byte header (big-endian):
//   14  1  channel, counted from 0
//   15  1  status: bit 0 set for a wake-up event; bits 3-7 reception errors of a frame
//   16  2  bit time in µs
//   18  2  frame time in µs (the time stamp marks the frame's end); a wake-up: the pulse length
//   20  2  break time in µs
//   22  2  break delimiter time in µs
//   24  2  header time in µs
//   26  1  identifier byte: frame ID in bits 0-5, bits 6-7 as recorded
//   27  1  n, the bytes that follow
//   28  n  data bytes, then the checksum byte
// A wake-up built here is written with the same 14-byte payload, its frame fields zero.
// A message decoded from a record writes back what follows the frame time as it was read (a
// wake-up's own length and bytes, bytes beyond the nine a frame keeps, anything behind the
// frame) as long as the frame's bytes are those read; channel and times come from the fields.
//
// The vector base holds the frame's bytes, checksum last; empty for a wake-up.
class LINTraceMessage : public MessageBase, public std::vector<uint8_t> {
 public:
  static constexpr int32_t kFrame = 0;
  static constexpr int32_t kWakeUp = 2;
  // A LIN frame carries at most 8 data bytes and its checksum.
  static constexpr size_t kMaxFrameBytes = 9;

  // A frame; the first min(count, 9) bytes are kept.
  LINTraceMessage(uint64_t timeStamp, uint8_t channel, uint8_t status, uint16_t bitTime, uint16_t frameTime,
                  uint16_t breakTime, uint16_t delimiterTime, uint16_t headerTime, uint8_t linId,
                  const uint8_t* bytes, size_t count);
  // A wake-up event; the pulse length is kept as the frame time.
  LINTraceMessage(uint64_t timeStamp, uint8_t channel, uint8_t status, uint16_t bitTime, uint16_t wakeUpPulse);
  LINTraceMessage(const LINTraceMessage& other) = default;

  // Parse factory of ID 0x06. A record too short for the fields its kind needs, or whose data
  // bytes run past its end, is refused with code 3 ("Invalid LIN message length").
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);
  // create's decoding into a message of this class decoded before (MessageRecycler), which
  // ends as create would have made it; raises what create raises. True: every record of the ID
  // is of this class.
  static bool decodeAgain(MessageBase& target, const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  // 0 and nothing written when the capacity is too small or more than 255 bytes are held
  // (the count byte could not say how many follow).
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 26 + the bytes held.
  uint32_t getLength() const override;
  // Time stamp, channel, status, the five times, identifier byte and bytes; the flag word,
  // source name, module index and kind are not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  // "LIN #" and the channel as stored.
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  // Modulo 256.
  void shiftChannel(int32_t offset) override;

  int32_t getLinMessageType() const { return linMessageType_; }
  uint8_t getChannel() const { return channel_; }
  void setChannel(uint8_t channel) { channel_ = channel; }
  uint8_t getStatus() const { return status_; }
  uint16_t getBitTime() const { return bitTime_; }
  // For a wake-up: the pulse length.
  uint16_t getFrameTime() const { return frameTime_; }
  uint16_t getBreakTime() const { return breakTime_; }
  uint16_t getDelimiterTime() const { return delimiterTime_; }
  uint16_t getFullHeaderTime() const { return headerTime_; }
  // The whole identifier byte.
  uint8_t getLinId() const { return linId_; }
  // The 6-bit frame identifier.
  uint8_t getId() const { return static_cast<uint8_t>(linId_ & 0x3F); }
  // Bytes held, checksum included.
  size_t getDataLength() const { return size(); }

  // Checksum models of a frame (checksumModel).
  static constexpr uint8_t kChecksumClassic = 0;    // over the data bytes
  static constexpr uint8_t kChecksumEnhanced = 1;   // over the protected identifier and the data bytes
  static constexpr uint8_t kChecksumError = 254;    // fits neither, or a frame of the checksum alone
  static constexpr uint8_t kChecksumUnknown = 255;  // no bytes
  // The status bit of a wake-up event.
  static constexpr uint8_t kWakeUpStatusBit = 0x01;
  // The status bits of a reception error: framing error in the idle phase (0x08), sync
  // delimiter errors (0x10, 0x20), identifier timeout (0x40) and any other (0x80).
  static constexpr uint8_t kReceptionErrorBits = 0xF8;

  // What a frame record is, told apart in this order: a wake-up (status bit 0); a reception
  // error (an error bit of the status, or an identifier byte without the parity bits of its
  // identifier); a header without response (no bytes); a frame whose last byte is no checksum of
  // its data; a frame.
  enum class FrameKind { WakeUp, ReceptionError, NoResponse, ChecksumError, Frame };
  FrameKind getFrameKind(bool classicChecksumOnly) const;
  bool isWakeUpEvent() const { return (status_ & kWakeUpStatusBit) != 0; }
  // The identifier byte of a frame identifier (0-63, higher bits ignored): the identifier with
  // the two parity bits of LIN 2.x, P0 = ID0 ^ ID1 ^ ID2 ^ ID4 in bit 6 and
  // P1 = !(ID1 ^ ID3 ^ ID4 ^ ID5) in bit 7.
  static uint8_t protectedIdOf(uint8_t frameId);
  bool hasValidProtectedId() const { return protectedIdOf(getId()) == linId_; }
  // The model whose checksum the last byte held is, the sum taken with end-around carry;
  // classicOnly for a channel of LIN 1.3, which knows only the classic model.
  uint8_t getChecksumModel(bool classicOnly) const;

 private:
  int32_t linMessageType_;
  uint8_t channel_;
  uint8_t status_;
  uint16_t bitTime_;
  uint16_t frameTime_;
  uint16_t breakTime_ = 0;
  uint16_t delimiterTime_ = 0;
  uint16_t headerTime_ = 0;
  uint8_t linId_ = 0;
  // The record's payload from offset 6 on, as read.
  std::vector<uint8_t> recordedRest_;
  bool restKept_ = false;

  // The kept rest still holds the frame's bytes (a caller may change them through the vector).
  bool restMatchesFrame() const;
};

std::ostream& operator<<(std::ostream& os, const LINTraceMessage& message);
