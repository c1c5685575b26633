#include <fmt/compile.h>

#include <array>
#include <cstdint>
#include <iterator>

#include "common/CommonFunc.h"
#include "conversion/text/LineWriters.h"
#include "conversion/text/ProtocolTexts.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"

namespace textlines {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace ccplines {

constexpr size_t kFrameBytes = CANTraceMessageBase::kMaxDataLength;
// A CCP object is one classic CAN frame, though the record's length nibble allows up to 15.
constexpr size_t kCcpObjectBytes = 8;
constexpr uint8_t kPidCommandReturn = 0xFF;
constexpr uint8_t kPidEvent = 0xFE;

// The frame's bytes with every position past the data length reading 0, so that a command too
// short for its parameters shows zeros instead of reading bytes it never carried.
class CcpBytes {
 public:
  explicit CcpBytes(const CANTraceMessageBase& message) : length_(message.getDlc()) {
    if (length_ > kFrameBytes) length_ = kFrameBytes;
    for (size_t i = 0; i < length_; ++i) bytes_[i] = message.getData()[i];
  }
  size_t length() const { return length_; }
  unsigned at(size_t position) const { return bytes_[position]; }
  unsigned u16(int32_t position, bool intel) const { return CommonFunc::readUInt16(bytes_.data(), position, intel); }
  uint32_t u32(int32_t position, bool intel) const { return CommonFunc::readUInt32(bytes_.data(), position, intel); }
  // Blank-separated lower-case pairs of the bytes from first to the end of the data.
  void appendFrom(size_t first, TextLine& out) const {
    const auto to = std::back_inserter(out);
    for (size_t i = first; i < length_; ++i) fmt::format_to(to, FMT_COMPILE("{}{:02x}"), i == first ? "" : " ", bytes_[i]);
  }

 private:
  std::array<uint8_t, kFrameBytes> bytes_{};
  size_t length_;
};

// ", Ext=0x.." only for an address extension other than 0.
void appendExtension(unsigned extension, TextLine& out) {
  if (extension != 0) fmt::format_to(std::back_inserter(out), FMT_COMPILE(", Ext=0x{:02X}"), extension);
}

void appendCommandParameters(const CcpBytes& d, bool intel, TextLine& out) {
  const auto to = std::back_inserter(out);
  switch (d.at(0)) {
    case CCP_CRO_Message::CCP_CONNECT:
      // Station addresses are little-endian in the protocol, whatever the ECU's own order.
      fmt::format_to(to, FMT_COMPILE(" [Station address=0x{:04X}]"), d.u16(2, true));
      return;
    case CCP_CRO_Message::CCP_SET_MTA:
      fmt::format_to(to, FMT_COMPILE(" [MTA={}, Address=0x{:08X}"), d.at(2), d.u32(4, intel));
      appendExtension(d.at(3), out);
      fmt::format_to(to, FMT_COMPILE("]"));
      return;
    case CCP_CRO_Message::CCP_START_STOP: {
      static constexpr const char* kModes[] = {"STOP", "START", "PREPARE"};
      fmt::format_to(to, FMT_COMPILE("[{} DAQ={:2}, Last ODT={:2}, EventChannel={:2}, Prescaler={:2}]"),
                     d.at(2) < std::size(kModes) ? kModes[d.at(2)] : "", d.at(3), d.at(4), d.at(5), d.u16(6, intel));
      return;
    }
    case CCP_CRO_Message::CCP_DISCONNECT:
      fmt::format_to(to, FMT_COMPILE("[{}, Station address=0x{:04X}]"), d.at(2) != 0 ? "End of session" : "Temporary",
                     d.u16(4, true));
      return;
    case CCP_CRO_Message::CCP_START_STOP_ALL:
      fmt::format_to(to, FMT_COMPILE("[{}"), d.at(2) != 0 ? "START ALL]" : "STOP ALL]");
      return;
    case CCP_CRO_Message::CCP_SET_S_STATUS:
      fmt::format_to(to, FMT_COMPILE("[{}"), (d.at(2) & 0x02U) != 0 ? "DAQ list(s) initialized]" : "DAQ list(s) not initialized]");
      return;
    case CCP_CRO_Message::CCP_SHORT_UP:
    case CCP_CRO_Message::CCP_WRITE_DAQ:
      fmt::format_to(to, FMT_COMPILE("[Signal: Length={:2}, Address=0x{:08X}"), d.at(2), d.u32(4, intel));
      appendExtension(d.at(3), out);
      fmt::format_to(to, FMT_COMPILE("]"));
      return;
    case CCP_CRO_Message::CCP_GET_SEED:
      fmt::format_to(to, FMT_COMPILE(" [Requested slave resource or function={}]"), d.at(2));
      return;
    case CCP_CRO_Message::CCP_GET_DAQ_SIZE:
      fmt::format_to(to, FMT_COMPILE("[DAQ={:2}, CAN-Id=0x{:08X}]"), d.at(2), d.u32(4, intel));
      return;
    case CCP_CRO_Message::CCP_SET_DAQ_PTR:
      fmt::format_to(to, FMT_COMPILE("[DAQ={:2}, ODT={:2}, ODT-Entry={:2}]"), d.at(2), d.at(3), d.at(4));
      return;
    case CCP_CRO_Message::CCP_GET_CCP_VERSION:
      fmt::format_to(to, FMT_COMPILE(" [Main Protocol version={}, Release within version={}]"), d.at(2), d.at(3));
      return;
    default:
      // Commands without a decoded layout show their parameter bytes after the code and the
      // command counter.
      if (d.length() > 2) {
        fmt::format_to(to, FMT_COMPILE(" {} ["), d.length() - 2);
        d.appendFrom(2, out);
        fmt::format_to(to, FMT_COMPILE("]"));
      }
      return;
  }
}

}  // namespace ccplines

void writeCcpCommandLine(MessageTextFormatter& formatter, const CCP_CRO_Message& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  const auto to = std::back_inserter(out);
  fmt::format_to(to, FMT_COMPILE("  CCP_CRO     | ECU[{}]"), message.getEcuChannel() + 1U);
  const ccplines::CcpBytes d(message);
  if (d.length() == 0) return;
  fmt::format_to(to, FMT_COMPILE(" CMD[{}]"), ccpCommandToString(d.at(0)));
  ccplines::appendCommandParameters(d, ecuSendsLeastSignificantFirst(formatter, message.getEcuChannel()), out);
}

void writeCcpDataLine(MessageTextFormatter& formatter, const CCP_DTO_Message& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  const auto to = std::back_inserter(out);
  fmt::format_to(to, FMT_COMPILE("  CCP_DTO     | ECU[{}], PID_TYPE["), message.getEcu() + 1U);
  const ccplines::CcpBytes d(message);
  if (d.at(0) == ccplines::kPidCommandReturn) {
    fmt::format_to(to, FMT_COMPILE("CRM({})] "), ccpReturnCodeToString(d.at(1)));
  } else if (d.at(0) == ccplines::kPidEvent) {
    fmt::format_to(to, FMT_COMPILE("EM] "));
  } else {
    fmt::format_to(to, FMT_COMPILE("DAQ] "));
  }
  fmt::format_to(to, FMT_COMPILE("{} ["), d.length());
  if (d.length() > ccplines::kCcpObjectBytes) {
    fmt::format_to(to, FMT_COMPILE("Error: Invalid DLC!"));
    return;
  }
  d.appendFrom(0, out);
  fmt::format_to(to, FMT_COMPILE("]"));
}

}  // namespace textlines
