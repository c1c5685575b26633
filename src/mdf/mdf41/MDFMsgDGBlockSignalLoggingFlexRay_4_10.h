#pragma once

#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IDBMessage;
class MessageBase;

// The signals of one FlexRay frame of a database (and one multiplexer value) on one channel
// byte (bit 0: FlexRay channel A or B): source bus type FlexRay, identifier the slot. A FlexRay
// record belongs to the group when slot and channel byte agree and its cycle is one the database
// frame is sent in; its whole payload becomes the record's payload. A signal is placed at each
// of its FlexRay positions in this frame (same slot, or none given) and with the frame's base
// cycle; positions inside PDUs of the frame count from the PDU, not the frame, and are left to
// the PDU groups. A position with an update bit (bit n of the frame: byte n / 8, bit n % 8)
// makes the signal's sample invalid in a frame that has the bit clear.
class MDFMsgDGBlockSignalLoggingFlexRay_4_10 : public MDFMsgDGBlockSignalLoggingBase_4_10 {
public:
  // databaseMessage: a FlexRayDBFrame, borrowed from its database.
  MDFMsgDGBlockSignalLoggingFlexRay_4_10(const MessageBase& message, const IDBMessage* databaseMessage,
                                         uint32_t multiplexerValue, const LogInstance* creator,
                                         std::ostream* sink = nullptr,
                                         std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // The record's bytes added to the file; 0 and "Wrong trace message" for another class, slot
  // or channel, 0 and "Wrong message for dbframe" for a cycle the frame is not sent in.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  bool setup(const MessageBase& message) override;

protected:
  // A database message that is not a FlexRay frame: "Wrong FlexRayDBFrame", no signals.
  void setupSignals(uint8_t busType, const std::string& transmitter) override;

private:
  bool usable_ = false;
};
