// Columns of the records a logger writes about itself: markers, system messages, configuration
// and time-zone texts, the system events without fields, shutdown and temperature, and records
// kept undecoded. File-time and lost-send records are never shown in a table.
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "conversion/text/ColumnKeys.h"
#include "conversion/text/ColumnValueTexts.h"
#include "conversion/text/ColumnWriters.h"
#include "conversion/text/EnumTexts.h"
#include "messages/buslevel/LostMessage.h"
#include "messages/buslevel/TemperatureMessage.h"
#include "messages/core/InvalidMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/ShutDownMessage.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemMessage.h"

namespace systemcolumns {

inline constexpr std::string_view kIndexKey = "Index";
inline constexpr std::string_view kMarkerTimeKey = "Marker time stamp";

// "(SD_NOW)" and the others after "SHUTDOWN "; a kind without a name adds nothing, so the text
// keeps its trailing blank.
std::string shutdownText(int32_t kind) {
  switch (kind) {
    case ShutDownMessage::SD_NOW: return "SHUTDOWN (SD_NOW)";
    case ShutDownMessage::SD_REQUEST: return "SHUTDOWN (SD_REQUEST)";
    case ShutDownMessage::SD_CANCEL: return "SHUTDOWN (SD_CANCEL)";
    default: return "SHUTDOWN ";
  }
}

}  // namespace systemcolumns

namespace textcolumns {

bool columnizeMarker(const ColumnContext& context, const MarkerMessage& message, KeyValueList& list) {
  // Number 0 is the bare record of older loggers: it has no marker of its own to show.
  if (message.getMarkerNumber() == 0) return true;
  addColumn(list, systemcolumns::kIndexKey, fmt::format("{}", message.getMarkerNumber()));
  addColumn(list, systemcolumns::kMarkerTimeKey,
            formatConverterTimeStamp(message.getMarkerTime(), context.timeZone, 6, '-'));
  return true;
}

bool columnizeSystemMessage(const ColumnContext& /*context*/, const SystemMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMsgType,
            fmt::format("{} {}", getMessageTypeName(message.getMessageId()),
                        systemMessageTypeToString(message.getSystemMessageType())));
  addColumn(list, columnkeys::kData, printableText(message.getText()));
  return true;
}

template <uint16_t ID>
bool columnizeSimpleMessage(const ColumnContext& /*context*/, const SimpleMessage<ID>& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMsgType, fmt::format("{} {}", getMessageTypeName(ID), message.name()));
  return true;
}

template bool columnizeSimpleMessage<MSGID_CONFIGURATIONDATA>(const ColumnContext&, const SimpleMessage<MSGID_CONFIGURATIONDATA>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_DATALOGGINGSTOPPED>(const ColumnContext&, const SimpleMessage<MSGID_DATALOGGINGSTOPPED>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_DATALOGGINGSTARTED>(const ColumnContext&, const SimpleMessage<MSGID_DATALOGGINGSTARTED>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_STARTUP>(const ColumnContext&, const SimpleMessage<MSGID_STARTUP>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_TRIGGERCLEAR>(const ColumnContext&, const SimpleMessage<MSGID_TRIGGERCLEAR>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_TIMEZONE>(const ColumnContext&, const SimpleMessage<MSGID_TIMEZONE>&, KeyValueList&);

bool columnizeConfigurationData(const ColumnContext& context, const StringMessageBase<MSGID_CONFIGURATIONDATA>& message,
                                KeyValueList& list) {
  columnizeSimpleMessage<MSGID_CONFIGURATIONDATA>(context, message, list);
  addColumn(list, columnkeys::kData, message.getText());
  return true;
}

bool columnizeTimeZone(const ColumnContext& context, const StringMessageBase<MSGID_TIMEZONE>& message, KeyValueList& list) {
  columnizeSimpleMessage<MSGID_TIMEZONE>(context, message, list);
  addColumn(list, columnkeys::kData, message.getText());
  return true;
}

bool columnizeShutdown(const ColumnContext& /*context*/, const ShutDownMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kNoKey, systemcolumns::shutdownText(message.getKind()));
  return true;
}

bool columnizeTemperature(const ColumnContext& /*context*/, const TemperatureMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kData, fmt::format("{} \xC2\xB0" "C", message.getTemperature()));
  return true;
}

bool columnizeFileTime(const ColumnContext& /*context*/, const FileTimeMessage& /*message*/, KeyValueList& /*list*/) {
  return false;
}

bool columnizeLost(const ColumnContext& /*context*/, const LostMessage& /*message*/, KeyValueList& /*list*/) {
  return false;
}

bool columnizeInvalid(const ColumnContext& /*context*/, const InvalidMessage& message, KeyValueList& list) {
  // A message whose byte image was never filled shows the record it writes (without sync word).
  // That is built here rather than stored in the message, which the column pass only reads.
  const std::vector<uint8_t>& image = message.getByteArray();
  if (!image.empty()) {
    addColumn(list, columnkeys::kData, bytesToHexString(image));
    return true;
  }
  std::vector<uint8_t> record;
  message.serialize(record, false, false);
  addColumn(list, columnkeys::kData, bytesToHexString(record));
  return true;
}

}  // namespace textcolumns
