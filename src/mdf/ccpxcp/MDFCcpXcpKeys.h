#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ccpxcp/CANTransport.h"
#include "ccpxcp/CCPTransport.h"
#include "ccpxcp/EthernetTransport.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"

#include "ccpxcp/MeasureSignal.h"

// The keys under which the CCP/XCP writers keep their data groups, and the protocol values both
// writers read from the traffic.
//
// A DAQ key is DAQ list × 256 + ODT (0 is DAQ list 0, ODT 0). A polling key has bit 63 set, then
// the 32-bit memory address at bits 47-16, the address extension at 15-8 and the size at 7-0, so
// the two forms never meet and 0 is never a polling key (0 means "no request pending").
namespace mdfccpxcp {

constexpr uint64_t kPollingKeyBit = 0x8000000000000000ULL;
constexpr uint8_t kXcpShortUpload = 0xF4;
constexpr uint8_t kXcpGetDaqClock = 0xDC;
constexpr uint8_t kXcpDisconnect = 0xFE;
// Bytes after the PID of a positive GET_DAQ_CLOCK answer; the clock starts at the fourth.
constexpr size_t kDaqClockAnswerBytes = 7;
constexpr size_t kDaqClockOffset = 3;
// Bytes after the PID of a SHORT_UPLOAD command: elements, reserved, extension, address (4).
constexpr size_t kShortUploadBytes = 7;

inline uint64_t daqKey(uint16_t daqNo, uint8_t odtNo) { return uint64_t{daqNo} * 256 + odtNo; }

inline uint64_t pollingKey(uint32_t address, uint8_t extension, uint8_t size) {
  return kPollingKeyBit + uint64_t{address} * 65536 + uint64_t{extension} * 256 + size;
}

// The key of the group that holds the signal: its ODT for a cyclic signal, its memory otherwise.
inline uint64_t signalKey(const ccp_xcp::MeasureSignal& signal) {
  if (signal.executionMode.mode == ccp_xcp::Execution::CYCLIC) return daqKey(signal.mDaqNo, signal.mOdtNo);
  return pollingKey(signal.address.address, signal.address.addressExt, signal.getDataTypeSize());
}

// count bytes (at most 8) as one unsigned number in the byte order given.
inline uint64_t readUnsigned(const uint8_t* bytes, size_t count, bool littleEndian) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes[littleEndian ? count - 1 - i : i];
  return value;
}

// The key a poll request asks for: size, extension and the address read in the protocol's
// byte order from the bytes at address. Configured addresses are numbers, so a request matches
// its signal whatever the byte order.
inline uint64_t requestKey(uint8_t size, uint8_t extension, const uint8_t* address, bool protocolLE) {
  return pollingKey(static_cast<uint32_t>(readUnsigned(address, 4, protocolLE)), extension, size);
}

// The ECU clock of a GET_DAQ_CLOCK answer (the bytes after its PID) in the device's time-stamp
// width of 1, 2 or 4 bytes; 0 for any other width. False, clock untouched, when the answer is
// shorter than a positive one.
inline bool daqClockOf(const std::vector<uint8_t>& answer, int width, bool protocolLE, uint64_t& clock) {
  if (answer.size() < kDaqClockAnswerBytes) return false;
  clock = width == 1 || width == 2 || width == 4
              ? readUnsigned(answer.data() + kDaqClockOffset, static_cast<size_t>(width), protocolLE)
              : 0;
  return true;
}

// A private copy of the device's transport in the form the groups check against: CCP and XCP
// on CAN keep the CAN identifiers, XCP on Ethernet the addresses. Null for any other kind.
inline std::unique_ptr<TransportBase> copyTransport(const TransportBase& transport, bool isCcp) {
  if (isCcp) {
    const auto* ccp = dynamic_cast<const ccp_xcp::CCPTransport*>(&transport);
    return ccp != nullptr ? std::make_unique<ccp_xcp::CCPTransport>(*ccp) : nullptr;
  }
  if (const auto* can = dynamic_cast<const ccp_xcp::CANTransport*>(&transport))
    return std::make_unique<ccp_xcp::CANTransport>(*can);
  if (const auto* eth = dynamic_cast<const ccp_xcp::EthernetTransport*>(&transport))
    return std::make_unique<ccp_xcp::EthernetTransport>(*eth);
  return nullptr;
}

