#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"
#include "messages/system/SystemMessageTypes.h"

// The system record (message ID 0x80): a subtype byte and a free text. Loggers write it into
// their traces; we write it into the headers of our trace files (INFO "Client written trace
// file", SEPARATOR "End of header") and send it on the protocol bus (REGISTER_QDPBUS, texts for
// the remote control).
//
// Record payload (after the 14-byte header):
//   14  1  subtype (systemMessageType_t)
//   15  n  text bytes up to the record's end; no length prefix, no terminator
//
// The string part of the object is the text; it never holds a NUL (every constructor cuts the
// text at its first NUL). The factory picks a subclass by subtype; see create().
class SystemMessage : public MessageBase, public std::string {
 public:
  // The text is taken over (moved when the caller gives it up); a null text is empty.
  SystemMessage(uint8_t subtype, std::string text, uint64_t timeStamp);
  SystemMessage(uint8_t subtype, const char* text, uint64_t timeStamp);
  SystemMessage(const SystemMessage& other);
  ~SystemMessage() override;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 12 + 1 + text length.
  uint32_t getLength() const override;
  // True for any system message (of any subclass) with the same text; subtype, time stamp and
  // subclass fields do not count.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  uint8_t getSystemMessageType() const { return subtype_; }
  const std::string& getText() const { return *this; }
  // Replaces the text, cut at its first NUL; a null text is empty.
  void setText(const std::string& text);
  void setText(const char* text);

  // Parse factory of message ID 0x80. Fails with InvalidMessageException code 3 ("SystemMessage
  // message too short") when the record has no subtype byte.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

 protected:
  // Drops everything from the first NUL on.
  void truncateAtNul();
  // The shared line head: header, "  SYSTEM MSG  | [", subtype name, "] ".
  std::ostream& printSystemHead(std::ostream& os, const char* tag) const;

 private:
  uint8_t subtype_;
};
