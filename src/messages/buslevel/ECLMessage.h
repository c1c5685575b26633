#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// Kind of an event on the logger's ECL line.
enum eclMsg_t : int32_t {
  ECL_WAKEUP = 0,
  ECL_START = 1,
  ECL_ERROR = 2,
  ECL_STOP = 3,
  ECL_TRIGGER = 4,
  ECL_RESULT = 5,
  ECL_EWU = 6,
  ECL_STWU = 7,
  ECL_STP = 8,
  ECL_STR = 9,
  ECL_UNDEF_PULSE = 10,
};

// ECL record (ID 0x0A): one event of the logger's ECL line. Layout after the header:
//   kinds 0-5 (3 bytes):   14 kind, 15 value (2)
//   kinds 6-10 (8 bytes):  14 kind, 15 reserved, 16 value (2), 18 further value (4)
// Kind 8 (STP) keeps a parameter in value bits 0-4; kind 9 (STR) a node number in bits 2-6 and
// the flags E (bit 1) and O (bit 0). Other bits of those two are cleared.
class ECLMessage : public MessageBase {
 public:
  // Masks the value of kinds 8 and 9 to their bits.
  ECLMessage(int32_t eclMsgType, uint16_t eclValue, uint32_t eclExtValue, uint64_t timeStamp);
  ECLMessage(const ECLMessage& other) = default;

  // Parse factory of ID 0x0A.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  int32_t getEclMsgType() const { return eclMsgType_; }
  uint16_t getEclValue() const { return eclValue_; }
  uint32_t getEclExtValue() const { return eclExtValue_; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Kind and both values; the header's time stamp is not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  // "ECL"
  std::string getChannelName() const override;
  // The logger's one ECL line: bus type ECL, channel 0.
  int64_t getChannelKey() const override;

 private:
  // Kinds 6 to 10 carry the further value.
  bool hasExtendedLayout() const { return eclMsgType_ >= ECL_EWU && eclMsgType_ <= ECL_UNDEF_PULSE; }

  int32_t eclMsgType_;
  uint16_t eclValue_;
  uint32_t eclExtValue_;
  // A message decoded from a record writes back its payload as read (the reserved byte, bytes
  // behind the values); no setter changes the values.
  RecordedPayload recorded_;
};

std::ostream& operator<<(std::ostream& os, const ECLMessage& message);

// "ECL_WAKEUP" ... "ECL_UNDEF_PULSE"; other kinds in the unknown-value form.
std::ostream& printEclMsgType(std::ostream& os, int32_t kind);
