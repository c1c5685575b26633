#pragma once

// Container record (message ID 12): several trace messages packed into one record, optionally
// XMatchPro-compressed. Layout (offsets from the length word, big-endian):
//    0  14  record header
//   14   2  pId: message ID of the first packed message (0xFFFF for none)
//   16   1  number of packed messages
//   17   1  compression: 1 (read: not 0) when the payload is one XMatchPro stream
//   18   8  lastMsgTime: time stamp of the last packed message, microseconds
//   26   2  blockSize: bytes of the packed records before compression
//   28   1  channel count n
//   29   n  channel numbers (kept and written as given)
//   ..      optional 0xFF fill to a multiple of 4 bytes (3 - n mod 4 bytes)
//   ..      payload: every message as a full record with the sync word 0x55AA, concatenated,
//           compressed (dictionary size 16, block size blockSize) or not
//
// The reader skips the fill only when all of its bytes are 0xFF. The writer writes it back when
// the record it was read from had it, and also when the payload itself starts with what the
// reader would take for fill: without it, every write and read would cut the payload's first
// bytes. So what is read is written back byte for byte, and writing, reading and writing again
// gives the same record.
//
// Packing again keeps what did not change: a parsed container remembers each unpacked record's
// bytes, and a message that would still write the same record as when it was unpacked is packed
// as those bytes (record writers need not give back every recorded byte). Bytes behind the last
// record that the reader leaves (a bare header, records beyond the count) are kept behind the
// packed records, and a container whose messages are all unchanged keeps its payload, count and
// block size as they are.
//
// The one-byte count and the 16-bit block size bound what one container holds: a list of more
// than 255 messages or more than 65535 bytes of packed records is refused (QDException), never
// cut.
//
// Ownership: packed messages are shared, not owned. A container never destroys a message that
// a caller still holds; pointers taken or copied out of it stay valid after it is gone, and a
// message is freed when its last holder lets go.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"
#include "messages/core/TraceRecord.h"

class ContainerMessage : public MessageBase {
 public:
  using MessagePtr = std::shared_ptr<MessageBase>;
  using MessageList = std::vector<MessagePtr>;

  static constexpr size_t kMaxMessages = 255;
  static constexpr size_t kMaxBlockSize = 65535;
  static constexpr uint16_t kInitialBlockSize = 4096;
  static constexpr uint64_t kDictionarySize = 16;
  // Fixed fields after the header up to the channel list: pId .. channel count.
  static constexpr size_t kFixedPayloadBytes = 15;
  // Where the channel list starts in the record (29).
  static constexpr size_t kChannelListOffset = kRecordHeaderBytes + kFixedPayloadBytes;

  // Parse factory for message ID 12: reads the fields and keeps the payload packed; the
  // messages are unpacked on first access. InvalidMessageException code 3 "Invalid
  // ContainerMessage length" when the record is shorter than its fields and channel list.
  static std::unique_ptr<MessageBase> parse(const uint8_t* record, size_t size);

  // Packs the given messages, sharing them with the caller.
  ContainerMessage(bool compression, MessageList messages);
  // Packs clones of the given messages.
  ContainerMessage(bool compression, const std::vector<const MessageBase*>& messages);
  // Packs a clone of one message.
  ContainerMessage(bool compression, const MessageBase& message);
  // Copies every field and the payload, and clones every packed message.
  ContainerMessage(const ContainerMessage& other);
  ContainerMessage& operator=(const ContainerMessage&) = delete;
  ~ContainerMessage() override;

  std::unique_ptr<MessageBase> clone() const override;
  // Refuses (returns 0) a record whose count, channel list or length would not fit its field.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 12 + 15 + n + fill + payload size.
  uint32_t getLength() const override;
  // Equal when compression, block size, channels and payload are (header, pId, count and
  // last time stamp are not compared).
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;

  // The packed messages, unpacked first when the list is empty and a payload is there.
  MessageList& getMessages();
  // Unpacks, then moves the messages to the end of the caller's list; the container keeps
  // neither messages nor payload afterwards.
  void takeMessages(MessageList& out);
  // Unpacks, then makes the caller's list a copy of the message list.
  void copyMessages(MessageList& out);

  bool isCompressed() const { return compression_; }
  const std::vector<uint8_t>& getChannels() const { return channels_; }
  std::vector<uint8_t>& getChannels() { return channels_; }
  void setChannels(std::vector<uint8_t> channels) { channels_ = std::move(channels); }
  uint16_t getPId() const { return pId_; }
  uint64_t getNumOfMsg() const { return numOfMsg_; }
  uint64_t getLastMsgTime() const { return lastMsgTime_; }
  uint16_t getBlockSize() const { return blockSize_; }
  const std::vector<uint8_t>& getPayload() const { return payload_; }

