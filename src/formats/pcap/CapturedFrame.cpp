/*
 * Finds the Ethernet frame in a trace message and describes it as head, body and tail spans, which
 * copyTo later joins into one run of bytes. The message ID picks the branch, and the class, plus
 * the protocol or record kind where there is one, is checked before a span is set. Ethernet and
 * MII records use the body alone; a MOST150 packet needs all three, because its address and CRC
 * are numbers that must first be laid out as bytes.
 */
#include "formats/pcap/CapturedFrame.h"

#include <cstring>
#include <vector>

#include <typeinfo>
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace capturedframe {

// The MOST150 record kind of an Ethernet packet.
constexpr uint8_t kMostEthernetPacket = 2;

// The message as Wanted: the classes the message factory makes are recognised by their type
// alone, since this runs for every frame and a search of the class tree costs more than the
// frame's copy; anything else takes dynamic_cast.
template <class Wanted, class... Exact>
const Wanted* as(const MessageBase& message) {
  const std::type_info& type = typeid(message);
  // The fold is true when the dynamic type equals one of Exact, so the static_cast is valid only
  // if each class listed there derives from Wanted.
  if (((type == typeid(Exact)) || ...)) return static_cast<const Wanted*>(&message);
  return dynamic_cast<const Wanted*>(&message);
}

// Zeroes the outer sizes so that a reused frame does not keep the address and CRC of an earlier
// MOST150 packet.
CapturedFrame::Kind whole(const std::vector<uint8_t>& bytes, CapturedFrame& frame) {
  frame.headSize = 0;
  frame.body = bytes.data();
  frame.bodySize = bytes.size();
  frame.tailSize = 0;
  return CapturedFrame::Kind::Frame;
}

}  // namespace capturedframe

uint8_t* CapturedFrame::copyTo(uint8_t* out) const {
  if (headSize > 0) std::memcpy(out, head.data(), headSize);
  out += headSize;
  // An empty vector may give a null body, which memcpy must not receive even for zero bytes.
  if (bodySize > 0) std::memcpy(out, body, bodySize);
  out += bodySize;
  if (tailSize > 0) std::memcpy(out, tail.data(), tailSize);
  return out + tailSize;
}

CapturedFrame::Kind captureFrameOf(const MessageBase& message, CapturedFrame& frame) {
  switch (message.getMessageId()) {
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      const auto* ethernet = capturedframe::as<EthernetTraceMessage, EthernetTraceMessage_RX, EthernetTraceMessage_TX>(message);
      if (ethernet == nullptr) return CapturedFrame::Kind::NotWritable;
      const ethernetproto_t protocol = ethernet->getProtocol();
      if (protocol != ETHPROTO_SPYMODE && protocol != ETHPROTO_MII) return CapturedFrame::Kind::NotWritable;
      return capturedframe::whole(ethernet->getFrame(), frame);
    }
    case MSGID_MII: {
      const auto* mii = capturedframe::as<MIITraceMessage, MIITraceMessage>(message);
      if (mii == nullptr) return CapturedFrame::Kind::NotWritable;
      return capturedframe::whole(mii->getFrame(), frame);
    }
    case MSGID_MOST150: {
      const auto* most = capturedframe::as<MOST150TraceMessageBase, MOST150TraceEthernetMessage>(message);
      if (most == nullptr || most->getMostMessageType() != capturedframe::kMostEthernetPacket)
        return CapturedFrame::Kind::NoFrame;
      const auto* packet = capturedframe::as<MOST150TraceEthernetMessage, MOST150TraceEthernetMessage>(message);
      if (packet == nullptr) return CapturedFrame::Kind::NoFrame;
      const uint64_t target = packet->getTargetAddress();
      // Target 0x112233445566 gives 66 55 44 33 22 11; bits above the 48th are dropped.
      for (size_t i = 0; i < 6; ++i) frame.head[i] = static_cast<uint8_t>(target >> (8 * i));
      frame.headSize = 6;
      frame.body = packet->getData().data();
      frame.bodySize = packet->getData().size();
      const uint32_t crc = packet->getCrc();
      // CRC 0x11223344 gives 11 22 33 44, the opposite order to the address.
      for (size_t i = 0; i < 4; ++i) frame.tail[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
      frame.tailSize = 4;
      return CapturedFrame::Kind::Frame;
    }
    case MSGID_MARKER: {
      const auto* marker = dynamic_cast<const MarkerMessage*>(&message);
      // A message with the marker ID but another class still counts as a marker, numbered 0. The
      // spans stay untouched here.
      frame.markerNumber = marker != nullptr ? marker->getMarkerNumber() : 0;
      return CapturedFrame::Kind::Marker;
    }
    default:
      return CapturedFrame::Kind::NoFrame;
  }
}
