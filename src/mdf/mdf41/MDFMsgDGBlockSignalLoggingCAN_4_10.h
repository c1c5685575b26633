#pragma once

#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingBase_4_10.h"
#include "messages/can/CANExtTraceMessage.h"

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
  // addData for a message known to be a CAN record: the path of nearly every frame, so without
  // the cast and inline.
  inline uint64_t addFrame(const CANExtTraceMessage& can, uint64_t timeStamp);
  // Another class (or no database message) is logged ("cannot cast message ") and leaves a
  // group without channels that takes no records.
  bool setup(const MessageBase& message) override;

protected:
  void setupSignals(uint8_t busType, const std::string& transmitter) override;

private:
  static bool isExtendedFormat(int32_t frameFormat) {
    return frameFormat == CAN_FORMAT_EXTENDED || frameFormat == CAN_FORMAT_FD_EXT;
  }
  void logWrongMessage() const;

  bool usable_ = false;
  bool extended_ = false;
};

inline uint64_t MDFMsgDGBlockSignalLoggingCAN_4_10::addFrame(const CANExtTraceMessage& can, uint64_t timeStamp) {
  // Error frames and transmit requests carry no data of the message: their zero bytes would
  // read as signal values.
  if (!usable_ || can.getId() != getIdentifier() || can.getChannel() != getChannel() ||
      isExtendedFormat(can.getFrameFormat()) != extended_ || can.getCanMessageType() == CAN_FRAME_ERROR ||
      can.getCanMessageType() == CAN_FRAME_TXRQ) {
    logWrongMessage();
    return 0;
  }
  return addRecord(timeStamp, can.getData(), can.getDlc());
}
