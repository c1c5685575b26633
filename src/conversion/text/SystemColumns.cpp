// Placeholder bodies until the columns of these kinds are in.
#include "conversion/text/ColumnWriters.h"
#include "messages/buslevel/LostMessage.h"
#include "messages/buslevel/TemperatureMessage.h"
#include "messages/core/InvalidMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/ShutDownMessage.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemMessage.h"

namespace textcolumns {

bool columnizeMarker(const ColumnContext& /*context*/, const MarkerMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeSystemMessage(const ColumnContext& /*context*/, const SystemMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeConfigurationData(const ColumnContext& /*context*/, const StringMessageBase<MSGID_CONFIGURATIONDATA>& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeShutdown(const ColumnContext& /*context*/, const ShutDownMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeTemperature(const ColumnContext& /*context*/, const TemperatureMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeFileTime(const ColumnContext& /*context*/, const FileTimeMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeTimeZone(const ColumnContext& /*context*/, const StringMessageBase<MSGID_TIMEZONE>& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeLost(const ColumnContext& /*context*/, const LostMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeInvalid(const ColumnContext& /*context*/, const InvalidMessage& /*message*/, KeyValueList& /*list*/) { return true; }

template <uint16_t ID>
bool columnizeSimpleMessage(const ColumnContext& /*context*/, const SimpleMessage<ID>& /*message*/, KeyValueList& /*list*/) {
  return true;
}

template bool columnizeSimpleMessage<MSGID_CONFIGURATIONDATA>(const ColumnContext&, const SimpleMessage<MSGID_CONFIGURATIONDATA>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_DATALOGGINGSTOPPED>(const ColumnContext&, const SimpleMessage<MSGID_DATALOGGINGSTOPPED>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_DATALOGGINGSTARTED>(const ColumnContext&, const SimpleMessage<MSGID_DATALOGGINGSTARTED>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_STARTUP>(const ColumnContext&, const SimpleMessage<MSGID_STARTUP>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_TRIGGERCLEAR>(const ColumnContext&, const SimpleMessage<MSGID_TRIGGERCLEAR>&, KeyValueList&);
template bool columnizeSimpleMessage<MSGID_TIMEZONE>(const ColumnContext&, const SimpleMessage<MSGID_TIMEZONE>&, KeyValueList&);

}  // namespace textcolumns
