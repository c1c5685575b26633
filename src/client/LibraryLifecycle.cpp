// Runs the client library's start-up and shut-down when the shared library is loaded and
// unloaded. Each step is an explicit call, so nothing depends on the order of static
// initialisers across folder libraries.

#include "client/CrashReportSetup.h"
#include "client/LibraryStartup.h"
#include "platform/CrashGuard.h"

namespace {

__attribute__((constructor)) void onLoad() {
  libraryStartup();
  // Only the loaded library takes the process's fault signals; test programs that link the
  // folder libraries keep their own.
  CrashReportSetup::installFaultHandlersIfFree();
}
__attribute__((destructor)) void onUnload() {
  // The handlers are our code: a host that unloads us must not jump into unmapped memory later.
  platform::uninstallCrashGuard();
  libraryShutdown();
}

}  // namespace
