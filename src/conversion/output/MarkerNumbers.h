#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "rdb/IRdbTraceBlock.h"
#include "rdb/RdbEvent.h"

// The marker numbers in the names of output files that a conversion step names itself (camera
// videos, copied audio and filter blocks). The name stream holds the beginning of the name; the
// marker part and then the ending (typically the extension) are appended. A marker's number is
// its event index.
//
// enabled is the client's setting for marker numbers in file names, languageId the client's
// language (0 German, 1 English): the shortened form reads "_Marker_3_to_7" in English and
// "_Marker_3_bis_7" otherwise. The full list is used while the whole name stays below 255 bytes.

// All markers of the list, in list order.
void appendMarkerNumbers(std::ostringstream& name, const std::string& ending, const std::vector<RdbEvent>& markers,
                         bool enabled, int32_t languageId);

// Only the markers whose time stamp lies within the block's start and end time stamps, both
// inclusive.
void appendMarkerNumbersInSpan(std::ostringstream& name, const std::string& ending, const IRdbTraceBlock& block,
                               const std::vector<RdbEvent>& markers, bool enabled, int32_t languageId);
