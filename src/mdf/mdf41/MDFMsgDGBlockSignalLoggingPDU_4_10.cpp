/*
 * Records one PDU, cut from the frames of some bus, as an MDF data group. Bus type, channel and
 * PDU id come from the creator, so the constructor can set the group up without a message;
 * setupGroup then calls setupSignals, which adds the signals placed in this PDU. addData takes
 * PDUs with the same identifier.
 */
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingPDU_4_10.h"

#include "busdb/DBSignal.h"
#include "busdb/IDBMessage.h"
#include "messages/ethernet/PduDataMessage.h"

MDFMsgDGBlockSignalLoggingPDU_4_10::MDFMsgDGBlockSignalLoggingPDU_4_10(const IDBMessage* databaseMessage,
                                                                       uint32_t pduId, uint8_t busType,
                                                                       uint8_t channel, uint32_t multiplexerValue,
                                                                       const LogInstance* creator,
                                                                       std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockSignalLoggingBase_4_10(databaseMessage, multiplexerValue, creator, sink, blockLimit),
      pduId_(pduId),
      busType_(busType),
      pduChannel_(channel) {
  setUpGroup();
}

// Construction has done the work already, so this only reports whether it succeeded; calling it
// again adds no channels a second time.
bool MDFMsgDGBlockSignalLoggingPDU_4_10::setup(const MessageBase&) { return usable_; }

bool MDFMsgDGBlockSignalLoggingPDU_4_10::setUpGroup() {
  if (getDatabaseMessage() == nullptr) {
    logError("MDFMsgDGBlockSignalLoggingPDU_4_10::setup", "databaseMessage nullptr");
    return false;
  }
  setupGroup(pduChannel_, pduId_, busType_);
  usable_ = true;
  return true;
}

void MDFMsgDGBlockSignalLoggingPDU_4_10::setupSignals(uint8_t busType, const std::string& transmitter) {
  for (const auto& signal : getDatabaseMessage()->getDBSignals()) {
    if (!signal || !belongsToGroup(*signal)) {
      continue;
    }
    const PositionField* position = signal->findPositionFieldByPduId(pduId_);
    // A signal without a position for this PDU belongs to another one and is skipped silently.
    // Passing the null on would log a warning for it.
    if (position != nullptr) {
      addSignalToContainer(*signal, position, busType, transmitter);
    }
  }
}

uint64_t MDFMsgDGBlockSignalLoggingPDU_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  const auto* pdu = dynamic_cast<const PduDataMessage*>(&message);
  // The channel is not compared here. The file class picks the group's manager by a key that
  // contains bus code, channel and PDU id.
  if (!usable_ || pdu == nullptr || static_cast<uint32_t>(pdu->getIdentifier()) != pduId_) {
    logError("MDFMsgDGBlockSignalLoggingPDU_4_10::addData", "Wrong trace message");
    return 0;
  }
  const std::vector<uint8_t> payload = pdu->getPayload();
  return addRecord(timeStamp, payload.data(), payload.size());
}
