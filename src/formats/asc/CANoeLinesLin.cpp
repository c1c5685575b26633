// ASC lines of LIN records: one line per record, a wake-up, a receive error, a header without
// response (transmit error), a frame whose checksum fits neither model, or a frame.
//
// Times inside a line (start of frame, end of header, end of each byte, end of frame) are seconds
// after the span begin like the line's own time; the record's time stamp is the end of the frame.
// Baud rates, stop-bit offsets and the simulation flag are not recorded and print as 0.

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/asc/CANoeFile.h"
#include "formats/asc/CANoeLinesLin.h"
#include "formats/text/MessageCast.h"
#include "messages/lin/LINTraceMessage.h"

// Named, not anonymous: the library builds in unity mode beside the other families' files.
namespace canoelineslin {

// Status bits of a LIN record.
constexpr uint8_t kWakeUpBit = 0x01;
constexpr uint8_t kIdleFramingError = 0x08;
constexpr uint8_t kSyncDelimiterError1 = 0x10;
constexpr uint8_t kSyncDelimiterError2 = 0x20;
constexpr uint8_t kIdTimeout = 0x40;
constexpr uint8_t kReceiveErrors = 0xF8;

// The protected identifier of each frame identifier: the identifier with the two parity bits
// of LIN 2.x, P0 = ID0 ^ ID1 ^ ID2 ^ ID4 in bit 6 and P1 = !(ID1 ^ ID3 ^ ID4 ^ ID5) in bit 7.
constexpr std::array<uint8_t, 64> makeProtectedIds() {
  std::array<uint8_t, 64> table{};
  for (unsigned id = 0; id < 64; ++id) {
    const auto bit = [id](unsigned n) { return (id >> n) & 1U; };
    const unsigned p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const unsigned p1 = (bit(1) ^ bit(3) ^ bit(4) ^ bit(5)) ^ 1U;
    table[id] = static_cast<uint8_t>(id | (p0 << 6) | (p1 << 7));
  }
  return table;
}
constexpr std::array<uint8_t, 64> kProtectedIds = makeProtectedIds();

// Adds with the end-around carry of the LIN checksum.
constexpr unsigned addWithCarry(unsigned sum, unsigned value) {
  sum += value;
  return sum >= 256 ? sum - 255 : sum;
}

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

bool isValidLinProtectedId(uint8_t protectedId) {
  return canoelineslin::kProtectedIds[protectedId & 0x3F] == protectedId;
}

uint8_t getLinChecksumModel(const LINTraceMessage& message, const std::vector<std::string>& linVersions) {
  const size_t n = message.size();
  if (n == 0) return kLinChecksumUnknown;
  if (n == 1) return kLinChecksumError;
  unsigned sum = message[0];
  for (size_t i = 1; i + 1 < n; ++i) sum = canoelineslin::addWithCarry(sum, message[i]);
  const unsigned checksum = message[n - 1];
  if (checksum + sum == 255) return kLinChecksumClassic;
  // LIN 1.3 knows only the classic checksum.
  const uint8_t channel = message.getChannel();
  if (channel >= linVersions.size() || linVersions[channel] != "1.3") {
    const unsigned enhanced = canoelineslin::addWithCarry(sum, message.getLinId());
    if (checksum + enhanced == 255) return kLinChecksumEnhanced;
  }
  return kLinChecksumError;
}

const char* linChecksumModelText(uint8_t model) {
  switch (model) {
    case kLinChecksumClassic: return "classic";
    case kLinChecksumEnhanced: return "enhanced";
    case kLinChecksumError: return "error";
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

  if ((message.getStatus() & canoelineslin::kWakeUpBit) != 0) {
    return fmt::format(
        "{Time} L{Channel:<4} WakeupFrame {Dir:<4} {WakeupByte:02X} SOF={StartOfFrame:.6f} BR={Baudrate:5d} "
        "LengthCode={WakeupLengthInfo:1d}",
        fmt::arg("Time", time), fmt::arg("Channel", channel), fmt::arg("Dir", "Rx"), fmt::arg("WakeupByte", 0),
        fmt::arg("StartOfFrame", startOfFrame), fmt::arg("Baudrate", 0), fmt::arg("WakeupLengthInfo", 0));
  }

  const bool parityValid = isValidLinProtectedId(message.getLinId());
  if (!parityValid || (message.getStatus() & canoelineslin::kReceiveErrors) != 0) {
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
  if (model == kLinChecksumError) {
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
