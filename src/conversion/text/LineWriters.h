#pragma once

// The writers of the kinds of line, one per kind of record, which MessageTextFormatter::format
// picks by message ID. Each takes the message as the class that the message factory makes for
// the IDs of its kind (the dispatch checks this) and appends the whole line.

#include "conversion/text/MessageTextFormatter.h"

class MessageBase;
class CANTraceMessageBase;
class EthernetTraceMessage;
class MIITraceMessage;
class LINTraceMessage;
class FlexRayExtTraceMessage;

namespace textlines {

// A line writer: the formatter (zone, decimals, XCP state), the message, the buffer.
using LineWriter = void (*)(MessageTextFormatter& formatter, const MessageBase& message, TextLine& out);

// The line of an ID that has no kind of line: "<time(4)>  Not supported message type, ID=0x1f".
void writeNotSupportedLine(MessageTextFormatter& formatter, const MessageBase& message, TextLine& out);

// Data logging stopped and started, start-up and trigger clear: "<time(4)>  <caption>".
template <uint16_t ID>
void writeCaptionLine(MessageTextFormatter& formatter, const MessageBase& message, TextLine& out);

// CAN and CAN FD frames, transmit requests and error frames (IDs 0x01 and 0x0B).
void writeCanLine(MessageTextFormatter& formatter, const CANTraceMessageBase& message, TextLine& out);

// Ethernet data of a logger's channel in its protocol (IDs 0x04 and 0x08).
void writeEthernetLine(MessageTextFormatter& formatter, const EthernetTraceMessage& message, TextLine& out);
// Raw frames of an Ethernet spy channel (ID 0x0E).
void writeEthernetSpyLine(MessageTextFormatter& formatter, const MIITraceMessage& message, TextLine& out);

// LIN frames and wake-up pulses (ID 0x06).
void writeLinLine(MessageTextFormatter& formatter, const LINTraceMessage& message, TextLine& out);
// FlexRay frames, symbols and undecodable frames (ID 0x15).
void writeFlexRayExtLine(MessageTextFormatter& formatter, const FlexRayExtTraceMessage& message, TextLine& out);

}  // namespace textlines
