#pragma once

#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IDBMessage;
class MessageBase;

// The signals of one PDU of a database (and one multiplexer value), cut from CAN, FlexRay or
// Ethernet frames: identifier the PDU id, source bus type and channel those of the frames it is
// cut from (given by the creator, not taken from a message). A PDU belongs to the group when
// its identifier is the group's; its bytes behind the PDU header become the record's payload.
// A signal is placed at its position for this PDU; signals without one are not in the group.
class MDFMsgDGBlockSignalLoggingPDU_4_10 : public MDFMsgDGBlockSignalLoggingBase_4_10 {
public:
  // databaseMessage: borrowed from its database. busType: the SI bus type of the frames.
  MDFMsgDGBlockSignalLoggingPDU_4_10(const IDBMessage* databaseMessage, uint32_t pduId, uint8_t busType,
                                     uint8_t channel, uint32_t multiplexerValue, const LogInstance* creator,
                                     std::ostream* sink = nullptr,
                                     std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // The record's bytes added to the file; 0 and "Wrong trace message" for another class or
  // PDU identifier.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  // Sets the group up from the values given at construction; the message is not read.
  bool setup(const MessageBase& message) override;

  uint32_t getPduId() const { return pduId_; }
  uint8_t getBusType() const { return busType_; }

protected:
  void setupSignals(uint8_t busType, const std::string& transmitter) override;

private:
  bool setUpGroup();

  uint32_t pduId_;
  uint8_t busType_;
  uint8_t pduChannel_;
  bool usable_ = false;
};
