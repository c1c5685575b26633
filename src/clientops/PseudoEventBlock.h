#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/base/DataSpan.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"

class RdbWrapper;

// The logger events of a download's spans as one extra trace block, so that a sorted download
// merges them in time order among the recorded messages. The loggers keep events in their
// reference database, not in the blocks; this writes them into a small trace file in the
// client's working folder and describes that file as a block of the module "pseudoEventBlock".
//
// Per event two things may be written: its NG event record, and the record that stands for it
// in recorded data (a start-up record, a shutdown record, a marker record; other types have
// none). A span that does not run from a start-up to a shutdown borrows those two from the
// recording session around its blocks, as event records only, so that the merged data does
// not gain start-ups or shutdowns that the span did not record.
//
// The file stays after the call (the sorted pass reads it). Caller's thread only.
class PseudoEventBlock {
 public:
  static constexpr const char* kModuleName = "pseudoEventBlock";
  static constexpr const char* kFilePrefix = "eventsBlock";
  static constexpr const char* kCfgBackupFile = "Pseudo";

  // Per event id: (write the NG event record, write the matching record). An event without an
  // entry is written in neither way.
  using Flags = std::map<uint64_t, std::pair<bool, bool>>;

  // The events of the spans with their flags, in id order (see the class comment). The
  // selected blocks decide which markers count: a marker outside every selected block (ids
  // from the marker's on, times covering it) gives nothing.
  static RdbEventTbl chooseEvents(RdbWrapper& rdb, const std::vector<DataSpan>& spans, const RdbTraceBlockTbl& selected,
                                  Flags& flags);

  // Writes the events into a new file "eventsBlock...qdt" in workFolder and returns the one
  // block that names it. Its sizes are the file's length after the last event (0 without
  // events). Empty table when the file cannot be written.
  static RdbTraceBlockTbl write(const RdbEventTbl& events, const Flags& flags, const std::string& workFolder);

  // chooseEvents, then write.
  static RdbTraceBlockTbl build(RdbWrapper& rdb, const std::vector<DataSpan>& spans, const RdbTraceBlockTbl& selected,
                                const std::string& workFolder);
};
