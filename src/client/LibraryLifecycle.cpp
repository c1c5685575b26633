// Runs the client library's start-up and shut-down when the shared library is loaded and
// unloaded. Each step is an explicit call, so nothing depends on the order of static
// initialisers across folder libraries.

#include "client/LibraryStartup.h"

namespace {

__attribute__((constructor)) void onLoad() { libraryStartup(); }
__attribute__((destructor)) void onUnload() { libraryShutdown(); }

}  // namespace
