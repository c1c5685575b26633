// Columns of CAN frames and of the CCP command and data objects that a logger records on CAN.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>

#include "conversion/text/ColumnKeys.h"
#include "conversion/text/ColumnValueTexts.h"
#include "conversion/text/ColumnWriters.h"
#include "conversion/text/EnumTexts.h"
#include "conversion/text/ProtocolTexts.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace cancolumns {

// Where a CAN record carries its data, counted from the record's first byte.
constexpr const char* kCanDataOffset = "22";
// A CCP object is one classic CAN frame: more than 8 bytes cannot be one.
constexpr uint8_t kCcpObjectLength = 8;

constexpr uint8_t kCcpCommandReturnPid = 0xFF;
constexpr uint8_t kCcpEventPid = 0xFE;

// The columns that CCP command and data objects share after their packet type.
void addCcpTail(const CANTraceMessageBase& message, KeyValueList& list) {
  textcolumns::addColumn(list, columnkeys::kProtocol, "CCP");
  textcolumns::addColumn(list, columnkeys::kDaq, "-");
  textcolumns::addColumn(list, columnkeys::kOdt, "-");
  const uint8_t length = message.getDlc();
  if (length > kCcpObjectLength) {
    textcolumns::addColumn(list, columnkeys::kDlc, "Invalid DLC");
    return;
  }
  textcolumns::addColumn(list, columnkeys::kDlc, columntexts::decimalText(length));
  textcolumns::addColumn(list, columnkeys::kData,
                         columntexts::hexBytesText(message.getData(), length, false, ' ', " "));
}

}  // namespace cancolumns

namespace textcolumns {

bool columnizeCan(const ColumnContext& /*context*/, const CANExtTraceMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kChannelIndex, columntexts::decimalText(message.getChannel() + 1U));
  addColumn(list, columnkeys::kFilterId, columntexts::decimalText(message.getId()));
  // The record's length byte holds the data length in bytes (for CAN FD too, not the bus's DLC
  // code): every length column shows it, and the data column holds that many bytes.
  const uint8_t dataLength = message.getDlc();
  const std::string length = columntexts::decimalText(dataLength);
  addColumn(list, columnkeys::kPayloadLength, length);
  addColumn(list, columnkeys::kPayloadOffset, cancolumns::kCanDataOffset);

  const uint8_t errorCode = message.getErrorCode();
  const int32_t kind = message.getCanMessageType();
  if (kind == CAN_FRAME_ERROR) {
    addColumn(list, columnkeys::kFrameType,
              columntexts::joinedText({"Error Frame [error= ", canErrorTypeToString(errorCode), "]"}));
    return true;
  }
  const int32_t format = message.getFrameFormat();
  const bool extended = format == CAN_FORMAT_EXTENDED || format == CAN_FORMAT_FD_EXT;
  addColumn(list, columnkeys::kFrameType, extended ? "EXTENDED" : "STANDARD");
  const char* direction = kind == CAN_FRAME_RX     ? "Rx"
                          : kind == CAN_FRAME_TX   ? "Tx"
                          : kind == CAN_FRAME_TXRQ ? "TxRq"
                                                   : nullptr;
  if (direction == nullptr) {
    addColumn(list, columnkeys::kFrameType, fmt::format("Unknown CAN message type {}", kind));
    return true;
  }
  addColumn(list, columnkeys::kDirection, direction);
  if (errorCode != CAN_ERR_NO) {
    addColumn(list, columnkeys::kStatus,
              columntexts::joinedText({"[error= ", canErrorTypeToString(errorCode), "]"}));
  }
  addColumn(list, columnkeys::kCanId, columntexts::hexText(message.getId(), true, extended ? 8 : 3, '0'));
  addColumn(list, columnkeys::kDlc, length);
  addColumn(list, columnkeys::kCanPayloadLen, length);
  addColumn(list, columnkeys::kData, columntexts::hexBytesText(message.getData(), dataLength, true));
  return true;
}

bool columnizeCcpCro(const ColumnContext& /*context*/, const CCP_CRO_Message& message, KeyValueList& list) {
  addColumn(list, columnkeys::kChannelIndex, columntexts::decimalText(message.getEcuChannel() + 1U));
  addColumn(list, columnkeys::kDirection, "Tx");
  // The message keeps 64 data bytes, zero past the length: a command without data reads code 0.
  addColumn(list, columnkeys::kPacketType, "CRO(" + ccpCommandToString(message.getData()[0]) + ")");
  cancolumns::addCcpTail(message, list);
  return true;
}

bool columnizeCcpDto(const ColumnContext& /*context*/, const CCP_DTO_Message& message, KeyValueList& list) {
  addColumn(list, columnkeys::kChannelIndex, columntexts::decimalText(message.getEcu() + 1U));
  addColumn(list, columnkeys::kDirection, "Rx");
  const uint8_t* data = message.getData();
  const uint8_t pid = data[0];
  addColumn(list, columnkeys::kPacketType,
            pid == cancolumns::kCcpCommandReturnPid ? "CRM(" + ccpReturnCodeToString(data[1]) + ")"
            : pid == cancolumns::kCcpEventPid       ? std::string("EM")
                                                    : std::string("DAQ"));
  cancolumns::addCcpTail(message, list);
  return true;
}

}  // namespace textcolumns
