/*
 * Records the frames of one CAN message of a database as an MDF data group. The constructor runs
 * setup, which takes channel, identifier and frame format from the opening frame and calls the
 * base's setupGroup; that calls back into setupSignals here to add the channels. Later frames
 * enter through addData, which checks the class and passes them to addFrame, where they are
 * compared with the values of the opening frame before addRecord stores the payload.
 */
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingCAN_4_10.h"

#include "busdb/CanDBMessage.h"
#include "busdb/DBSignal.h"
#include "busdb/IDBMessage.h"
#include "messages/can/CANExtTraceMessage.h"

namespace mdf41 {
namespace siglogcan {

// SI bus type of CAN.
constexpr uint8_t kBusTypeCan = 2;

} // namespace siglogcan
} // namespace mdf41

MDFMsgDGBlockSignalLoggingCAN_4_10::MDFMsgDGBlockSignalLoggingCAN_4_10(const MessageBase& message,
                                                                       const IDBMessage* databaseMessage,
                                                                       uint32_t multiplexerValue,
                                                                       const LogInstance* creator, std::ostream* sink,
                                                                       std::size_t blockLimit)
    : MDFMsgDGBlockSignalLoggingBase_4_10(databaseMessage, multiplexerValue, creator, sink, blockLimit) {
  // The call is made here and not in the base constructor, because setupSignals is pure virtual
  // there and resolves to this class's override only once the base part is complete.
  MDFMsgDGBlockSignalLoggingCAN_4_10::setup(message);
}

bool MDFMsgDGBlockSignalLoggingCAN_4_10::setup(const MessageBase& message) {
  const auto* can = dynamic_cast<const CANExtTraceMessage*>(&message);
  if (can == nullptr || getDatabaseMessage() == nullptr) {
    logCannotCast("MDFMsgDGBlockSignalLoggingCAN_4_10::setup", message);
    usable_ = false;
    return false;
  }
  // A standard and an extended frame with the same identifier bits are different messages:
  // the group keeps to the format it was opened with.
  extended_ = isExtendedFormat(can->getFrameFormat());
  setupGroup(can->getChannel(), can->getId(), mdf41::siglogcan::kBusTypeCan);
  usable_ = true;
  return true;
}

void MDFMsgDGBlockSignalLoggingCAN_4_10::setupSignals(uint8_t busType, const std::string& transmitter) {
  for (const auto& signal : getDatabaseMessage()->getDBSignals()) {
    if (signal && belongsToGroup(*signal)) {
      // The position is passed on unchecked: addSignalToContainer takes a null one as a signal the
      // record cannot hold and leaves it out with a warning.
      addSignalToContainer(*signal, signal->firstPositionField(), busType, transmitter);
    }
  }
}

uint64_t MDFMsgDGBlockSignalLoggingCAN_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  const auto* can = dynamic_cast<const CANExtTraceMessage*>(&message);
  if (can == nullptr) {
    logWrongMessage();
    return 0;
  }
  return addFrame(*can, timeStamp);
}

void MDFMsgDGBlockSignalLoggingCAN_4_10::logWrongMessage() const {
  logError("MDFMsgDGBlockSignalLoggingCAN_4_10::addData", "Wrong trace message");
}
