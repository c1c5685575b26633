#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/base/CANPseudoMsgSettings.h"
#include "client/base/FlexRayPseudoMsgSettings.h"
#include "client/base/MOSTPseudoMsgSettings.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/IDigitalPseudoCanSettingsTarget.h"
#include "conversion/base/IPseudoCanSettingsTarget.h"
#include "conversion/base/IPseudoMessageSettingsTarget.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/text/AnalogToCANPseudoConverter.h"
#include "conversion/text/GpioToCANConverter.h"
#include "conversion/text/MessageTextFormatter.h"

class CANTraceMessageBase;
class EthernetTraceMessage;
class FlexRayExtTraceMessage;
class LINTraceMessage;
class MIITraceMessage;
class MOST25TraceControlMessage;
class MOST25TraceDataMessage;
class MOST25TraceStatusMessage;
class PhyStatusExtMessage;
class PhyStatusMessage;
class MarkerMessage;
class MessageBase;

// The ASCII trace of a CAN analysis tool (format "CANOE", ".asc"): a text file with CR LF line
// ends, three header lines before the first line of a record, then one line per record:
//
//   date Fri Mar  5 14:07:09 2021              begin of the converted span, local time, to the second
//   base hex timestamps absolute
//   no internal events logged
//      1.500000   1             123 Rx   d 2 01 FF Length = 0 Bitcount = 0 ID = 291
//   ...
//
// Every line starts with its time: seconds from the date line's second, six decimals, at
// least 11 characters (negative before the span). A file that never got a record stays empty;
// there is no closing line.
//
// Besides the records the writer adds pseudo frames from the client's settings: a CAN frame with
// the local date and time once per second of the trace, and for every marker a CAN, MOST25 or
// FlexRay frame carrying the marker number. Analog and digital inputs become CAN frames through
// the converters the writer holds (their settings come from the writer manager).
//
// Lines are built per kind of record by line builders, each family in a source file of its own
// (CANoeLines<Family>.cpp); appendLine dispatches on the message ID. A builder appends its line
// without line end, several lines joined by "\n", or nothing for no line, to the writer's one
// line buffer: formats fixed at compile time and hand-written numbers, no text per line and,
// once the buffer has grown to the longest line, no allocation per record.
//
// The message converter uses the line builders alone, through formatLine (see
// CANoeConversionLines.h): no header, no pseudo frames, no file.
//
// Life: constructed -> configured (time zone, time span, pseudo settings) -> open -> write ...
// -> close -> open again or destroyed. The per-channel tables live as long as the writer; the
// header is written again in every file opened. Used by the converting thread only.
class CANoeFile : public TraceFileBase,
                  public ostrelin::IPseudoCanSettingsTarget,
                  public ostrelin::IPseudoMessageSettingsTarget,
                  public ostrelin::IDigitalPseudoCanSettingsTarget {
 public:
  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  // A FlexRay line held back by one record, so that a collision-avoidance symbol can still be
  // told apart from a wake-up pattern when the next record comes.
  struct PendingFlexRayLine {
    uint64_t timeStamp = 0;  // µs
    std::string line;        // empty: no line waits; cleared, not freed, so that its room stays
    int32_t kind = 0;  // FlexRay record kind of the line
    bool wakeUp = false;
  };

  CANoeFile();
  ~CANoeFile() override;

  // Writes the FlexRay line still held back, then closes as the base does.
  bool close() override;
  void write(const MessageBase& message) override;
  // The begin is also the zero of the lines' time texts.
  void setTimeSpan(uint64_t begin, uint64_t end) override;
  // Lines formatted one by one, with no date line before them (the message converter), count
  // from exactly this time instead of a span begin's whole second.
  void setLineTimeZero(uint64_t zero);
  bool isHeaderWritten() const { return hasWrittenData_; }

  void setAnalogToCanPseudoSettings(const AnalogToCANPseudoSettings& settings) override;
  void setCanPseudoMsgSettings(const CANPseudoMsgSettings& settings) override { canPseudo_ = settings; }
  void setMostPseudoMsgSettings(const MOSTPseudoMsgSettings& settings) override { mostPseudo_ = settings; }
  void setFlexRayPseudoMsgSettings(const FlexRayPseudoMsgSettings& settings) override { flexRayPseudo_ = settings; }
  void setDigitalToCanPseudoSettings(const DigitalToCANPseudoSettings& settings) override;
  // The LIN protocol version per LIN channel (from 0), e.g. "1.3" or "2.0"; none set by default.
  void setLinProtocolVersions(std::vector<std::string> versions) { linVersions_ = std::move(versions); }

  // Appends the text of the record (one or more lines without the last line end) to out, or
  // nothing for a record that has no line. Takes the writer's own span begin as zero of the time
  // texts. Keeps the state of the line builders (the FlexRay look-behind among it) but writes
  // nothing to the file.
  void appendLine(const MessageBase& message, TextLine& out);
  // The same as a text.
  std::string formatLine(const MessageBase& message);
  // The time text of a line: (timeStamp - the span begin's whole second) in seconds, as
  // "{:11.6f}" prints it.
  void appendTime(TextLine& out, uint64_t timeStamp) const;

  // The symbol number of a line that waited and the two fields after it.
  static void appendSymbolSuffix(TextLine& out, int32_t symbol);

  // The line of a compact FlexRay record: three header words (kind and header CRC; indicators
  // and slot; channel field and cycle), then the payload words. No text for a status kind
  // without a line or fewer than three words. (CANoeLinesFlexRay.cpp)
  std::string formatFlexRayCompactLine(uint64_t timeStamp, const uint16_t* words, size_t wordCount);

 private:
  void writeHeader(uint64_t messageTime);
  // Writes the record's line(s), if any, after the filters of write.
  void writeRecord(const MessageBase& message);
  void writeTimeStampFrame(uint64_t messageTime);
  void writeMarker(const MarkerMessage& marker);
  // The link state (0 unknown, 1 down, 2 up) of a PHY status record of either kind.
  static int32_t phyLinkState(const MessageBase& message);

  // -- CAN, CAN FD, analog and digital inputs (CANoeLinesCan.cpp)
  void appendCanLine(const MessageBase& message, TextLine& out);
  void appendClassicCanLine(const CANTraceMessageBase& frame, TextLine& out);
  void appendCanFdLine(const CANTraceMessageBase& frame, TextLine& out);
  void appendAnalogLine(const MessageBase& message, TextLine& out);
  void appendDigitalLine(const MessageBase& message, TextLine& out);

  // -- LIN (CANoeLinesLin.cpp)
  void appendLinLine(const MessageBase& message, TextLine& out);
  void appendLinRecordLine(const LINTraceMessage& message, TextLine& out);

  // -- FlexRay, with the look-behind of collision-avoidance symbols (CANoeLinesFlexRay.cpp)
  void appendFlexRayLine(const MessageBase& message, TextLine& out);
  void appendFlexRayExtLine(const FlexRayExtTraceMessage& message, TextLine& out);

  // -- Ethernet, MII, PHY status and MOST25 (CANoeLinesEthernet.cpp)
  void appendEthernetOrMost25Line(const MessageBase& message, TextLine& out);
  void appendEthernetLine(const EthernetTraceMessage& message, TextLine& out);
  void appendMiiLine(const MIITraceMessage& message, TextLine& out);
  void appendPhyStatusLines(const PhyStatusMessage& message, TextLine& out);
  void appendPhyStatusExtLine(const PhyStatusExtMessage& message, TextLine& out);
  // Nothing for link state 0 (unknown); the line is joined to what out holds after start.
  void appendLinkStatusLine(uint8_t channel, int32_t linkState, uint64_t timeStamp, TextLine& out, size_t start);
  // Also remembers the SQI as the channel's last one written; joined like a link status line.
  void appendBusStatisticLine(uint8_t channel, uint32_t sqi, uint64_t timeStamp, TextLine& out, size_t start);
  void appendMost25ControlLine(const MOST25TraceControlMessage& message, TextLine& out);
  void appendMost25PacketLine(const MOST25TraceDataMessage& message, TextLine& out);
  // Against the light and lock of the last ring status line; the writer remembers a new one.
  void appendMost25LowLevelLine(const MOST25TraceStatusMessage& message, TextLine& out) const;

  uint64_t spanBegin_ = 0;  // µs, the span begin's whole second; zero of the time texts and the date line
  std::map<uint8_t, uint8_t> linkStates_;        // PHY channel -> last link state written
  std::map<uint8_t, uint32_t> statisticStates_;  // Ethernet/MII channel -> last SQI written
  std::vector<std::string> linVersions_;         // by LIN channel
  CANPseudoMsgSettings canPseudo_;
  uint64_t lastTimeStampFrame_ = 0;  // µs
  MOSTPseudoMsgSettings mostPseudo_;
  bool most25Seen_ = false;  // a MOST25 record was written: markers also become MOST25 frames
  FlexRayPseudoMsgSettings flexRayPseudo_;
  bool most25Light_ = false;  // light and lock of the last MOST25 low-level line
  bool most25Lock_ = false;
  PendingFlexRayLine pendingFlexRay_;
  std::string flexRayOwnLine_;  // the line of a CAS about to be held, swapped with the held one
  TextLine line_;               // the lines of the record being written
  AnalogToCANPseudoConverter analogConverter_;
  GpioToCANConverter digitalConverter_;
};
