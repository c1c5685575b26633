#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Static helpers for files, folders, archives, free disk space, known folders and texts.
// Paths are UTF-8 texts and go to the file system as they are; "/" is appended as separator,
// and both "/" and "\" are accepted where a path is taken apart.
class CommonFunc {
 public:
  CommonFunc() = delete;

  // ---- files and folders


  // ---- archives


  // ---- texts, numbers and system
};
