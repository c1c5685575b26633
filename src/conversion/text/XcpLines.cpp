#include <fmt/compile.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "common/CommonFunc.h"
#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "conversion/text/ProtocolTexts.h"
#include "messages/ccpxcp/XCP_Message.h"

namespace textlines {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace xcplines {

using Bytes = std::vector<uint8_t>;
using xcp::cmdCode_t;
using xcp::packetType_t;

constexpr uint8_t kCommModeByteOrderBit = 0x01;
constexpr int32_t kEventResumeMode = 0x00;
constexpr int32_t kServiceText = 0x01;

// Blank-separated lower-case pairs, or "Empty" for no bytes.
void appendHexDump(const uint8_t* first, const uint8_t* end, TextLine& out) {
  const auto to = std::back_inserter(out);
  if (first == end) {
    fmt::format_to(to, FMT_COMPILE("Empty"));
    return;
  }
  fmt::format_to(to, FMT_COMPILE("{:02x}"), *first);
  for (const uint8_t* p = first + 1; p != end; ++p) fmt::format_to(to, FMT_COMPILE(" {:02x}"), *p);
}

void appendHexDump(const Bytes& bytes, TextLine& out) { appendHexDump(bytes.data(), bytes.data() + bytes.size(), out); }

// The data field of a command (the bytes after its PID) and the ECU's byte order for its
// multi-byte parameters.
struct Parameters {
  const Bytes& data;
  bool intel;

  unsigned at(size_t position) const { return data[position]; }
  unsigned u16(int32_t position) const { return CommonFunc::readUInt16(data.data(), position, intel); }
  uint32_t u32(int32_t position) const { return CommonFunc::readUInt32(data.data(), position, intel); }
  // DAQ list numbers follow the mode or reserved byte.
  unsigned daq() const { return u16(1); }
};

void appendExtension(unsigned extension, TextLine& out) {
  if (extension != 0) fmt::format_to(std::back_inserter(out), FMT_COMPILE(", Ext=0x{:02X}"), extension);
}

void allocOdtEntry(const Parameters& p, TextLine& out) {
  fmt::format_to(std::back_inserter(out), FMT_COMPILE(" [DAQ={:5}, ODT={:3}, ODT-Entry-Count={:3}]"), p.daq(), p.at(3), p.at(4));
}

void allocOdt(const Parameters& p, TextLine& out) {
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[DAQ={:5}, ODT-Count={:3}]"), p.daq(), p.at(3));
}

void allocDaq(const Parameters& p, TextLine& out) {
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[DAQ-Count={:5}]"), p.u16(1));
}

void daqListOnly(const Parameters& p, TextLine& out) { fmt::format_to(std::back_inserter(out), FMT_COMPILE("[DAQ={:5}]"), p.daq()); }

void startStopSynch(const Parameters& p, TextLine& out) {
  static constexpr const char* kModes[] = {"STOP all]", "START selected]", "STOP selected]"};
  // An unknown mode leaves the bracket open, as the lines always have.
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[{}"), p.at(0) < std::size(kModes) ? kModes[p.at(0)] : "");
}

void startStopDaqList(const Parameters& p, TextLine& out) {
  static constexpr const char* kModes[] = {"STOP", "START", "SELECT"};
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[{} DAQ={:5}]"), p.at(0) < std::size(kModes) ? kModes[p.at(0)] : "",
                 p.daq());
}

void setDaqListMode(const Parameters& p, TextLine& out) {
  const unsigned mode = p.at(0);
  fmt::format_to(std::back_inserter(out),
                 FMT_COMPILE("[Mode={}{}{}{}, DAQ={:5}, EventChannel={:5}, Prescaler={:2}, Priority={:2}]"),
                 (mode & 0x01U) != 0 ? "enable alternating display mode/" : "disable alternating display mode/",
                 (mode & 0x02U) != 0 ? "STIM(Master -> Slave)/" : "DAQ(Slave -> Master)/",
                 (mode & 0x10U) != 0 ? "enable timestamp/" : "disable timestamp/",
                 (mode & 0x20U) != 0 ? "DTO without Identification Field " : "DTO with Identification Field ",
                 p.daq(), p.u16(3), p.at(5), p.at(6));
}

void writeDaq(const Parameters& p, TextLine& out) {
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[Signal: Length={:2}, Address=0x{:08X}"), p.at(1), p.u32(3));
  appendExtension(p.at(2), out);
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("]"));
}

void setDaqPtr(const Parameters& p, TextLine& out) {
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[DAQ={:5}, ODT={:2}, ODT-Entry={:2}]"), p.daq(), p.at(3), p.at(4));
}

void shortUpload(const Parameters& p, TextLine& out) {
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[Signal: Length={:2}, Address=0x{:08X}"), p.at(0), p.u32(3));
  appendExtension(p.at(2), out);
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("]"));
}

void upload(const Parameters& p, TextLine& out) { fmt::format_to(std::back_inserter(out), FMT_COMPILE("[Length={:2}]"), p.at(0)); }

void setMta(const Parameters& p, TextLine& out) {
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[Address=0x{:08X}"), p.u32(3));
  appendExtension(p.at(2), out);
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("]"));
}

void connect(const Parameters& p, TextLine& out) {
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("{}"), p.at(0) != 0 ? "[User defined]" : "[Normal mode]");
}

// The commands whose parameters the line names, with the data bytes each one reads.
struct CommandText {
  cmdCode_t code;
  size_t dataBytes;
  void (*write)(const Parameters& parameters, TextLine& out);
};

constexpr CommandText kCommandTexts[] = {
    {cmdCode_t::ALLOC_ODT_ENTRY, 5, &allocOdtEntry},
    {cmdCode_t::ALLOC_ODT, 4, &allocOdt},
    {cmdCode_t::ALLOC_DAQ, 3, &allocDaq},
    {cmdCode_t::GET_DAQ_EVENT_INFO, 3, &daqListOnly},
    {cmdCode_t::GET_DAQ_LIST_INFO, 3, &daqListOnly},
    {cmdCode_t::START_STOP_SYNCH, 1, &startStopSynch},
    {cmdCode_t::START_STOP_DAQ_LIST, 3, &startStopDaqList},
    {cmdCode_t::SET_DAQ_LIST_MODE, 7, &setDaqListMode},
    {cmdCode_t::WRITE_DAQ, 7, &writeDaq},
    {cmdCode_t::SET_DAQ_PTR, 5, &setDaqPtr},
    {cmdCode_t::CLEAR_DAQ_LIST, 3, &daqListOnly},
    {cmdCode_t::SHORT_UPLOAD, 7, &shortUpload},
    {cmdCode_t::UPLOAD, 1, &upload},
    {cmdCode_t::SET_MTA, 7, &setMta},
    {cmdCode_t::CONNECT, 1, &connect},
};

void appendCommand(MessageTextFormatter& formatter, const XCP_Message& message, TextLine& out) {
  const uint8_t code = message.getCommand();
  const uint8_t ecu = message.getEcuIndex();
  const Bytes& data = message.getPacket().getDataField().getData();
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[{}]"), xcpCommandToString(code));
  // Only a response that directly follows CONNECT carries the ECU's communication mode.
  formatter.xcpConnectPending()[ecu] = code == static_cast<uint8_t>(cmdCode_t::CONNECT) ? 1 : 0;

  const auto* text = std::find_if(std::begin(kCommandTexts), std::end(kCommandTexts),
                                  [code](const CommandText& entry) { return static_cast<uint8_t>(entry.code) == code; });
  // A command without a named layout, or too short for its layout, shows the bytes it has.
  if (text == std::end(kCommandTexts) || data.size() < text->dataBytes) {
    if (data.empty()) return;
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("["));
    appendHexDump(data, out);
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("]"));
    return;
  }
  text->write(Parameters{data, ecuSendsLeastSignificantFirst(formatter, ecu)}, out);
}

