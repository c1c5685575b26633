#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/ByteWriter.h"
#include "messages/core/MessageBase.h"
#include "messages/most/MostMessageType.h"

// What every MOST25 record (ID 0x14) shares, and the parse factory that picks the record's
// class by its kind byte. Payload after the 14-byte header:
//    0  1  kind (mostmsgType_t): CTRL, DATA, CUT_DATA or STATUS
//    1  1  ring status, 0 to 3
//    2  2  reserved, written as 0
//    4  n  body of the kind (see the concrete classes; body offsets count from record byte 18)
// A record from the logger may carry four bytes more than its kind's frame: the two words at
// its very end are kept as trailer words, shown in the text line and never compared.
// A message decoded from a record writes back the record's payload bytes as it read them
// (reserved bytes, trailer words, a frame cut short or a length word that overstates the data
// included), so that decoding and writing again changes nothing; a setter that changes the body
// makes the message write its fields instead.
class MOST25TraceMessageBase : public MessageBase {
 public:
  // Ring status, 0 to 3.
  using status_t = uint8_t;
  static constexpr status_t kMaxStatus = 3;
  // Record header, kind, status and the two reserved bytes.
  static constexpr size_t kBodyOffset = 18;

  // Throws InvalidMessageException code 2 ("MOST25TraceMessageBase::status_t") for a status
  // above 3.
  MOST25TraceMessageBase(uint64_t timeStamp, uint8_t kind, uint8_t status);
  MOST25TraceMessageBase(const MOST25TraceMessageBase& other) = default;

  // Parse factory of ID 0x14: a record shorter than 18 bytes is refused with code 3, a kind
  // other than CTRL, DATA, CUT_DATA or STATUS with code 2 ("mostmsgType_t"). The record's
  // extent is its length word's; it must lie within the size given.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);
  // create's decoding into a control message decoded before (MessageRecycler), which ends as
  // create would have made it; raises what create raises. False, the message unchanged, for a
  // record of another kind.
  static bool decodeAgain(MessageBase& target, const uint8_t* record, size_t size);

  uint8_t getMostMessageType() const { return mostMessageType_; }
  uint8_t getStatus() const { return status_; }
  uint16_t getTrailerWord1() const { return trailerWord1_; }
  uint16_t getTrailerWord2() const { return trailerWord2_; }

  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  // Data bytes as two-digit groups separated by blanks, "-" without data.
  static void printDataBytes(std::ostream& os, const std::vector<uint8_t>& data);

 protected:
  // Reads the trailer words from the last four bytes of a body of bodyLength bytes; the caller
  // checked that they are there.
  void readTrailerWords(const uint8_t* body, size_t bodyLength);
  // For a message decoded again in place: the header, kind and status as the constructor sets
  // them (with its check of the status), no trailer words, no body kept.
  void renewCommon(uint64_t timeStamp, uint8_t kind, uint8_t status);
  // create's last steps: the record's flag word and reserved word, and its body kept as read.
  void keepRecord(uint16_t flagWord, uint16_t reservedWord, const uint8_t* body, size_t bodyLength);
  // Writes the whole record: header, the four common payload bytes, then what writeBody
  // writes. Writes nothing and returns 0 when the capacity cannot hold the record; else
  // getLength().
  template <typename WriteBody>
  uint32_t writeMostRecord(uint8_t*& cursor, size_t capacity, bool withSync, WriteBody&& writeBody) const {
    return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
      out.writeUInt8(mostMessageType_);
      out.writeUInt8(status_);
      out.writeUInt16BE(reservedWord_);
      if (bodyKept_) {
        out.writeBytes(recordedBody_);
      } else {
        writeBody(out);
      }
    });
  }
  // getLength of a record whose body, written from the fields, has builtBodyLength bytes.
  uint32_t recordLength(size_t builtBodyLength) const;
  // The body no longer matches the bytes read: write the fields from now on.
  void dropRecordedBody() {
    bodyKept_ = false;
    recordedBody_.clear();
  }
  // The first nine body bytes of a packet data frame, full or cut: a zero byte, the target
  // address little-endian, a zero byte, the MOST length word, a zero byte, the source address.
  static void writeDataFrameHead(ByteWriter& out, uint16_t targetAddress, uint16_t msgLength, uint16_t sourceAddress);
  // Key of the MOST channel the record belongs to.
  int64_t mostChannelKey(uint8_t mostChannel) const;

  uint8_t mostMessageType_;
  status_t status_;

 private:
  uint16_t trailerWord1_ = 0;
  uint16_t trailerWord2_ = 0;
  // Payload bytes 2-3 as read; 0 for a message built here.
  uint16_t reservedWord_ = 0;
  bool bodyKept_ = false;
  std::vector<uint8_t> recordedBody_;
};

// Header text, two blanks, the 13-character tag of the kind ("M25 CTRL    |" ...; nothing for
// another kind) and, when both trailer words are non-zero, " [wwww, wwww]" in hexadecimal.
std::ostream& operator<<(std::ostream& os, const MOST25TraceMessageBase& message);
