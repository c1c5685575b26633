#pragma once

#include <mutex>

#include "client/LibraryStartup.h"

namespace clienttest {

// The library's start-up, run once per test program as the loaded library runs it once.
inline void startLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { libraryStartup(); });
}

}  // namespace clienttest
