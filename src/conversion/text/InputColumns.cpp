// Columns of XCP packets, serial data, GPS sentences, digital ports, ECL events, ECU log entries,
// PDUs and PHY register states.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "conversion/text/ColumnKeys.h"
#include "conversion/text/ColumnValueTexts.h"
#include "conversion/text/ColumnWriters.h"
#include "conversion/text/EnumTexts.h"
#include "conversion/text/ProtocolTexts.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"

namespace textcolumns {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace inputcolumns {

// Keys that only these kinds use.
constexpr std::string_view kMask = "Mask";
constexpr std::string_view kParameter = "Parameter";
constexpr std::string_view kTxTime = "TxTime";
constexpr std::string_view kAliveResult = "AliveResult";
constexpr std::string_view kMostSignalResult = "MOSTSignalResult";
constexpr std::string_view kPduId = "PduId";
constexpr std::string_view kPhyType = "PHY-Type";
constexpr std::string_view kRegisterValues = "Register values";

// PDU payloads start behind the record header and the PDU header of their kind.
constexpr uint32_t kRecordHeaderBytes = 14;

std::string xcpDirectionText(uint32_t direction) {
  switch (direction) {
    case 0: return "UNKNOWN ";
    case 1: return "Rx";
    case 2: return "Tx";
    default: return {};
  }
}

std::string xcpProtocolText(int32_t transport) {
  switch (static_cast<xcp::transportType_t>(transport)) {
    case xcp::transportType_t::ETHERNET: return "XCP on ETH";
    case xcp::transportType_t::CAN: return "XCP on CAN";
    case xcp::transportType_t::FLEXRAY: return "XCP on FLEXRAY";
    case xcp::transportType_t::CAN_FD: return "XCP on CAN FD";
    default: return "XCP on UNKNOWN ";
  }
}

// A GPS sentence without its line end: at most two CR or LF bytes go, so a CR LF goes whole.
std::string sentenceText(std::string sentence) {
  for (int i = 0; i < 2 && !sentence.empty() && (sentence.back() == '\r' || sentence.back() == '\n'); ++i) {
    sentence.pop_back();
  }
  return sentence;
}

// The columns of both PHY status kinds: the bus and channel, the PHY type and the register
// values, each as `format` writes it, separated by ", ".
template <class M, class Values, class Format>
void addPhyColumns(const M& message, const Values& values, KeyValueList& list, Format format) {
  addColumn(list, columnkeys::kChannelIndex,
            fmt::format("{} #{}", busTypeToString(message.getBusType()), message.getChannel() + 1U));
  addColumn(list, kPhyType, phyTypeToString(message.getPhyType()));
  std::string text;
  const auto to = std::back_inserter(text);
  for (const auto& value : values) {
    if (!text.empty()) text += ", ";
    format(to, value);
  }
  addColumn(list, kRegisterValues, std::move(text));
}

}  // namespace inputcolumns

bool columnizeXcp(const ColumnContext& /*context*/, const XCP_Message& message, KeyValueList& list) {
  namespace local = inputcolumns;
  addColumn(list, columnkeys::kDirection, local::xcpDirectionText(message.getDirection()));
  addColumn(list, columnkeys::kChannelIndex, columntexts::decimalText(message.getEcuIndex() + 1U));
  // The packet type follows from direction and PID; it is worked out once here.
  const auto packetType = message.setPacketType();
  std::string typeText = xcpPacketTypeToString(static_cast<uint32_t>(packetType));
  if (packetType == xcp::packetType_t::CTO_CMD) {
    typeText += '(';
    typeText += xcpCommandToString(message.getPacket().getIdentificationField().pid);
    typeText += ')';
  }
  addColumn(list, columnkeys::kPacketType, std::move(typeText));
  addColumn(list, columnkeys::kProtocol, local::xcpProtocolText(message.getTransportType()));
  const auto& id = message.getPacket().getIdentificationField();
  if (packetType == xcp::packetType_t::DTO_DAQ) {
    addColumn(list, columnkeys::kDaq, fmt::format("{:5}", id.getDaq()));
    // With absolute ODT numbers the PID counts from the DAQ list's first PID; a first PID above
    // the PID wraps in 16 bits rather than going negative.
    const auto odt = id.getType() == 0 ? static_cast<uint16_t>(id.pid - id.secondByte) : uint16_t{id.pid};
    addColumn(list, columnkeys::kOdt, fmt::format("{:3}", odt));
  } else {
    addColumn(list, columnkeys::kDaq, "-");
    addColumn(list, columnkeys::kOdt, "-");
  }
  addColumn(list, columnkeys::kData, hexDumpWithPrefix(message.getPacket().getDataField().getData(), ""));
  return true;
}

bool columnizeSerial(const ColumnContext& /*context*/, const SerialDataTraceMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kChannelIndex, columntexts::decimalText(message.getChannel() + 1U));
  if (message.getErrorFlags() != 0) addColumn(list, columnkeys::kStatus, serialErrorFlagsToString(message.getErrorFlags()));
  addColumn(list, columnkeys::kProtocol, serialTypeToString(message.getProtocol()));
  if (message.getProtocol() == SERIAL_PROTO_DLT) addColumn(list, columnkeys::kEcuId, message.getEcuId());
  addColumn(list, columnkeys::kData, escapedQuotedString(message.getData()));
  return true;
}

