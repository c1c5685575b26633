#pragma once

#include <string>

// Told when a zip offline data set starts a new part or gives a part a new name.
class OfflineDataListener {
 public:
  virtual ~OfflineDataListener() = default;
  // oldPath empty: a new part was started under newPath. Otherwise the part that was at
  // oldPath is now at newPath. Called on the thread that writes the set.
  virtual void offlineDataRenamed(const std::string& oldPath, const std::string& newPath) = 0;
};