  // The size of a container record (bytes from the length word) with its payload unpacked:
  // blockSize + n + 29 for a compressed record, else the given size (also for a record too
  // short to tell).
  static uint64_t uncompressedRecordSize(const uint8_t* record, size_t size);

  // Serialises the message list (with sync words) into the payload, compressed or not, and
  // sets the block size and the count (a parsed container is unpacked first; unchanged records
  // keep their bytes, see above). Throws QDException for more than 255 messages, a message that
  // cannot be written or more than 65535 packed bytes. Returns false, with an
  // "[ERROR] ContainerMessage::compress: " line on the standard error stream and payload, count
  // and block size kept, when a parsed payload cannot be unpacked (packing what was found would
  // drop the rest) or the compressor fails (ILLEGAL_BLOCK_SIZE for an empty list).
  bool compress();
  // Unpacks up to expectedCount records from the payload bytes into the message list. Returns
  // false when the bytes cannot be split (nothing decompressed, a missing sync word, a record
  // running past the end); the messages made before stay. Problems go to the client log.
  bool decompress(uint64_t expectedCount, const uint8_t* data, size_t size);

  // Changes packed records as bytes, leaving everything else as it is: edit gets each record
  // that unpacking would split off (length word first, without the sync word) and may change
  // its bytes but not its size. The payload stays as it is when no byte changed; a compressed
  // one is compressed again and must unpack to the edited bytes and split into the same records.
  // Returns false (payload kept, problems in the client log) when the payload cannot be split,
  // a compressed stream ends before its block size, or the edit cannot be packed again. After a
  // change the message list is dropped, to be unpacked again from the new payload.
  bool editPackedRecords(const std::function<void(uint8_t* record, size_t size)>& edit);

 private:
  // Where one packed record lies in the unpacked bytes: its length word and its size from there.
  struct PackedRecord {
    size_t offset = 0;
    size_t size = 0;
    bool operator==(const PackedRecord&) const = default;
  };
  // The bytes of a record that unpacking made a message from, kept to pack it again unchanged.
  struct Origin {
    std::weak_ptr<MessageBase> message;
    std::vector<uint8_t> record;  // sync word, length word and the rest
  };
  enum class Unpacked : uint8_t { No, Whole, Broken };

  explicit ContainerMessage(uint64_t timeStamp);
  void packList();
  void unpackIfNeeded();
  // The payload's bytes unpacked: decompressed, or the data themselves. False when nothing
  // decompresses.
  bool unpackBytes(const uint8_t* data, size_t size, std::vector<uint8_t>& out) const;
  // Splits up to expected records off the unpacked bytes, as the reader does; false on a
  // missing sync word or a record running past the end (the records before are listed).
  // Problems go to the client log when report is set.
  static bool splitRecords(const uint8_t* bytes, size_t n, uint64_t expected, std::vector<PackedRecord>& out,
                           bool report = true);
  // The end of what the reader takes from unpacked bytes of size n whose records end at end.
  size_t unpackedEnd(size_t end, size_t n) const;
  bool decompressInto(uint64_t expectedCount, const uint8_t* data, size_t size, std::vector<Origin>* origins,
                      std::vector<uint8_t>* tail);
  // Whether the message still writes the record that it was unpacked from.
  static bool writesItsOrigin(const MessageBase& message, const Origin& origin);
  const Origin* originOf(const MessagePtr& message, size_t index) const;
  bool allUnchanged() const;
  // The fill bytes that writeToByteArray puts between the channel list and the payload.
  size_t fillBytes() const;
  bool packBlock(const std::vector<uint8_t>& block, std::vector<uint8_t>& payload) const;

  uint16_t pId_ = 0xFFFF;
  uint64_t numOfMsg_ = 0;
  bool compression_ = false;
  uint64_t lastMsgTime_ = 0;
  uint16_t blockSize_ = kInitialBlockSize;
  std::vector<uint8_t> channels_;
  std::vector<uint8_t> payload_;
  MessageList messages_;
  bool hadFill_ = false;  // the parsed record had fill bytes before its payload
  // State of unpacking the payload: Whole when it split cleanly (payloadIsOrigin_ then says
  // whether the payload is still the one the origins came from), Broken when it did not.
  Unpacked unpacked_ = Unpacked::No;
  bool payloadIsOrigin_ = false;
  std::vector<Origin> origins_;
  std::vector<uint8_t> tail_;  // unpacked bytes behind the last record that the reader leaves
};