bool columnizeGps(const ColumnContext& /*context*/, const GPSTraceMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kData, inputcolumns::sentenceText(message.getFirstSentence()));
  return true;
}

bool columnizeGpio(const ColumnContext& /*context*/, const GpioTraceMessage& message, KeyValueList& list) {
  // One group of three columns per port: the keys repeat.
  for (const GpioPortEntry& port : message.getPorts()) {
    addColumn(list, columnkeys::kChannelIndex, fmt::format("{}", port.port + 1U));
    addColumn(list, inputcolumns::kMask, fmt::format("0x{:04x}", port.mask));
    addColumn(list, columnkeys::kData, fmt::format("{:06x}", port.data));
  }
  return true;
}

bool columnizeEcl(const ColumnContext& /*context*/, const ECLMessage& message, KeyValueList& list) {
  namespace local = inputcolumns;
  const int32_t type = message.getEclMsgType();
  const uint16_t parameter = message.getEclValue();
  addColumn(list, columnkeys::kMsgType,
            fmt::format("{} {}", getMessageTypeName(message.getMessageId()), eclTypeToString(type)));
  if (type <= ECL_RESULT) {
    addColumn(list, local::kParameter, fmt::format("{}", parameter));
    return true;
  }
  if (type == ECL_STP) {
    addColumn(list, local::kParameter, fmt::format("{:02x}", parameter));
  } else if (type == ECL_STR) {
    // The node number in bits 2 to 6, then the alive and the MOST signal flag.
    addColumn(list, local::kParameter, fmt::format("{:02x}", (parameter >> 2) & 0x1FU));
    addColumn(list, local::kAliveResult, (parameter & 0x2U) != 0 ? "1" : "0");
    addColumn(list, local::kMostSignalResult, (parameter & 0x1U) != 0 ? "1" : "0");
  }
  // numberToString reads the word as signed, as the ECL line shows it.
  addColumn(list, local::kTxTime, numberToString(message.getEclExtValue(), false));
  return true;
}

bool columnizeEcuLog(const ColumnContext& /*context*/, const EcuLogMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMsgType,
            fmt::format("{} {}", getMessageTypeName(message.getMessageId()), ecuLogTypeToString(message.getLogType())));
  addColumn(list, columnkeys::kProtocol, ecuLogProtocolToString(message.getProtocol()));
  addColumn(list, columnkeys::kChannelIndex, columntexts::decimalText(message.getChannel() + 1U));
  addColumn(list, columnkeys::kData, printableText(message.getText()));
  return true;
}

bool columnizePduData(const ColumnContext& /*context*/, const PduDataMessage& message, KeyValueList& list) {
  namespace local = inputcolumns;
  // The identifier is a 32-bit field of the PDU header.
  addColumn(list, local::kPduId, uint64ToString(static_cast<uint32_t>(message.getIdentifier()), false));
  addColumn(list, columnkeys::kPayloadOffset,
            fmt::format("{}", local::kRecordHeaderBytes + pduHeaderSize(message.getHeaderKind())));
  addColumn(list, columnkeys::kPayloadLength, fmt::format("{}", message.getDataLength()));
  return true;
}

bool columnizePhyStatus(const ColumnContext& /*context*/, const PhyStatusMessage& message, KeyValueList& list) {
  inputcolumns::addPhyColumns(message, message.getRegisters(), list, [](auto to, const auto& pair) {
    fmt::format_to(to, "{}=0x{:04X}", pair.reg, pair.value);
  });
  return true;
}

bool columnizePhyStatusExt(const ColumnContext& /*context*/, const PhyStatusExtMessage& message, KeyValueList& list) {
  inputcolumns::addPhyColumns(message, message.getEntries(), list, [](auto to, const auto& entry) {
    fmt::format_to(to, "[dev={}, reg={}, val=0x{:04X}]", entry.device, entry.reg, entry.value);
  });
  return true;
}

}  // namespace textcolumns
