#pragma once

#include <cstdint>
#include <string>

// One entry of a folder listing or of an archive listing.
struct DirectoryEntry {
  // Entry name, or its path when the listing was asked for paths.
  std::string name;
  // Size in bytes (64-bit: files of 4 GiB and more keep their true size); 0 for folders.
  uint64_t size = 0;
  // Times in seconds since 1970-01-01 00:00 UTC. Where the file system keeps no creation
  // time, the last write time stands in for it.
  int64_t creationTime = 0;
  int64_t lastAccessTime = 0;
  int64_t lastWriteTime = 0;
  bool isDirectory = false;
};
