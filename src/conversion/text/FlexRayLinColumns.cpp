// Placeholder bodies until the columns of these kinds are in.
#include "conversion/text/ColumnWriters.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

namespace textcolumns {

bool columnizeLin(const ColumnContext& /*context*/, const LINTraceMessage& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeFlexRayExt(const ColumnContext& /*context*/, const FlexRayExtTraceMessage& /*message*/, KeyValueList& /*list*/) { return true; }

}  // namespace textcolumns
