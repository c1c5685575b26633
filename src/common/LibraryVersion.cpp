#include "common/LibraryVersion.h"

// The build hands the version in (CMake's project version); see src/common/CMakeLists.txt.
const char* libraryVersion() { return KRNX_LIBRARY_VERSION; }
