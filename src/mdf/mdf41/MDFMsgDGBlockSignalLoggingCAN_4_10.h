#pragma once

#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IDBMessage;
class MessageBase;

// The signals of one CAN message of a database (and one multiplexer value) on one logger
// channel: source bus type CAN, identifier the CAN identifier. A CAN data frame (received or
// transmitted) belongs to the group when identifier, channel and frame format (standard or
// extended identifier) agree with the group's; its data bytes (as many as its data length)
// become the record's payload. Signals are placed at their first position.
class MDFMsgDGBlockSignalLoggingCAN_4_10 : public MDFMsgDGBlockSignalLoggingBase_4_10 {
public:
  // Sets the group up from the CAN record that opened it (see setup). databaseMessage is
  // borrowed from its database.
  MDFMsgDGBlockSignalLoggingCAN_4_10(const MessageBase& message, const IDBMessage* databaseMessage,
                                     uint32_t multiplexerValue, const LogInstance* creator,
                                     std::ostream* sink = nullptr,
                                     std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // The record's bytes added to the file; 0 and "Wrong trace message" for a message that does
  // not belong to the group.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  // Another class (or no database message) is logged ("cannot cast message ") and leaves a
  // group without channels that takes no records.
  bool setup(const MessageBase& message) override;

protected:
  void setupSignals(uint8_t busType, const std::string& transmitter) override;

private:
  bool usable_ = false;
  bool extended_ = false;
};
