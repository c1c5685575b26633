// Placeholder bodies until the columns of these kinds are in.
#include "conversion/text/ColumnWriters.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"

namespace textcolumns {

bool columnizeEthernet(const ColumnContext& /*context*/, const EthernetTraceMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeMii(const ColumnContext& /*context*/, const MIITraceMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeEthernetFrame(const uint8_t* /*frame*/, size_t /*length*/, KeyValueList& /*list*/) { return true; }

}  // namespace textcolumns