void appendPositiveResponse(MessageTextFormatter& formatter, const XCP_Message& message, TextLine& out) {
  const Bytes& data = message.getPacket().getDataField().getData();
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[OK]"));
  if (!data.empty()) {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE(" ["));
    appendHexDump(data, out);
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("]"));
  }
  // The answer to CONNECT: bit 0 of its communication mode is clear for an ECU that sends the
  // least significant byte first. The pending flag stays until the ECU's next command.
  const auto& pending = formatter.xcpConnectPending();
  const auto it = pending.find(message.getEcuIndex());
  if (data.size() > 1 && it != pending.end() && it->second == 1) {
    formatter.xcpIntelByteOrder()[message.getEcuIndex()] = (data[1] & kCommModeByteOrderBit) == 0 ? 1 : 0;
  }
}

void appendError(const XCP_Message& message, TextLine& out) {
  const int32_t code = message.getErrorCode();
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[{}] [{}] [{}]"), xcpErrorToString(code), xcpErrorSeverity(code),
                 xcpErrorDescription(code));
}

void appendEvent(MessageTextFormatter& formatter, const XCP_Message& message, TextLine& out) {
  const int32_t code = message.getEventCode();
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[{}]"), xcpEventToString(static_cast<uint32_t>(code)));
  const Bytes& data = message.getPacket().getDataField().getData();
  // A resume event too short for its session configuration ID shows only its name.
  if (code == kEventResumeMode && data.size() >= 3) {
    const Parameters p{data, ecuSendsLeastSignificantFirst(formatter, message.getEcuIndex())};
    fmt::format_to(std::back_inserter(out), FMT_COMPILE(" [Session Configuration Id={}]"), p.u16(1));
  }
}

