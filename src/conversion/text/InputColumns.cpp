// Placeholder bodies until the columns of these kinds are in.
#include "conversion/text/ColumnWriters.h"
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

bool columnizeXcp(const ColumnContext& /*context*/, const XCP_Message& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeSerial(const ColumnContext& /*context*/, const SerialDataTraceMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeGps(const ColumnContext& /*context*/, const GPSTraceMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeGpio(const ColumnContext& /*context*/, const GpioTraceMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeEcl(const ColumnContext& /*context*/, const ECLMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeEcuLog(const ColumnContext& /*context*/, const EcuLogMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizePduData(const ColumnContext& /*context*/, const PduDataMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizePhyStatus(const ColumnContext& /*context*/, const PhyStatusMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizePhyStatusExt(const ColumnContext& /*context*/, const PhyStatusExtMessage& /*message*/, KeyValueList& /*list*/) { return true; }

}  // namespace textcolumns
