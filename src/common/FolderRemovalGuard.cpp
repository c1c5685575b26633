#include "common/FolderRemovalGuard.h"

#include <utility>

#include "common/CommonFunc.h"

FolderRemovalGuard::FolderRemovalGuard(std::string folder) : folder_(std::move(folder)) {}

FolderRemovalGuard::~FolderRemovalGuard() {
  if (!folder_.empty()) CommonFunc::removeDirectoryRecursive(folder_);
}
