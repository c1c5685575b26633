// Placeholder bodies until the columns of these kinds are in.
#include "conversion/text/ColumnWriters.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"

namespace textcolumns {

bool columnizeCan(const ColumnContext& /*context*/, const CANExtTraceMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeCcpCro(const ColumnContext& /*context*/, const CCP_CRO_Message& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeCcpDto(const ColumnContext& /*context*/, const CCP_DTO_Message& /*message*/, KeyValueList& /*list*/) { return true; }

}  // namespace textcolumns
