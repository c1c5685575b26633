#pragma once

#include <string>

// Removes a scratch folder with everything in it when the guard goes, on every way out of the
// scope that made it. An empty path guards nothing.
class FolderRemovalGuard {
 public:
  explicit FolderRemovalGuard(std::string folder);
  ~FolderRemovalGuard();
  FolderRemovalGuard(const FolderRemovalGuard&) = delete;
  FolderRemovalGuard& operator=(const FolderRemovalGuard&) = delete;

 private:
  std::string folder_;
};
