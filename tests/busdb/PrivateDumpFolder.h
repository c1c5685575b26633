#pragma once

// The result listings written while one of these lives go to a folder of its own: the test
// programs run side by side, and in the library's one temporary folder they would replace each
// other's listing between a load and the check of what it wrote.

#include <string>

#include "client/base/LibraryTempFolder.h"
#include "support/TempDir.h"

namespace autosartest {

class PrivateDumpFolder {
 public:
  PrivateDumpFolder() : previous_(LibraryTempFolder::get()) { LibraryTempFolder::set(dir_.str()); }
  ~PrivateDumpFolder() { LibraryTempFolder::set(previous_); }
  PrivateDumpFolder(const PrivateDumpFolder&) = delete;
  PrivateDumpFolder& operator=(const PrivateDumpFolder&) = delete;

 private:
  testsupport::TempDir dir_;
  std::string previous_;
};

}  // namespace autosartest
