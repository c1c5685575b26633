// ASC lines of LIN records: one line per record, a wake-up, a receive error, a header without
// response (transmit error), a frame whose checksum fits neither model, or a frame.
//
// Times inside a line (start of frame, end of header, end of each byte, end of frame) are seconds
// after the span begin like the line's own time; the record's time stamp is the end of the frame.
// Baud rates, stop-bit offsets and the simulation flag are not recorded and print as 0.

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "formats/asc/CANoeFile.h"
#include "formats/asc/CANoeLinesLin.h"
#include "messages/lin/LINTraceMessage.h"

// Named, not anonymous: the library builds in unity mode beside the other families' files.
namespace canoelineslin {

// Status bits of a LIN record.
constexpr uint8_t kIdleFramingError = 0x08;
constexpr uint8_t kSyncDelimiterError1 = 0x10;
constexpr uint8_t kSyncDelimiterError2 = 0x20;
constexpr uint8_t kIdTimeout = 0x40;

// A receive error's description, whether the offending character is shown, that character and
// the state reason.
struct ReceiveError {
  const char* description;
  bool showsByte;
  uint8_t offendingByte;
  unsigned stateReason;
};

ReceiveError receiveErrorOf(const LINTraceMessage& message, bool parityValid) {
  const uint8_t status = message.getStatus();
  if ((status & kIdleFramingError) != 0) {
    // The character seen: the second byte, unless there is none or the first is 0.
    const uint8_t seen = message.size() < 2 || message[0] == 0 ? 0 : message[1];
    return {"framing error during bus idle phase", true, seen, 32};
  }
  if ((status & kSyncDelimiterError1) != 0) return {"incorrect sync delimiter length", false, 0, 1};
  if ((status & kSyncDelimiterError2) != 0) return {"incorrect sync delimiter length", false, 0, 2};
  if ((status & kIdTimeout) != 0) return {"timeout while waiting for LIN id", false, 0, 3};
  if (parityValid) return {"unknown error", false, 0, 64};
  return {"illegal character while waiting for LIN id", true, message.getLinId(), 19};
}

// A time inside a line in seconds after the span begin, six decimals. Near the span begin the
// whole microseconds are printed; far from it the double that the line's arithmetic gives, as
// {fmt} prints it, since there a double no longer holds every microsecond.
void appendSeconds(TextLine& out, bool exact, int64_t micros, double seconds) {
  if (exact) {
    textappend::appendSeconds6(out, micros);
  } else {
    fmt::format_to(fmt::appender(out), FMT_COMPILE("{:.6f}"), seconds);
  }
}

// " L" and the channel field: "i" for the first channel, else the channel from 1, in four.
void appendChannel(TextLine& out, uint8_t channel) {
  textappend::append(out, " L");
  if (channel == 0) {
    textappend::append(out, "i   ");
  } else {
    textappend::appendLeft(out, textappend::decimalDigits(channel + 1U), 4);
  }
}

}  // namespace canoelineslin

uint8_t getLinChecksumModel(const LINTraceMessage& message, const std::vector<std::string>& linVersions) {
  const uint8_t channel = message.getChannel();
  return message.getChecksumModel(channel < linVersions.size() && linVersions[channel] == "1.3");
}

const char* linChecksumModelText(uint8_t model) {
  switch (model) {
    case LINTraceMessage::kChecksumClassic: return "classic";
    case LINTraceMessage::kChecksumEnhanced: return "enhanced";
    case LINTraceMessage::kChecksumError: return "error";
    default: return "unknown";
  }
}

void CANoeFile::appendLinLine(const MessageBase& record, TextLine& out) {
  if (const auto* lin = messageAs<LINTraceMessage>(record)) appendLinRecordLine(*lin, out);
}

