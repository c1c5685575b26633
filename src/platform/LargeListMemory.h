#pragma once

#include <cstddef>

namespace platform {

// Asks the system to back a large, long-lived list that is about to be filled with huge pages:
// filling tens of megabytes page by page costs more than reading the rows into them. Only the
// whole huge pages inside [data, data + bytes) are advised, never memory beside the list; a
// list below one huge page gets nothing. Where the system has no huge pages for the process
// the advice fails and nothing changes.
void adviseLargeList(const void* data, size_t bytes);

}  // namespace platform
