// Placeholder bodies until the columns of these kinds are in.
#include "conversion/text/ColumnWriters.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/BusLoadMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"

namespace textcolumns {

bool columnizeAnalog(const ColumnContext& /*context*/, const AnalogTraceMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeBusLoad(const ColumnContext& /*context*/, const BusLoadMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeBusLoadExt(const ColumnContext& /*context*/, const BusLoadExtMessage& /*message*/, KeyValueList& /*list*/) { return true; }

}  // namespace textcolumns
