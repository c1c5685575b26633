#include "rdb/RdbTraceSummary.h"

RdbTraceSummary::RdbTraceSummary()
    : EntryId(0),
      DataBaseEntryId(0),
      StartUpDbIdLink(0),
      Valid(1),
      AllDataFileSize(0),
      AllDataSize(0) {}

void RdbTraceSummary::setStartUpDbIdLink(uint64_t startUpEventId) { StartUpDbIdLink = startUpEventId; }