// CCP runs one command at a time, each answered by one command return message (PID 0xFF): only
// the answer to the last command, when that was a SHORT_UP, holds the polled memory. A command
// sets the pending request from a SHORT_UP (false when the frame is too short to name its
// memory) and clears it for any other command, whose answer must not be read as memory.
inline bool followCcpCommand(const CCP_CRO_Message& message, bool protocolLE, uint64_t& pollKey) {
  // A frame without a command code is no command.
  if (message.getDlc() == 0) return true;
  pollKey = 0;
  const uint8_t* b = message.getData();
  if (b[0] != CCP_CRO_Message::CCP_SHORT_UP) return true;
  if (message.getDlc() < 8) return false;
  pollKey = requestKey(b[2], b[3], b + 4, protocolLE);
  return true;
}

// Whether a command return or event message carries the memory of the pending SHORT_UP: a
// command return with return code 0. An event message (PID 0xFE) answers no command; a return
// code other than 0 ends the request without a value.
inline bool isCcpPollAnswer(const CCP_DTO_Message& message, uint64_t& pollKey) {
  if (message.getDlc() == 0 || message.getData()[0] != 0xFF) return false;
  if (message.getReturnCode() != 0) pollKey = 0;
  return pollKey != 0;
}

// What a writer keeps of the XCP commands its data depend on: the last command, the memory of
// the pending SHORT_UPLOAD, and the GET_DAQ_CLOCK sample (host time in µs, ECU clock).
struct XcpCommandState {
  int32_t& lastCommand;
  uint64_t& pollKey;
  uint64_t& clockTime;
  uint64_t& clock;
};

// A command packet: notes the command, the time of a GET_DAQ_CLOCK (clock back to 0) and the
// memory a SHORT_UPLOAD asks for. False when a SHORT_UPLOAD is too short to name it (the
// pending request stays).
inline bool followXcpCommand(const XCP_Message& message, bool protocolLE, const XcpCommandState& state) {
  const std::vector<uint8_t>& data = message.getPacket().getDataField().getData();
  state.lastCommand = message.getCommand();
  if (state.lastCommand == kXcpGetDaqClock) {
    state.clockTime = message.getTimeStamp();
    state.clock = 0;
  } else if (state.lastCommand == kXcpShortUpload) {
    if (data.size() < kShortUploadBytes) return false;
    state.pollKey = requestKey(data[0], data[2], data.data() + 3, protocolLE);
  }
  return true;
}

enum class XcpResponse { Other, DaqClock, PollAnswer, Disconnect };

// A response packet: what it answers. A GET_DAQ_CLOCK answer sets the sample to the midpoint
// of request and answer and the ECU clock read in the time-stamp width; the command is done.
inline XcpResponse followXcpResponse(const XCP_Message& message, int timestampWidth, bool protocolLE,
                                     const XcpCommandState& state) {
  XcpResponse answered = XcpResponse::Other;
  if (state.lastCommand == kXcpGetDaqClock) {
    const double t = static_cast<double>(message.getTimeStamp());
    const double sent = static_cast<double>(state.clockTime);
    state.clockTime = static_cast<uint64_t>(sent + (t - sent) / 2);
    daqClockOf(message.getPacket().getDataField().getData(), timestampWidth, protocolLE, state.clock);
    answered = XcpResponse::DaqClock;
  } else if (state.lastCommand == kXcpDisconnect) {
    answered = XcpResponse::Disconnect;
  } else if (state.lastCommand == kXcpShortUpload && state.pollKey != 0) {
    answered = XcpResponse::PollAnswer;
  }
  state.lastCommand = 0;
  return answered;
}

}  // namespace mdfccpxcp
