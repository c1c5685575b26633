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
//   ..      optional 0xFF fill to a multiple of 4 bytes (3 - n mod 4 bytes; never written here)
//   ..      payload: every message as a full record with the sync word 0x55AA, concatenated,
//           compressed (dictionary size 16, block size blockSize) or not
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
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/MessageBase.h"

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
  // sets the block size. Refuses more than 255 messages, a message that cannot be written and
  // more than 65535 packed bytes (QDException); a compressor failure leaves the payload empty
  // with an "[ERROR] ContainerMessage::compress: " line on the standard error stream.
  bool compress();
  // Unpacks up to expectedCount records from the payload bytes into the message list. Returns
  // false when the bytes cannot be split (nothing decompressed, a missing sync word, a record
  // running past the end); the messages made before stay. Problems go to the client log.
  bool decompress(uint64_t expectedCount, const uint8_t* data, size_t size);

 private:
  explicit ContainerMessage(uint64_t timeStamp);
  void packList();
  void unpackIfNeeded();

  uint16_t pId_ = 0xFFFF;
  uint64_t numOfMsg_ = 0;
  bool compression_ = false;
  uint64_t lastMsgTime_ = 0;
  uint16_t blockSize_ = kInitialBlockSize;
  std::vector<uint8_t> channels_;
  std::vector<uint8_t> payload_;
  MessageList messages_;
};
