#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/MessageBase.h"
#include "messages/MostMessageType.h"

class ByteReader;
class ByteWriter;

// Common part of the MOST150 records (ID 0x10). Payload after the 14-byte header:
//   14  1  kind (mostmsgType_t)
//   15  1  ring status: bit 0 lock, bit 1 light
//   16  2  reserved, written as 0
//   18  .  body of the kind
// The factory picks the concrete class by the kind; each concrete class decodes its body.
//
// A record from the logger may carry four bytes behind its frame: the two trailer words. They
// are kept for the text form of the data record, but never written back or compared.
class MOST150TraceMessageBase : public MessageBase {
 public:
  enum status_t : uint8_t { STATUS_LOCK = 0x01, STATUS_LIGHT = 0x02 };

  // Bits 2-7 of the status set: InvalidMessageException code 2.
  MOST150TraceMessageBase(uint64_t timeStamp, uint8_t kind, uint8_t status);
  MOST150TraceMessageBase(const MOST150TraceMessageBase& other) = default;

  // Parse factory of ID 0x10 (record from its length word, size bytes given).
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  uint8_t getMostMessageType() const { return mostMessageType_; }
  uint8_t getStatus() const { return status_; }
  bool isPreTerminated() const { return preTerminated_; }
  uint16_t getTrailerWord1() const { return trailerWord1_; }
  uint16_t getTrailerWord2() const { return trailerWord2_; }

  // Writes the header and the common part, after checking that the capacity holds the whole
  // record (getLength of the concrete class). Returns the bytes written (18, 20 with the sync
  // word), or 0 with nothing written. Concrete writers call it first and then write their body.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

 protected:
  friend std::ostream& operator<<(std::ostream& os, const MOST150TraceMessageBase& message);

  // Bytes of the common part behind the header: kind, status, two reserved bytes.
  static constexpr uint32_t kCommonPayloadBytes = 4;

  // The text up to the kind's own fields: header, tag, trailer words of a data record, and
  // " PRE-TERMINATED," when set. The caller has set hexadecimal with fill '0'.
  std::ostream& printCommonPart(std::ostream& os) const;
  // The line as the concrete class's print writes it, as a string.
  std::string lineOf() const;

  // The little-endian fields of the bodies (addresses, MPR, MDC, node position).
  static uint16_t readLittle16(ByteReader& in);
  static void writeLittle16(ByteWriter& out, uint16_t value);
  // Ethernet target addresses: six bytes, least significant first.
  static uint64_t readLittle48(ByteReader& in);
  static void writeLittle48(ByteWriter& out, uint64_t value);

  // Reads the trailer words from the last four body bytes (the caller knows there are four).
  void readTrailerWords(const uint8_t* body, size_t bodyLength);

  void setMostMessageTypeValue(uint8_t kind) { mostMessageType_ = kind; }
  void setStatusValue(uint8_t status) { status_ = status; }
  void setPreTerminated(bool preTerminated) { preTerminated_ = preTerminated; }

  // The channel keys of the kinds: control and status 1, stream 2, packet data 3, Ethernet 4.
  int64_t channelKeyOf(uint8_t channel) const;

 private:
  uint8_t mostMessageType_;
  uint8_t status_;
  bool preTerminated_ = false;
  uint16_t trailerWord1_ = 0;
  uint16_t trailerWord2_ = 0;
};

// The part of the line shared by all kinds (header, tag, trailer words of kind 1, the
// pre-terminated note). Numbers in hexadecimal with fill '0'; the stream's format is restored.
std::ostream& operator<<(std::ostream& os, const MOST150TraceMessageBase& message);

// The 13-character tag of a kind ("M150 CTRL   |"); empty for a kind without one.
const char* getMost150KindTag(uint8_t kind);

// Writes the data bytes as two-digit hexadecimal groups separated by "." ("-" when there are
// none). The caller has set hexadecimal with fill '0'.
std::ostream& printMost150DataBytes(std::ostream& os, const uint8_t* bytes, size_t count);
