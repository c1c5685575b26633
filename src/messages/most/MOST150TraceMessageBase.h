#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"
#include "messages/most/MostMessageType.h"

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

  uint32_t getLength() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

 protected:
  friend std::ostream& operator<<(std::ostream& os, const MOST150TraceMessageBase& message);

  // The whole record through writeRecord: the header, the common part (kind, status, two zero
  // bytes), then what writeBody(ByteWriter&) writes. 0 and nothing written when it does not fit.
  // A message decoded from a record writes the record's payload as it was read (reserved bytes,
  // trailer words, a frame cut short included) until a setter changes its body.
  template <typename WriteBody>
  uint32_t writeMost150Record(uint8_t*& cursor, size_t capacity, bool withSync, WriteBody&& writeBody) const {
    return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
      if (recorded_.write(out)) return;
      writeCommonPart(out);
      writeBody(out);
    });
  }
  // getLength of a record whose payload, written from the fields, has that many bytes.
  uint32_t recordLength(size_t builtPayloadLength) const {
    return recorded_.length(static_cast<uint32_t>(kRecordHeaderLength + builtPayloadLength));
  }
  // The body no longer holds what was read: write the fields from now on.
  void dropRecordedPayload() { recorded_.drop(); }
  void writeCommonPart(ByteWriter& out) const;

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

  // The fixed part of a packet data frame (MDP), the same in full and cut frames:
  //   frame length, info word, MOST length word (data count + 10), target address
  //   little-endian, PreAck, packet number, source address.
  struct PacketDataHead {
    static constexpr size_t kBytes = 12;
    uint16_t frameLength = 0;
    uint16_t infoWord = 0;
    uint16_t msgLength = 0;
    uint16_t targetAddress = 0;
    uint8_t preAck = 0;
    uint8_t packetNumber = 0;
    uint16_t sourceAddress = 0;

    // The caller has checked that kBytes are there.
    void read(ByteReader& in);
    void write(ByteWriter& out) const;
    // The data count of the full frame that the length word announces.
    size_t dataCount() const;
    // The fields that take part in comparisons (frame length and info word do not).
    bool sameFrame(const PacketDataHead& other) const;
    // " target(....), preAck(..), packetNum(..), source(....", hexadecimal as the caller set it.
    void printAddresses(std::ostream& os) const;
  };

  // The fixed part of an Ethernet packet (MEP) up to the PreAck: frame length, info word, MOST
  // length word (data count + 13), six-byte target address least significant first.
  struct EthernetHead {
    static constexpr size_t kBytes = 12;
    uint16_t frameLength = 0;
    uint16_t infoWord = 0;
    uint16_t msgLength = 0;
    uint64_t targetAddress = 0;

    // The length word is kept with the bits of lengthMask; write sets the bits of lengthFlag.
    void read(ByteReader& in, uint16_t lengthMask);
    void write(ByteWriter& out, uint16_t lengthFlag) const;
    size_t dataCount() const;
  };

  // What a cut frame keeps behind its fixed part: as many of the frame's `count` data bytes as
  // are there, then the 16-bit CRC when both of its bytes are. Returns how many bytes the record
  // lacks of the full frame, whose part behind the data is `tailBytes` long (CRC and CACK).
  static uint64_t readCutFrameRest(ByteReader& in, size_t count, size_t tailBytes, std::vector<uint8_t>& data,
                                   uint16_t& crc, bool& crcPresent);

  // Reads the trailer words from the last four body bytes (the caller knows there are four).
  void readTrailerWords(const uint8_t* body, size_t bodyLength);

  void setMostMessageTypeValue(uint8_t kind) {
    mostMessageType_ = kind;
    recorded_.patchUInt8(0, kind);
  }
  void setStatusValue(uint8_t status) {
    status_ = status;
    recorded_.patchUInt8(1, status);
  }
  void setPreTerminated(bool preTerminated) { preTerminated_ = preTerminated; }

  // The channel keys of the kinds: control and status 1, stream 2, packet data 3, Ethernet 4.
  int64_t channelKeyOf(uint8_t channel) const;

 private:
  uint8_t mostMessageType_;
  uint8_t status_;
  bool preTerminated_ = false;
  uint16_t trailerWord1_ = 0;
  uint16_t trailerWord2_ = 0;
  RecordedPayload recorded_;
};

// The part of the line shared by all kinds (header, tag, trailer words of kind 1, the
// pre-terminated note). Numbers in hexadecimal with fill '0'; the stream's format is restored.
std::ostream& operator<<(std::ostream& os, const MOST150TraceMessageBase& message);

// The 13-character tag of a kind ("M150 CTRL   |"); empty for a kind without one.
const char* getMost150KindTag(uint8_t kind);

// Writes the data bytes as two-digit hexadecimal groups separated by "." ("-" when there are
// none). The caller has set hexadecimal with fill '0'.
std::ostream& printMost150DataBytes(std::ostream& os, const uint8_t* bytes, size_t count);
