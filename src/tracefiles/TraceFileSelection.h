#pragma once

#include <cstdint>
#include <vector>

#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"

// The trace blocks and events that the client's data selection picked for one conversion or
// download. A value: copies own their lists and are independent of their source, and every
// copy, assignments included, carries the sizes of the lists it copies.
struct TraceFileSelection {
  // The selected blocks that hold bus data (neither camera, audio nor complex-filter data).
  std::vector<RdbTraceBlockTbl> blockTables;
  // Blocks with camera data, one table per span of the conversion set, in span order.
  std::vector<RdbTraceBlockTbl> cameraBlockTables;
  // Blocks with audio or complex-filter data, one table per span, in span order.
  std::vector<RdbTraceBlockTbl> audioAndFilterBlockTables;
  RdbEventTbl events;
  // A selected camera block lies in a ".zip" file.
  bool fromZip = false;
  // Bytes of the bus-data blocks (their DataSize); 0 when nothing is selected.
  uint64_t selectedSize = 0;
  // selectedSize plus the file sizes (DataFileSize) of the camera, audio and filter blocks.
  uint64_t totalSize = 0;
};
