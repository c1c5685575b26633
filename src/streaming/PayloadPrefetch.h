#pragma once

// Asks for the first line of each payload buffer of a message of the kinds that hold them (LIN,
// FlexRay, Ethernet), ahead of its use. The streaming threads hand messages to each other: a
// message made or last used on another processor costs a transfer for every line it is read or
// written at, and its payload lies apart from it. The message's own line must have been asked
// for already (its class is looked at).

#include <typeinfo>

#include "messages/core/MessageBase.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

// ForWrite 1: the payload is about to be written (a spent message decoded again).
//
// The classes are told by the addresses of their type_info objects: two that differ would be
// compared by their mangled names, for every other message, and a class that a comparison of
// addresses misses only goes without the prefetch.
template <int ForWrite>
inline void prefetchPayload(const MessageBase& message) {
  const std::type_info* const type = &typeid(message);
  if (type == &typeid(LINTraceMessage)) {
    __builtin_prefetch(static_cast<const LINTraceMessage&>(message).data(), ForWrite);
  } else if (type == &typeid(FlexRayExtTraceMessage)) {
    const FlexRayFrame& frame = static_cast<const FlexRayExtTraceMessage&>(message).getFrame();
    __builtin_prefetch(frame.getWords().data(), ForWrite);
    __builtin_prefetch(frame.getPayloadBytes().data(), ForWrite);
  } else if (type == &typeid(EthernetTraceMessage_RX) || type == &typeid(EthernetTraceMessage_TX)) {
    __builtin_prefetch(static_cast<const EthernetTraceMessage&>(message).data(), ForWrite);
  }
}
