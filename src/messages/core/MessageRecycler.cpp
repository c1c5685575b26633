#include "messages/core/MessageRecycler.h"

#include <utility>

#include "messages/core/BigEndian.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceMessageBase.h"

MessageRecycler::MessageRecycler() {
  // The kinds of a recording whose messages hold buffers of their own (CAN frames come from the
  // block pool and hold none).
  const auto add = [this](uint16_t messageId, const std::type_info& type, MessageFactory factory, Redecoder redecode) {
    kinds_.push_back(Kind{messageId, &type, factory, redecode, {}});
  };
  add(MSGID_ETHERNET_RX, typeid(EthernetTraceMessage_RX), &EthernetTraceMessage_RX::create,
      &EthernetTraceMessage_RX::decodeAgain);
  add(MSGID_ETHERNET_TX, typeid(EthernetTraceMessage_TX), &EthernetTraceMessage_TX::create,
      &EthernetTraceMessage_TX::decodeAgain);
  add(MSGID_LIN, typeid(LINTraceMessage), &LINTraceMessage::create, &LINTraceMessage::decodeAgain);
  add(MSGID_FLEXRAY_EXT, typeid(FlexRayExtTraceMessage), &FlexRayExtTraceMessage::create,
      &FlexRayExtTraceMessage::decodeAgain);
  add(MSGID_SERIAL, typeid(SerialDataTraceMessage), &SerialDataTraceMessage::create,
      &SerialDataTraceMessage::decodeAgain);
  // MOST25 records of the other kinds are decoded by the factory.
  add(MSGID_MOST25, typeid(MOST25TraceControlMessage), &MOST25TraceMessageBase::create,
      &MOST25TraceMessageBase::decodeAgain);
  for (Kind& kind : kinds_) kind.kept.reserve(kKeptPerKind);
}

void MessageRecycler::recycle(std::unique_ptr<MessageBase> message) {
  if (!message) return;
  Kind* kind = kindOf(message->getMessageId());
  // Only the kind's own class: a subclass, or another class that took the ID, is no message
  // the kind's decoder knows how to fill.
  if (kind == nullptr || kind->kept.size() >= kKeptPerKind || typeid(*message) != *kind->type) return;
  kind->kept.push_back(std::move(message));
}

std::unique_ptr<MessageBase> MessageRecycler::create(const uint8_t* record, size_t size) {
  if (record != nullptr && size >= 4) {
    const uint16_t id = readUInt16BE(record + 2);
    Kind* kind = kindOf(id);
    if (kind != nullptr && !kind->kept.empty() && findMessageFactory(id) == kind->factory) {
      std::unique_ptr<MessageBase> message = std::move(kind->kept.back());
      kind->kept.pop_back();
      try {
        if (kind->redecode(*message, record, size)) return message;
        // A record of another class of the ID: the spent message waits for one of its own.
        kind->kept.push_back(std::move(message));
      } catch (...) {
        // Refused: the factory makes what a refused record becomes (the spent message ends).
      }
    }
  }
  return createMessage(record, size);
}

size_t MessageRecycler::keptCount() const {
  size_t count = 0;
  for (const Kind& kind : kinds_) count += kind.kept.size();
  return count;
}
