// Start-up and shut-down of the client library: what the loaded library shares with every
// client. Each subsystem adds its registrations here, in the place of its layer.

#include "client/LibraryStartup.h"

#include <curl/curl.h>
#include <pthread.h>

#include <exception>
#include <mutex>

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

// Set in a child made by fork. What the library holds is its parent's there: the open log file
// is the parent's (the child shares it), the objects hosts were given are the parent's, and a
// lock a parent thread held at the fork stays taken in the child for good.
bool inForkedChild = false;
std::once_flag forkHandlerOnce;
void markForkedChild() { inForkedChild = true; }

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
  // Once per load: an unload takes the handler away with the library.
  std::call_once(forkHandlerOnce, [] { ::pthread_atfork(nullptr, nullptr, &markForkedChild); });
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
  // The transfer library (and the crypto library under it) set up once, while no host thread is
  // inside a call, as it asks. Set up by the first transfer instead, their state was made on that
  // host's thread, and their exit handler, registered then, ran before every handler registered
  // earlier, while a connect on another thread might still be transferring. The transfers' own
  // set-up finds it done.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // Texts and language that layers below the client take from it.
  setDownloadAbortedTextFunction(&downloadAbortedClientText);
  OfflineDataBase::setLanguageFunction(&markerLanguage);
  // Guarded operations and the fault handlers write their crash records under this name.
  CrashReportSetup::nameCrashReports();
}

void libraryShutdown() {
  // A forked child that ends leaves everything to its parent: no closing lines in the parent's
  // log, no frees (behind locks that may be held for good), and the process is ending anyway.
  if (inForkedChild) return;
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
