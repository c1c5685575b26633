// Placeholder bodies until the columns of these kinds are in.
#include "conversion/text/ColumnWriters.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/most/MOST25TraceMessageBase.h"

namespace textcolumns {

bool columnizeMost150(const ColumnContext& /*context*/, const MOST150TraceMessageBase& /*message*/, KeyValueList& /*list*/) { return true; }

bool columnizeMost25(const ColumnContext& /*context*/, const MOST25TraceMessageBase& /*message*/, KeyValueList& /*list*/) { return true; }

}  // namespace textcolumns