void appendServiceRequest(const XCP_Message& message, TextLine& out) {
  const int32_t code = message.getServiceRequestCode();
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[{}]"), xcpServiceRequestToString(static_cast<uint32_t>(code)));
  if (code == kServiceText) {
    const Bytes& data = message.getPacket().getDataField().getData();
    fmt::format_to(std::back_inserter(out), FMT_COMPILE(" [{}]"), printableText(data.data() + 1, data.data() + data.size()));
  }
}

void appendDaq(const XCP_Message& message, TextLine& out) {
  const auto& packet = message.getPacket();
  const auto& id = packet.getIdentificationField();
  // With absolute ODT numbers the PID counts on from the DAQ list's first PID.
  const int odt = id.getType() == 0 ? int{id.pid} - int{id.secondByte} : int{id.pid};
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("[DAQ={:5}, ODT={:3}]"), id.getDaq(), odt);
  if (packet.getTimestampField().getSize() != 0) {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE(" [TIME="));
    appendHexDump(packet.getTimestampField().getData(), out);
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("]"));
  }
  const Bytes& data = packet.getDataField().getData();
  if (!data.empty()) {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE(" ["));
    appendHexDump(data, out);
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("]"));
  }
}

// Packets the line does not decode (stimulation, unknown direction) show their parts as
// recorded, each group in its own balanced brackets.
void appendGeneric(const XCP_Message& message, TextLine& out) {
  const auto to = std::back_inserter(out);
  const auto group = [&out, to](const char* name, const Bytes& bytes) {
    fmt::format_to(to, FMT_COMPILE("; {}["), name);
    appendHexDump(bytes, out);
    fmt::format_to(to, FMT_COMPILE("]"));
  };
  if (message.getHeader().isEnabled()) group("HEADER", message.getHeader().getBytes());

  const auto& packet = message.getPacket();
  const auto& id = packet.getIdentificationField();
  fmt::format_to(to, FMT_COMPILE("; PACKET[PID=0x{:02X}"), id.pid);
  if (id.getType() == 0) {
    fmt::format_to(to, FMT_COMPILE(", FIRST_PID=0x{:02X}, DAQ={}"), id.secondByte, id.getDaq());
  } else if (id.getType() <= 3) {
    fmt::format_to(to, FMT_COMPILE(", DAQ={}"), id.getDaq());
  }
  fmt::format_to(to, FMT_COMPILE("]"));

  if (packet.getTimestampField().getSize() != 0) group("Time", packet.getTimestampField().getData());
  if (!packet.getDataField().getData().empty()) group("Data Field", packet.getDataField().getData());
  if (message.getTail().isEnabled()) group("TAIL", message.getTail().getBytes());
}

const char* transportWord(int32_t transportType) {
  switch (transportType) {
    case 1: return "ETH ";
    case 2: return "CAN ";
    case 3: return "FLEXRAY ";
    case 4: return "CAN FD ";
    default: return "UNKNOWN ";
  }
}

const char* directionWord(uint32_t direction) {
  switch (direction) {
    case 1: return "Rx ";
    case 2: return "Tx ";
    default: return "UNKNOWN ";
  }
}

}  // namespace xcplines

bool ecuSendsLeastSignificantFirst(MessageTextFormatter& formatter, uint8_t ecu) {
  const auto& orders = formatter.xcpIntelByteOrder();
  const auto it = orders.find(ecu);
  return it != orders.end() && it->second == 1;
}

void writeXcpLine(MessageTextFormatter& formatter, const XCP_Message& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  // Worked out once: the message logs a line each time it classifies a stimulation packet or a
  // packet of unknown direction.
  const xcplines::packetType_t type = message.setPacketType();
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  XCP on {}{}| ECU[{}], [{}]"),
                 xcplines::transportWord(message.getTransportType()), xcplines::directionWord(message.getDirection()),
                 message.getEcuIndex() + 1U, xcpPacketTypeToString(static_cast<uint32_t>(type)));
  switch (type) {
    case xcplines::packetType_t::CTO_CMD: xcplines::appendCommand(formatter, message, out); return;
    case xcplines::packetType_t::CTO_RES: xcplines::appendPositiveResponse(formatter, message, out); return;
    case xcplines::packetType_t::CTO_ERR: xcplines::appendError(message, out); return;
    case xcplines::packetType_t::CTO_EV: xcplines::appendEvent(formatter, message, out); return;
    case xcplines::packetType_t::CTO_SERV: xcplines::appendServiceRequest(message, out); return;
    case xcplines::packetType_t::DTO_DAQ: xcplines::appendDaq(message, out); return;
    default: xcplines::appendGeneric(message, out); return;
  }
}

}  // namespace textlines
