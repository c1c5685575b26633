// A reference-database file as a logger or an offline data set might hand it over: opened,
// read into a wrapper, written to, copied into memory. Bad files must give clear failures only,
// and nothing in a file may change rows when we write one.
//
// Input: the database file as it is; or "RDBJ", a 32-bit little-endian length n, n bytes of
// database file and then the bytes of a rollback journal left beside it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"

namespace {

bool writeAll(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "rdb_open: %s\n", what);
  std::abort();
}

// Writing an event must leave the trace blocks as they were.
void checkInsertChangesNothingElse(ReferenceDb& db) {
  RdbTraceBlockTbl before;
  if (db.getTraceBlockTbl(before) < 0) return;
  RdbEvent event;
  event.Type = EVENT_MARKER;
  if (db.insert(event, true) != 0) return;
  RdbTraceBlockTbl after;
  if (db.getTraceBlockTbl(after) != static_cast<int32_t>(before.size())) {
    fail("an event insert changed the trace blocks");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* database = data;
  size_t databaseSize = size;
  const uint8_t* journal = nullptr;
  size_t journalSize = 0;
  if (size >= 8 && std::memcmp(data, "RDBJ", 4) == 0) {
    const size_t n = static_cast<size_t>(data[4]) | static_cast<size_t>(data[5]) << 8 |
                     static_cast<size_t>(data[6]) << 16 | static_cast<size_t>(data[7]) << 24;
    if (n > size - 8) return 0;
    database = data + 8;
    databaseSize = n;
    journal = database + n;
    journalSize = size - 8 - n;
  }

  char pathTemplate[] = "/tmp/rdb_fuzz_XXXXXX";
  const int fd = ::mkstemp(pathTemplate);
  if (fd < 0) return 0;
  ::close(fd);
  const std::string path = pathTemplate;
  const bool written = writeAll(path, database, databaseSize) &&
                       (journal == nullptr || writeAll(path + "-journal", journal, journalSize));
  if (written) {
    RdbWrapper wrapper(nullptr);
    wrapper.initialiseFromRdbFile(path, true, "", 0);
    wrapper.getLatestDataEndTime();
    ReferenceDb db(0);
    if (db.openDb(path, true, false, "") == 0) {
      RdbTraceBlockTbl blocks;
      db.getTraceBlockTblCorrupt(blocks);
      if (!db.isCompatibleMode()) checkInsertChangesNothingElse(db);
      db.moveDiskDbToMem();
      if (!db.isCompatibleMode()) checkInsertChangesNothingElse(db);
      db.getTraceBlockTbl(blocks, {{BUSID_CAN, 1}, {BUSID_MOST25, 2}});
    }
  }
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  return 0;
}
