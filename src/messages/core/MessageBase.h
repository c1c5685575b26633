#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

// Common base of every trace message and logger-protocol message: the record header in decoded
// form (layout in TraceRecord.h), its writer, and the operations each message
// class implements.
//
// Every subclass keeps the virtual operations in the order declared here and appends none of
// its own unless it has to. Messages made by the factory or by clone belong to the caller.
//
// Writing a subclass's record goes through writeRecord, which writes the header and hands the
// payload to a capacity-checked writer:
//   uint32_t X::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
//     return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) { out.writeUInt8(channel_); });
//   }
class MessageBase {
 public:
  MessageBase(uint16_t messageId, uint64_t timeStamp) : messageId_(messageId), timeStamp_(timeStamp) {}
  MessageBase(const MessageBase& other);
  MessageBase& operator=(const MessageBase& other);

  // slot 0
  virtual ~MessageBase() = default;
  // slot 1: a new message of the same class with copies of all fields.
  virtual std::unique_ptr<MessageBase> clone() const = 0;
  // slot 2: writes the whole record (sync word when asked, header, payload) at the cursor and
  // leaves the cursor after the last byte written. The capacity must be at least
  // getLength() + 2, plus 2 with the sync word. The base writes the header and returns 14 (16
  // with the sync word); message classes return getLength(). 0: nothing was written, cursor
  // unchanged.
  virtual uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const;
  // slot 3: the record's length word: the bytes after it (12 + payload size).
  virtual uint32_t getLength() const;
  // slot 4: whether the other message carries the same content (each class says which fields).
  virtual bool equals(const MessageBase& other) const = 0;
  // slot 5: writes the message's text line; the stream's format is as before afterwards.
  virtual std::ostream& print(std::ostream& os) const = 0;
  // slot 6: the text line; the base gives the header text alone.
  virtual std::string toString() const;
  // slot 7
  virtual std::string getChannelName() const;
  // slot 8: makeChannelKey of the message's bus channel; -1 when it has none.
  virtual int64_t getChannelKey() const;
  // slot 9: renumbers the message's channel by the offset; the base has no channel.
  virtual void shiftChannel(int32_t offset);

  // The message's channel key as getChannelKey gives it. A class whose key is its bus, the
  // channel byte it keeps in the header and the module index (keyFromHeader) has it read here
  // without a virtual call: routing asks for it once per message.
  int64_t channelKey() const {
    if (headerKey_.bus == kKeyOfClass) return getChannelKey();
    return makeChannelKey(headerKey_.bus, headerKey_.channel, moduleIndex_);
  }

  uint16_t getMessageId() const { return messageId_; }
  uint64_t getTimeStamp() const { return timeStamp_; }
  void setTimeStamp(uint64_t timeStamp) { timeStamp_ = timeStamp; }
  uint16_t getFlagWord() const { return flagWord_; }
  void setFlagWord(uint16_t flagWord) { flagWord_ = flagWord; }
  uint32_t getModuleIndex() const { return moduleIndex_; }
  void setModuleIndex(uint32_t moduleIndex) { moduleIndex_ = moduleIndex; }
  const std::string& getSourceName() const { return extras_ ? extras_->sourceName : emptySourceName(); }
  void setSourceName(const std::string& name);

  // Writes the whole record into bytes (replacing them, or behind them with append). Returns
  // writeToByteArray's result, or 0 with bytes unchanged when the record cannot be written
  // (length above 65535: "[ERROR] Message size too big" on standard error).
  uint32_t serialize(std::vector<uint8_t>& bytes, bool withSync, bool append) const;
  // serialize into the message's own byte array, read back through getByteArray.
  uint32_t updateByteArray(bool withSync, bool append);
  const std::vector<uint8_t>& getByteArray() const { return extras_ ? extras_->byteArray : emptyByteArray(); }
  // The kept bytes for an owner that changes fields in place (time stamp, channel bytes) or
  // keeps the bytes a record was received as.
  std::vector<uint8_t>& mutableByteArray() { return extras().byteArray; }

 protected:
  // The whole record: the header through MessageBase::writeToByteArray, then what
  // writePayload(ByteWriter&) writes. When the header or any payload byte does not fit, nothing
  // counts as written: the cursor stays where it was and the result is 0; else the cursor is
  // past the payload and the result is getLength().
  template <typename WritePayload>
  uint32_t writeRecord(uint8_t*& cursor, size_t capacity, bool withSync, WritePayload&& writePayload) const {
    uint8_t* const start = cursor;
    if (MessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
    ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
    writePayload(out);
    if (!out.ok()) {
      cursor = start;
      return 0;
    }
    cursor = out.cursor();
    return getLength();
  }

  // For a class whose every message's key is makeChannelKey(bus, headerChannel(), module
  // index): its constructors call this, and channelKey then reads the key from the header. The
  // bus must be below 255, and the class's getChannelKey must give the same key.
  void keyFromHeader(uint8_t bus) { headerKey_.bus = bus; }
  // The channel byte kept in the header, for the classes whose channel is one byte.
  uint8_t headerChannel() const { return headerKey_.channel; }
  void setHeaderChannel(uint8_t channel) { headerKey_.channel = channel; }

  // The message's whole text line (its print into a fresh stream), for the subclasses whose
  // toString is their print.
  std::string printedLine() const;

  // For subclasses that decode a record whose ID they take from it.
  void setMessageId(uint16_t messageId) { messageId_ = messageId; }
  // For subclasses that decode a record into a message of theirs that was decoded before
  // (MessageRecycler): the header as a new message of the ID and time has it, no flags, module
  // index 0, no source name or bytes.
  void renewHeader(uint16_t messageId, uint64_t timeStamp) {
    extras_.reset();
    messageId_ = messageId;
    flagWord_ = 0;
    timeStamp_ = timeStamp;
    moduleIndex_ = 0;
  }

 private:
  // What few messages carry: most are decoded, looked at and dropped without either, so they
  // live behind one pointer that stays null until a name or bytes are set.
  struct Extras {
    std::string sourceName;
    std::vector<uint8_t> byteArray;
  };
  static const std::string& emptySourceName();
  static const std::vector<uint8_t>& emptyByteArray();
  Extras& extras();

  // The bus that marks a class without a key in the header: channelKey asks getChannelKey.
  static constexpr uint8_t kKeyOfClass = 0xFF;
  // The bus is the class's (set by its constructors and kept through copies and assignment);
  // the channel is the message's. In the padding before the time stamp: no message grows.
  struct HeaderKey {
    uint8_t channel = 0;
    uint8_t bus = kKeyOfClass;
  };

  std::unique_ptr<Extras> extras_;
  uint16_t messageId_;
  uint16_t flagWord_ = 0;
  HeaderKey headerKey_;
  uint64_t timeStamp_;
  uint32_t moduleIndex_ = 0;
};

inline std::ostream& operator<<(std::ostream& os, const MessageBase& message) { return message.print(os); }

// The head of every message's text line: the source name and ": " when it is set, then the time
// stamp in UTC with 6 decimals ("2026-12-15 13:18:22.123456").
std::ostream& printMessageHeader(std::ostream& os, const MessageBase& message);

// Writes "YYYY-MM-DD hh:mm:ss" and, for decimals 1 to 6, "." and that many digits of the
// fraction (cut, not rounded), in UTC or the host's local time. The seconds are taken as an
// unsigned 32-bit number (dates up to 2106). The stream's format is as before afterwards.
std::ostream& printTimestamp(std::ostream& os, uint64_t timeStamp, bool utc, int decimals);
