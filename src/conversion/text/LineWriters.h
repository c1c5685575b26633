#pragma once

// The writers of the kinds of line, one per kind of record, which MessageTextFormatter::format
// picks by message ID. Each takes the message as the class that the message factory makes for
// the IDs of its kind (the dispatch checks this) and appends the whole line.

#include <algorithm>
#include <string_view>

#include "conversion/text/MessageTextFormatter.h"

class MessageBase;
class CANTraceMessageBase;
class EthernetTraceMessage;
class MIITraceMessage;
class LINTraceMessage;
class FlexRayExtTraceMessage;
class MOST150TraceMessageBase;
class MOST25TraceMessageBase;

class AnalogTraceMessage;
class BusLoadExtMessage;
class BusLoadMessage;
class ContainerMessage;
class ECLMessage;
class EcuLogMessage;
class EofMessage;
class FileTimeMessage;
class GPSTraceMessage;
class GpioTraceMessage;
class InvalidMessage;
class LostExtMessage;
class LostMessage;
class MarkerMessage;
class PaddingBytesMessage;
class PduDataMessage;
class PhyStatusExtMessage;
class PhyStatusMessage;
class SerialDataTraceMessage;
class ShutDownMessage;
class SystemMessage;
class TTYTraceMessage;
class TemperatureMessage;
class TesttoolsConfigMessage;
class TraceFileMetaInfoMessage;
class CCP_CRO_Message;
class CCP_DTO_Message;
class XCP_Message;
template <uint16_t ID>
class StringMessageBase;

namespace textlines {

// A text the record carries, copied byte for byte (line ends included) except NUL, which shows as
// ".": a line with a NUL would end there for every caller that takes it as a C string.
inline void appendRecordText(TextLine& out, std::string_view text) {
  const size_t start = out.size();
  out.append(text.data(), text.data() + text.size());
  std::replace(out.data() + start, out.data() + out.size(), '\0', '.');
}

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

// MOST150 records (ID 0x10) and MOST25 records (ID 0x14) of every kind: the tag and the fields
// follow the record's kind byte.
void writeMost150Line(MessageTextFormatter& formatter, const MOST150TraceMessageBase& message, TextLine& out);
void writeMost25Line(MessageTextFormatter& formatter, const MOST25TraceMessageBase& message, TextLine& out);

// Analog, GPIO, GPS, ECL and ECU log records.
void writeAnalogLine(MessageTextFormatter& formatter, const AnalogTraceMessage& message, TextLine& out);
void writeGpioLine(MessageTextFormatter& formatter, const GpioTraceMessage& message, TextLine& out);
void writeGpsLine(MessageTextFormatter& formatter, const GPSTraceMessage& message, TextLine& out);
void writeEclLine(MessageTextFormatter& formatter, const ECLMessage& message, TextLine& out);
void writeEcuLogLine(MessageTextFormatter& formatter, const EcuLogMessage& message, TextLine& out);

// Markers, system messages and texts, shutdown, temperature and padding.
void writeMarkerLine(MessageTextFormatter& formatter, const MarkerMessage& message, TextLine& out);
void writeSystemMessageLine(MessageTextFormatter& formatter, const SystemMessage& message, TextLine& out);
// The configuration text and the time-zone text.
template <uint16_t ID>
void writeSystemTextLine(MessageTextFormatter& formatter, const StringMessageBase<ID>& message, TextLine& out);
void writeShutDownLine(MessageTextFormatter& formatter, const ShutDownMessage& message, TextLine& out);
void writeTemperatureLine(MessageTextFormatter& formatter, const TemperatureMessage& message, TextLine& out);
void writePaddingLine(MessageTextFormatter& formatter, const PaddingBytesMessage& message, TextLine& out);

// Bus load, extended bus load, lost messages and failed sends.
void writeBusLoadLine(MessageTextFormatter& formatter, const BusLoadMessage& message, TextLine& out);
void writeBusLoadExtLine(MessageTextFormatter& formatter, const BusLoadExtMessage& message, TextLine& out);
void writeLostExtLine(MessageTextFormatter& formatter, const LostExtMessage& message, TextLine& out);
void writeLostLine(MessageTextFormatter& formatter, const LostMessage& message, TextLine& out);

// Containers, end of file, file time and undecodable records.
void writeContainerLine(MessageTextFormatter& formatter, const ContainerMessage& message, TextLine& out);
void writeEofLine(MessageTextFormatter& formatter, const EofMessage& message, TextLine& out);
void writeFileTimeLine(MessageTextFormatter& formatter, const FileTimeMessage& message, TextLine& out);
void writeInvalidLine(MessageTextFormatter& formatter, const InvalidMessage& message, TextLine& out);

// Serial and TTY texts, PDUs and PHY registers.
void writeSerialLine(MessageTextFormatter& formatter, const SerialDataTraceMessage& message, TextLine& out);
void writeTtyLine(MessageTextFormatter& formatter, const TTYTraceMessage& message, TextLine& out);
void writePduLine(MessageTextFormatter& formatter, const PduDataMessage& message, TextLine& out);
void writePhyStatusLine(MessageTextFormatter& formatter, const PhyStatusMessage& message, TextLine& out);
void writePhyStatusExtLine(MessageTextFormatter& formatter, const PhyStatusExtMessage& message, TextLine& out);

// Test-tool channel configurations and trace meta information.
void writeTesttoolsConfigLine(MessageTextFormatter& formatter, const TesttoolsConfigMessage& message, TextLine& out);
void writeMetaInfoLine(MessageTextFormatter& formatter, const TraceFileMetaInfoMessage& message, TextLine& out);

// CCP commands to an ECU (ID 0x17) and the ECU's answers, events and DAQ data (ID 0x18).
void writeCcpCommandLine(MessageTextFormatter& formatter, const CCP_CRO_Message& message, TextLine& out);
void writeCcpDataLine(MessageTextFormatter& formatter, const CCP_DTO_Message& message, TextLine& out);

// XCP packets on any transport (ID 0x19); learns each ECU's byte order from its CONNECT answer.
void writeXcpLine(MessageTextFormatter& formatter, const XCP_Message& message, TextLine& out);
// Whether the ECU announced in its answer to an XCP CONNECT that it sends the least significant
// byte first; false for an ECU not seen answering one. Adds no entry for the ECU.
bool ecuSendsLeastSignificantFirst(MessageTextFormatter& formatter, uint8_t ecu);

}  // namespace textlines