void CANoeFile::appendLinRecordLine(const LINTraceMessage& message, TextLine& out) {
  namespace lin = canoelineslin;
  // Signed, as the line's time text: a record before the span begin is at a negative time.
  const auto endMicros = static_cast<int64_t>(message.getTimeStamp() - spanBegin_);
  const int64_t startMicros = endMicros - message.getFrameTime();
  const int64_t headerMicros = startMicros + message.getFullHeaderTime();
  // The frame and header times are below 2^16 µs: the three times lie that close together.
  constexpr int64_t kExactMicros = textappend::kExactSecondsLimit * 1000000 - (int64_t{1} << 18);
  const bool exact = endMicros > -kExactMicros && endMicros < kExactMicros;
  const double endOfFrame = static_cast<double>(endMicros) / 1e6;
  const double startOfFrame = endOfFrame - message.getFrameTime() / 1e6;
  const double endOfHeader = startOfFrame + message.getFullHeaderTime() / 1e6;
  const uint16_t bitTime = message.getBitTime();
  const unsigned headerBits = bitTime == 0 ? 0 : message.getFullHeaderTime() / bitTime;
  const unsigned fullBits = bitTime == 0 ? 0 : message.getFrameTime() / bitTime;
  const uint8_t model = getLinChecksumModel(message, linVersions_);
  const char* modelText = linChecksumModelText(model);

  appendTime(out, message.getTimeStamp());
  lin::appendChannel(out, message.getChannel());
  if (message.isWakeUpEvent()) {
    // "WakeupFrame" dir wake-up byte (0) SOF baud rate (0) length code (0).
    textappend::append(out, " WakeupFrame Rx   00 SOF=");
    lin::appendSeconds(out, exact, startMicros, startOfFrame);
    textappend::append(out, " BR=    0 LengthCode=0");
    return;
  }

  const bool parityValid = message.hasValidProtectedId();
  if (!parityValid || (message.getStatus() & LINTraceMessage::kReceptionErrorBits) != 0) {
    const lin::ReceiveError error = lin::receiveErrorOf(message, parityValid);
    // "RcvError:" description [offending character] state reason, short error (0), DLC timeout,
    // no data bytes, SOF, baud rate (0), break and delimiter, baud rates and stop-bit offsets
    // (0), checksum model.
    fmt::format_to(fmt::appender(out), FMT_COMPILE(" RcvError: {} "), error.description);
    if (error.showsByte) fmt::format_to(fmt::appender(out), FMT_COMPILE("char = {:02X} "), error.offendingByte);
    fmt::format_to(fmt::appender(out), FMT_COMPILE("StateReason = {:02X} ShortError = 0 DlcTimeout = {} HasDatabytes = 0 SOF = "),
                   error.stateReason, message.empty() ? 0 : 1);
    lin::appendSeconds(out, exact, startMicros, startOfFrame);
    fmt::format_to(fmt::appender(out),
                   FMT_COMPILE(" BR = 0 break = {:6d} {:6d} RBR = 0 HBR = 0 HSO =        0 RSO =        0 CSM = {}"),
                   message.getBreakTime(), message.getDelimiterTime(), modelText);
    return;
  }

  if (message.empty()) {
    // id "TransmErr" header and full time in bits, SOF, baud rate (0), break and delimiter,
    // EOH, header baud rate and stop-bit offset (0), checksum model.
    fmt::format_to(fmt::appender(out), FMT_COMPILE(" {:<12X} TransmErr header time = {}, full time = {:<4} SOF = "),
                   message.getId(), headerBits, fullBits);
    lin::appendSeconds(out, exact, startMicros, startOfFrame);
    fmt::format_to(fmt::appender(out), FMT_COMPILE(" BR = 0 break = {:6d} {:6d} EOH = "), message.getBreakTime(),
                   message.getDelimiterTime());
    lin::appendSeconds(out, exact, headerMicros, endOfHeader);
    fmt::format_to(fmt::appender(out), FMT_COMPILE(" HBR = 0 HSO =        0 CSM = {}"), modelText);
    return;
  }

  // id ["CSErr"] dir data length and bytes (in 28), checksum, header and full time in bits, SOF,
  // baud rate (0), break and delimiter, EOH, the end of each byte, simulated (0), EOF, baud
  // rates and stop-bit offsets (0), checksum model. The recording has no per-byte times, so
  // every byte ends with the frame.
  const size_t dataCount = message.size() - 1;
  if (model == LINTraceMessage::kChecksumError) {
    fmt::format_to(fmt::appender(out), FMT_COMPILE(" {:<6X} CSErr Rx   {:X}"), message.getId(), dataCount);
  } else {
    fmt::format_to(fmt::appender(out), FMT_COMPILE(" {:<12X} Rx   {:X}"), message.getId(), dataCount);
  }
  const size_t dataStart = out.size();
  textappend::appendBlankHexBytes(out, message.data(), dataCount, true);
  constexpr size_t kDataField = 28;
  const size_t dataWidth = out.size() - dataStart;
  if (dataWidth < kDataField) std::memset(textappend::extend(out, kDataField - dataWidth), ' ', kDataField - dataWidth);
  fmt::format_to(fmt::appender(out), FMT_COMPILE(" checksum = {:02X}  header time = {}, full time = {:<4} SOF = "),
                 message[dataCount], headerBits, fullBits);
  lin::appendSeconds(out, exact, startMicros, startOfFrame);
  fmt::format_to(fmt::appender(out), FMT_COMPILE(" BR = 0 break = {:6d} {:6d} EOH = "), message.getBreakTime(),
                 message.getDelimiterTime());
  lin::appendSeconds(out, exact, headerMicros, endOfHeader);
  textappend::append(out, " EOB =");
  for (size_t i = 0; i < dataCount; ++i) {
    out.push_back(' ');
    lin::appendSeconds(out, exact, endMicros, endOfFrame);
  }
  textappend::append(out, " sim = 0 EOF = ");
  lin::appendSeconds(out, exact, endMicros, endOfFrame);
  fmt::format_to(fmt::appender(out), FMT_COMPILE(" RBR = 0 HBR = 0 HSO =        0 RSO =        0 CSM = {}"), modelText);
}
