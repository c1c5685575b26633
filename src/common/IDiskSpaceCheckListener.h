#pragma once

#include <cstdint>

// What the free-disk-space check asks of the client's listener. The client's listener
// container implements it next to its full listener interface, whose operations of the same
// names and arguments it serves as well; the foundation sees only these two.
class IDiskSpaceCheckListener {
 public:
  // Too little room on the volume of `path`: non-zero goes on anyway, 0 stops.
  virtual int onLowDiskSpace(uint64_t freeBytes, uint64_t requiredBytes, const char* path, const char* text) = 0;
  virtual void onStatusText(const char* text) = 0;

 protected:
  ~IDiskSpaceCheckListener() = default;
};
