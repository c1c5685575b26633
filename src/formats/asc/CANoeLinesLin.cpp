// ASC lines of LIN records: one line per record, a wake-up, a receive error, a header without
// response (transmit error), a frame whose checksum fits neither model, or a frame.
//
// Times inside a line (start of frame, end of header, end of each byte, end of frame) are seconds
// after the span begin like the line's own time; the record's time stamp is the end of the frame.
// Baud rates, stop-bit offsets and the simulation flag are not recorded and print as 0.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/asc/CANoeFile.h"
#include "formats/asc/CANoeLinesLin.h"
#include "conversion/text/MessageCast.h"
#include "messages/lin/LINTraceMessage.h"

// Named, not anonymous: the library builds in unity mode beside the other families' files.
namespace canoelineslin {

// Status bits of a LIN record.
constexpr uint8_t kIdleFramingError = 0x08;
constexpr uint8_t kSyncDelimiterError1 = 0x10;
constexpr uint8_t kSyncDelimiterError2 = 0x20;
constexpr uint8_t kIdTimeout = 0x40;

// A receive error's description, offending-character text and state reason.
struct ReceiveError {
  const char* description;
  std::string offendingByte;
  unsigned stateReason;
};

ReceiveError receiveErrorOf(const LINTraceMessage& message, bool parityValid) {
  const uint8_t status = message.getStatus();
  if ((status & kIdleFramingError) != 0) {
    // The character seen: the second byte, unless there is none or the first is 0.
    const uint8_t seen = message.size() < 2 || message[0] == 0 ? 0 : message[1];
    return {"framing error during bus idle phase", fmt::format("char = {:02X} ", seen), 32};
  }
  if ((status & kSyncDelimiterError1) != 0) return {"incorrect sync delimiter length", "", 1};
  if ((status & kSyncDelimiterError2) != 0) return {"incorrect sync delimiter length", "", 2};
  if ((status & kIdTimeout) != 0) return {"timeout while waiting for LIN id", "", 3};
  if (parityValid) return {"unknown error", "", 64};
  return {"illegal character while waiting for LIN id", fmt::format("char = {:02X} ", message.getLinId()), 19};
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

double CANoeFile::secondsAfterSpanBegin(uint64_t timeStamp) const {
  // Signed, as the line's time text: a record before the span begin is at a negative time.
  return static_cast<double>(static_cast<int64_t>(timeStamp - spanBegin_)) / 1e6;
}

std::string CANoeFile::formatLinLine(const MessageBase& record) {
  const auto* lin = messageAs<LINTraceMessage>(record);
  return lin == nullptr ? std::string() : formatLinRecordLine(*lin);
}

std::string CANoeFile::formatLinRecordLine(const LINTraceMessage& message) {
  const std::string time = formatTime(message.getTimeStamp());
  const std::string channel = message.getChannel() == 0 ? std::string("i") : std::to_string(message.getChannel() + 1);
  const double endOfFrame = secondsAfterSpanBegin(message.getTimeStamp());
  const double startOfFrame = endOfFrame - message.getFrameTime() / 1e6;
  const double endOfHeader = startOfFrame + message.getFullHeaderTime() / 1e6;
  const uint16_t bitTime = message.getBitTime();
  const unsigned headerBits = bitTime == 0 ? 0 : message.getFullHeaderTime() / bitTime;
  const unsigned fullBits = bitTime == 0 ? 0 : message.getFrameTime() / bitTime;
  const uint8_t model = getLinChecksumModel(message, linVersions_);
  const char* modelText = linChecksumModelText(model);

  if (message.isWakeUpEvent()) {
    return fmt::format(
        "{Time} L{Channel:<4} WakeupFrame {Dir:<4} {WakeupByte:02X} SOF={StartOfFrame:.6f} BR={Baudrate:5d} "
        "LengthCode={WakeupLengthInfo:1d}",
        fmt::arg("Time", time), fmt::arg("Channel", channel), fmt::arg("Dir", "Rx"), fmt::arg("WakeupByte", 0),
        fmt::arg("StartOfFrame", startOfFrame), fmt::arg("Baudrate", 0), fmt::arg("WakeupLengthInfo", 0));
  }

  const bool parityValid = message.hasValidProtectedId();
  if (!parityValid || (message.getStatus() & LINTraceMessage::kReceptionErrorBits) != 0) {
    const canoelineslin::ReceiveError error = canoelineslin::receiveErrorOf(message, parityValid);
    return fmt::format(
        "{Time} L{Channel:<4} RcvError: {description} {offendingByte}StateReason = {StateReason:02X} "
        "ShortError = {IsShortError} DlcTimeout = {IsDLCTimeout} HasDatabytes = 0 SOF = {startofFrame:.6f} "
        "BR = {baudrate} break = {SyncBreak:6d} {SyncDel:6d} RBR = {responseBaudrate} HBR = {headerBaudrate} "
        "HSO = {stopBitOffsetInHeader:8d} RSO = {stopBitOffsetInResponse:8d} CSM = {checksumModel}",
        fmt::arg("Time", time), fmt::arg("Channel", channel), fmt::arg("description", error.description),
        fmt::arg("offendingByte", error.offendingByte), fmt::arg("StateReason", error.stateReason),
        fmt::arg("IsShortError", 0), fmt::arg("IsDLCTimeout", message.empty() ? 0 : 1),
        fmt::arg("startofFrame", startOfFrame), fmt::arg("baudrate", 0), fmt::arg("SyncBreak", message.getBreakTime()),
        fmt::arg("SyncDel", message.getDelimiterTime()), fmt::arg("responseBaudrate", 0),
        fmt::arg("headerBaudrate", 0), fmt::arg("stopBitOffsetInHeader", 0), fmt::arg("stopBitOffsetInResponse", 0),
        fmt::arg("checksumModel", modelText));
  }

  if (message.empty()) {
    return fmt::format(
        "{Time} L{Channel:<4} {ID:<12X} TransmErr header time = {headerTime:d}, full time = {fullTime:<4d} "
        "SOF = {startofFrame:.6f} BR = {baudrate} break = {SyncBreak:6d} {SyncDel:6d} EOH = {endOfHeader:.6f} "
        "HBR = {headerBaudrate} HSO = {stopBitOffsetInHeader:8d} CSM = {checksumModel}",
        fmt::arg("Time", time), fmt::arg("Channel", channel), fmt::arg("ID", message.getId()),
        fmt::arg("headerTime", headerBits), fmt::arg("fullTime", fullBits), fmt::arg("startofFrame", startOfFrame),
        fmt::arg("baudrate", 0), fmt::arg("SyncBreak", message.getBreakTime()),
        fmt::arg("SyncDel", message.getDelimiterTime()), fmt::arg("endOfHeader", endOfHeader),
        fmt::arg("headerBaudrate", 0), fmt::arg("stopBitOffsetInHeader", 0), fmt::arg("checksumModel", modelText));
  }

  // The data bytes, and the end of each byte: the recording has no per-byte times, so every
  // byte ends with the frame.
  const size_t dataCount = message.size() - 1;
  std::string data;
  std::string endOfBytes;
  const std::string endText = fmt::format(" {:.6f}", endOfFrame);
  for (size_t i = 0; i < dataCount; ++i) {
    fmt::format_to(std::back_inserter(data), " {:02X}", message[i]);
    endOfBytes += endText;
  }
  const auto args = fmt::make_format_args(
      fmt::arg("Time", time), fmt::arg("Channel", channel), fmt::arg("ID", message.getId()), fmt::arg("Dir", "Rx"),
      fmt::arg("DLC", dataCount), fmt::arg("Data", data), fmt::arg("checksum", message[dataCount]),
      fmt::arg("headerTime", headerBits), fmt::arg("fullTime", fullBits), fmt::arg("startofFrame", startOfFrame),
      fmt::arg("baudrate", 0), fmt::arg("SyncBreak", message.getBreakTime()),
      fmt::arg("SyncDel", message.getDelimiterTime()), fmt::arg("endOfHeader", endOfHeader),
      fmt::arg("endOfBytes", endOfBytes), fmt::arg("simulated", 0), fmt::arg("endOfFrame", endOfFrame),
      fmt::arg("responseBaudrate", 0), fmt::arg("headerBaudrate", 0), fmt::arg("stopBitOffsetInHeader", 0),
      fmt::arg("stopBitOffsetInResponse", 0), fmt::arg("checksumModel", modelText));
  if (model == LINTraceMessage::kChecksumError) {
    return fmt::vformat(
        "{Time} L{Channel:<4} {ID:<6X} CSErr {Dir:<4} {DLC:1X}{Data:<28} checksum = {checksum:02X}  "
        "header time = {headerTime:d}, full time = {fullTime:<4d} SOF = {startofFrame:.6f} BR = {baudrate} "
        "break = {SyncBreak:6d} {SyncDel:6d} EOH = {endOfHeader:.6f} EOB ={endOfBytes} sim = {simulated:1d} "
        "EOF = {endOfFrame:.6f} RBR = {responseBaudrate} HBR = {headerBaudrate} HSO = {stopBitOffsetInHeader:8d} "
        "RSO = {stopBitOffsetInResponse:8d} CSM = {checksumModel}",
        args);
  }
  return fmt::vformat(
      "{Time} L{Channel:<4} {ID:<12X} {Dir:<4} {DLC:1X}{Data:<28} checksum = {checksum:02X}  "
      "header time = {headerTime:d}, full time = {fullTime:<4d} SOF = {startofFrame:.6f} BR = {baudrate} "
      "break = {SyncBreak:6d} {SyncDel:6d} EOH = {endOfHeader:.6f} EOB ={endOfBytes} sim = {simulated:1d} "
      "EOF = {endOfFrame:.6f} RBR = {responseBaudrate} HBR = {headerBaudrate} HSO = {stopBitOffsetInHeader:8d} "
      "RSO = {stopBitOffsetInResponse:8d} CSM = {checksumModel}",
      args);
}
