#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/flexray/FlexRayFrame.h"
#include "messages/core/MessageBase.h"

// What a FlexRay record holds, and where: the 4 bytes behind the record header.
struct qdpFlexRayHeader_t {
  enum msgType_t : uint8_t {
    FR_WUS = 0,                // wakeup symbol
    FR_CAS_MTS = 1,            // collision avoidance or media access test symbol
    FR_WUS_OR_CAS_MTS = 2,     // one of the above, not told apart
    FR_UNDEFINED_LOW = 3,      // undefined low phase on the bus
    FR_CAS = 4,                // collision avoidance symbol
    FR_MTS = 5,                // media access test symbol
    FR_STATIC = 16,            // frame of the static segment
    FR_DYNAMIC = 17,           // frame of the dynamic segment
    FR_INVALID = 18,           // raw data the logger could not decode
  };

  qdpFlexRayHeader_t() = default;
  qdpFlexRayHeader_t(uint8_t kind, uint8_t channel, uint16_t rawByteCount)
      : kind(kind), channel(channel), rawByteCount(rawByteCount) {}

  uint8_t getType() const { return kind; }
  uint8_t getChannel() const { return channel; }
  uint16_t getRawByteCount() const { return rawByteCount; }
  void setChannel(uint8_t value) { channel = value; }

  // True for the values above; 6-15 and 19 and up are not kinds.
  static bool isValidType(uint32_t kind);

  uint8_t kind = FR_WUS;
  // Bit 0: FlexRay channel (0 A, 1 B); bits 1-7: the logger channel number minus 1.
  uint8_t channel = 0;
  // A count the logger reports with the event; carried as it is.
  uint16_t rawByteCount = 0;
};

// One event on a FlexRay logger channel (record ID 0x15): a frame, a bus symbol or undecodable
// raw data. Layout after the 14-byte header (big-endian):
//   14  1  kind (qdpFlexRayHeader_t::msgType_t)
//   15  1  channel byte
//   16  2  raw byte count
// kind 18: the rest of the record is the raw data. Every other kind, symbols included:
//   18  1  indicators (low 4 bits)
//   19  2  frame ID (low 11 bits)
//   21  1  payload length n in words (low 7 bits)
//   22  2  header CRC (low 11 bits)
//   24  1  cycle (low 6 bits)
//   25  2n payload words
//   25+2n 3 frame CRC
// Bytes behind the frame CRC are not read.
class FlexRayExtTraceMessage : public MessageBase {
 public:
  FlexRayExtTraceMessage(uint64_t timeStamp, const qdpFlexRayHeader_t& header, const FlexRayFrame& frame);
  FlexRayExtTraceMessage(uint64_t timeStamp, const qdpFlexRayHeader_t& header, FlexRayFrame&& frame);
  // Undecodable raw data: the frame is all zero.
  FlexRayExtTraceMessage(uint64_t timeStamp, const qdpFlexRayHeader_t& header, const std::vector<uint8_t>& invalidData);
  FlexRayExtTraceMessage(const FlexRayExtTraceMessage& other) = default;

  // Parse factory of ID 0x15. Raises InvalidMessageException: code 2 for a kind without name
  // ("qdpFlexRayHeader_t::msgType_t"), code 3 ("Invalid FlexRay message length") for a record
  // too short for what its header announces.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);
  // create's decoding into a message of this class decoded before (MessageRecycler), which
  // ends as create would have made it; raises what create raises. True: every record of the ID
  // is of this class.
  static bool decodeAgain(MessageBase& target, const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  // Fields as stored. 0 and nothing written when the capacity is too small.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 16 + the raw data for kind 18, else 26 + 2 per word held.
  uint32_t getLength() const override;
  // Time stamp, header, frame content (not the stored payload length) and raw data.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  // "FlexRay #" and the whole channel byte.
  std::string getChannelName() const override;
  // How the trace lines name the channel of a channel byte: the logger channel counted from 1
  // (bits 1 to 7) and the FlexRay channel A or B (bit 0), "2B" for byte 3. The channel model,
  // the log and the MDF sources name FlexRay channels the same way.
  static std::string channelText(uint8_t channelByte);
  int64_t getChannelKey() const override;
  // Adds to the whole channel byte, the A/B bit included, modulo 256.
  void shiftChannel(int32_t offset) override;

  const qdpFlexRayHeader_t& getHeader() const { return header_; }
  uint8_t getFrameType() const { return header_.kind; }
  uint8_t getChannel() const { return header_.channel; }
  const FlexRayFrame& getFrame() const { return frame_; }
  const std::vector<uint8_t>& getInvalidData() const { return invalidData_; }
  uint8_t getIndicators() const { return frame_.getIndicators(); }
  uint16_t getFrameId() const { return frame_.getFrameId(); }
  uint16_t getHeaderCrc() const { return frame_.getHeaderCrc(); }
  uint8_t getCycle() const { return frame_.getCycle(); }
  size_t getPayloadWordCount() const { return frame_.getWords().size(); }
  size_t getPayloadByteCount() const { return 2 * frame_.getWords().size(); }
  // Null when no word is held.
  const uint16_t* getPayloadWords() const;
  // Bits 0-5 the cycle, bit 6 set on channel B, bit 7 the null frame indicator.
  uint8_t getPackedCycleByte() const;
  // Bit 0 startup, bit 1 sync, bit 2 payload preamble indicator.
  uint8_t getPackedIndicatorByte() const;
  bool isHeaderCrcValid() const;
  bool isFrameCrcValid() const;

 private:
  qdpFlexRayHeader_t header_;
  FlexRayFrame frame_;
  std::vector<uint8_t> invalidData_;
};

// The kind's 14-character name ("Static        "), or the unknown-value form.
std::ostream& operator<<(std::ostream& os, qdpFlexRayHeader_t::msgType_t kind);
// "type=", the kind's name, " , channel=", the channel byte, " , raw byte count=", the count.
std::ostream& operator<<(std::ostream& os, const qdpFlexRayHeader_t& header);
std::ostream& operator<<(std::ostream& os, const FlexRayExtTraceMessage& message);
