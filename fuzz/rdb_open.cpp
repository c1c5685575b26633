// A reference-database file as a logger or an offline data set might hand it over: opened,
// read into a wrapper, copied into memory. Bad files must give clear failures only.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/rdb_fuzz_XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  {
    RdbWrapper wrapper(nullptr);
    wrapper.initialiseFromRdbFile(path, true, "", 0);
    wrapper.getLatestDataEndTime();
    ReferenceDb db(0);
    if (db.openDb(path, true, false, "") == 0) {
      RdbTraceBlockTbl blocks;
      db.getTraceBlockTblCorrupt(blocks);
      db.moveDiskDbToMem();
      db.getTraceBlockTbl(blocks, {{BUSID_CAN, 1}, {BUSID_MOST25, 2}});
    }
  }
  std::remove(path);
  std::remove((std::string(path) + "-journal").c_str());
  return 0;
}
