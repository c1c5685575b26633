// Start-up and shut-down of the client library, run when the shared library is loaded and
// unloaded. Each step is an explicit call, so nothing depends on the order of static
// initialisers across folder libraries.

#include <exception>

#include "common/ClientLogHandler.h"
#include "common/XercesPlatformGuard.h"
#include "communication/ftp/FtpTimeouts.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "protocol/ProtocolMessageFactories.h"

namespace {

// The XML library stays initialised while we are loaded; readers and tests hold guards of their
// own on the same count. A plain pointer: a static object's destructor would run at exit on
// its own, apart from the unload routine.
XercesPlatformGuard* xmlPlatform = nullptr;

void libraryStartup() {
  try {
    xmlPlatform = new XercesPlatformGuard();
  } catch (const std::exception&) {
    // Each XML reader takes its own guard and reports the failure where it reads.
  }
  // Every record reader decodes through the registry: fill it before anything can read.
  registerAllMessageFactories();
  // The logger protocol's request and response records, whose classes live above the message layer.
  registerProtocolMessageFactories();
  // Read once; without the file every FTP transfer keeps the built-in time-outs.
  loadFtpTimeouts(ftpTimeoutsFilePath());
}

void libraryShutdown() {
  // Host listeners may live in code that is unloaded with us: drop them before the closing
  // banner is written.
  ClientLogHandler::clearLogListeners();
  ClientLogHandler::closeLogFile();
  delete xmlPlatform;
  xmlPlatform = nullptr;
}

__attribute__((constructor)) void onLoad() { libraryStartup(); }
__attribute__((destructor)) void onUnload() { libraryShutdown(); }

}  // namespace
