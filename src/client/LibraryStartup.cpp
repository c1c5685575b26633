// Start-up and shut-down of the client library: what the loaded library shares with every
// client. Each subsystem adds its registrations here, in the place of its layer.

#include "client/LibraryStartup.h"

#include <exception>

#include "ccpxcp/analysis/XCPDeviceInfoRegistry.h"
#include "client/ClientPropertiesRegistry.h"
#include "client/CrashReportSetup.h"
#include "client/OutputFormatRegistration.h"
#include "client/PluginHandler.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "common/ClientLogHandler.h"
#include "common/DiskSpaceCheck.h"
#include "common/XercesPlatformGuard.h"
#include "config/ConfigConsoleLog.h"
#include "communication/ftp/FtpTimeouts.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "filter/signals/SignalClassFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "protocol/ProtocolMessageFactories.h"
#include "tracefiles/OfflineDataBase.h"

namespace {

// The XML library stays initialised while we are loaded; readers and tests hold guards of their
// own on the same count. A plain pointer: a static object's destructor would run at exit on
// its own, apart from the unload routine.
XercesPlatformGuard* xmlPlatform = nullptr;

// Index of the status text that a refused download reports.
constexpr int32_t kTextDownloadAborted = 5;

std::string downloadAbortedClientText() { return ClientErrorTexts::clientText(kTextDownloadAborted); }

// The marker word of aborted downloads is German only for German; every other language value
// (English, or one without a table) gives the English word.
int32_t markerLanguage() {
  return ClientLanguage::getLanguageID() == ClientLanguage::kGerman ? ClientLanguage::kGerman : ClientLanguage::kEnglish;
}

}  // namespace

void libraryStartup() {
  try {
    xmlPlatform = new XercesPlatformGuard();
  } catch (const std::exception&) {
    // Each XML reader takes its own guard and reports the failure where it reads.
  }
  // The configuration readers' lines go to the client log: a loaded library never prints.
  ConfigConsoleLog::useClientLog();
  // Every record reader decodes through the registry: fill it before anything can read.
  registerAllMessageFactories();
  // The logger protocol's request and response records, whose classes live above the message layer.
  registerProtocolMessageFactories();
  // Conversions make their writers through the format registry.
  registerOutputFormats();
  // Signal configurations create their signals through the signal classes' factory.
  SignalClassFactory::installProcessFactory();
  // Read once; without the file every FTP transfer keeps the built-in time-outs.
  loadFtpTimeouts(ftpTimeoutsFilePath());
  // Texts and language that layers below the client take from it.
  setDownloadAbortedTextFunction(&downloadAbortedClientText);
  OfflineDataBase::setLanguageFunction(&markerLanguage);
  // Guarded operations and the fault handlers write their crash records under this name.
  CrashReportSetup::nameCrashReports();
}

void libraryShutdown() {
  // Settings objects hosts were given and did not give back.
  ClientPropertiesRegistry::freeAll();
  // The listener plug-ins' objects are not ours: the registry only forgets them.
  PluginHandler::clearTavreloListeners();
  // Conversion sets hosts were given and did not give back.
  ConversionSetRegistry::freeAll();
  // XCP device information records hosts were given and did not give back.
  XCPDeviceInfoRegistry::freeAll();
  // Host listeners may live in code that is unloaded with us: drop them before the closing
  // banner is written.
  ClientLogHandler::clearLogListeners();
  ConfigConsoleLog::setSink({});
  ClientLogHandler::closeLogFile();
  delete xmlPlatform;
  xmlPlatform = nullptr;
}
