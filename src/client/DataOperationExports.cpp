// The exported functions on a client's recorded data and configuration: downloads, archives,
// conversions with their bus databases, test reports and the loggers' configuration, and the
// library-wide cluster check and client mode. Each refuses a handle that is not live (see
// ExportSupport) and keeps every exception on this side. Texts go to the client as the host
// gave them: each operation copies them and has its own answer to a null text (a download
// refuses one, the others read it as the empty text).

#include "KRNXClientLib/KRNXDataOperations.h"

#include <string>

#include "client/ConnectionStringCheck.h"
#include "client/ExportSupport.h"
#include "client/KRNXClient.h"
#include "client/base/ClientMode.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"

namespace DataOperationExports {

using ExportSupport::clientOf;
using ExportSupport::guarded;
using ExportSupport::guardedVoid;
using ExportSupport::kEmpty;
using ExportSupport::kErrorInvalidParameter;
using ExportSupport::logRefused;
using ExportSupport::text;

// The set behind a host's pointer while the library holds it, or null with a log line and the
// client's last error saying so.
IConversionSet* liveSet(KRNXClient& client, IConversionSet* set, const char* method) {
  if (ConversionSetRegistry::find(set) != nullptr) return set;
  logRefused(method, "Not a live conversion set handle");
  client.setLastError(kErrorInvalidParameter,
                      std::string(method) + (set == nullptr ? ": no conversion set given"
                                                            : ": not a conversion set of this library (or one freed)"));
  return nullptr;
}

const char* const kNoText = kEmpty;

}  // namespace DataOperationExports

extern "C" {

// ---- Download ----------------------------------------------------------------------------

int downloadDataSpans(IKRNXClient* client, uint16_t count, const DataSpan* spans, const char* target, int sorted) {
  using namespace DataOperationExports;
  return guarded("downloadDataSpans", 0, [&] {
    KRNXClient* c = clientOf(client, "downloadDataSpans");
    return c ? c->downloadDataSpans(count, spans, target, sorted) : 0;
  });
}

int startLiveDownload(IKRNXClient* client, uint64_t startTime, const char* target) {
  using namespace DataOperationExports;
  return guarded("startLiveDownload", 0, [&] {
    KRNXClient* c = clientOf(client, "startLiveDownload");
    return c ? c->startLiveDownload(startTime, target) : 0;
  });
}

int resumeDownload(IKRNXFunctions* functions, const char* path) {
  using namespace DataOperationExports;
  return guarded("resumeDownload", 0, [&] {
    KRNXClient* c = clientOf(functions, "resumeDownload");
    return c ? c->resumeDownload(path) : 0;
  });
}

uint64_t getLiveDownloadMaxBlockId(IKRNXFunctions* functions) {
  using namespace DataOperationExports;
  return guarded("getLiveDownloadMaxBlockId", uint64_t{0}, [&] {
    KRNXClient* c = clientOf(functions, "getLiveDownloadMaxBlockId");
    return c ? c->getLiveDownloadMaxBlockId() : uint64_t{0};
  });
}

uint64_t getLiveDownloadMaxBlockEndTime(IKRNXFunctions* functions) {
  using namespace DataOperationExports;
  return guarded("getLiveDownloadMaxBlockEndTime", uint64_t{0}, [&] {
    KRNXClient* c = clientOf(functions, "getLiveDownloadMaxBlockEndTime");
    return c ? c->getLiveDownloadMaxBlockEndTime() : uint64_t{0};
  });
}

const char* getLastDownloadedOfflinePath(IKRNXFunctions* functions) {
  using namespace DataOperationExports;
  return guarded("getLastDownloadedOfflinePath", kNoText, [&] {
    KRNXClient* c = clientOf(functions, "getLastDownloadedOfflinePath");
    return c ? c->getLastDownloadedOfflinePath() : kNoText;
  });
}

int extractArchive(IKRNXFunctions* functions, const char* archive, const char* targetFolder) {
  using namespace DataOperationExports;
  return guarded("extractArchive", 0, [&] {
    KRNXClient* c = clientOf(functions, "extractArchive");
    return c ? c->extractArchive(archive, targetFolder) : 0;
  });
}

int isSplittedOfflineZip(IKRNXFunctions* functions) {
  using namespace DataOperationExports;
  return guarded("isSplittedOfflineZip", 0, [&] {
    KRNXClient* c = clientOf(functions, "isSplittedOfflineZip");
    return c ? c->isSplittedOfflineZip() : 0;
  });
}

const char* getConsideredZipPaths(IKRNXFunctions* functions) {
  using namespace DataOperationExports;
  return guarded("getConsideredZipPaths", kNoText, [&] {
    KRNXClient* c = clientOf(functions, "getConsideredZipPaths");
    return c ? c->getConsideredZipPaths() : kNoText;
  });
}

// ---- Conversion, bus databases and reports -----------------------------------------------

int convertData(IKRNXClient* client, IConversionSet* set, const char* targetFolder) {
  using namespace DataOperationExports;
  return guarded("convertData", 0, [&] {
    KRNXClient* c = clientOf(client, "convertData");
    if (c == nullptr || liveSet(*c, set, "convertData") == nullptr) return 0;
    return c->convertData(set, targetFolder);
  });
}

int resumeConversion(IKRNXFunctions* functions, IConversionSet* set, const char* targetFolder, const uint8_t* record,
                     int length) {
  using namespace DataOperationExports;
  return guarded("resumeConversion", 0, [&] {
    KRNXClient* c = clientOf(functions, "resumeConversion");
    if (c == nullptr || liveSet(*c, set, "resumeConversion") == nullptr) return 0;
    return c->resumeConversion(set, targetFolder, record, length);
  });
}

void assignDatabaseFile(IKRNXClient* client, unsigned int channelType, int channelIndex, const char* file) {
  using namespace DataOperationExports;
  guardedVoid("assignDatabaseFile", [&] {
    if (KRNXClient* c = clientOf(client, "assignDatabaseFile")) c->assignDatabaseFile(channelType, channelIndex, file);
  });
}

void clearDatabaseFileAssignments(IKRNXClient* client) {
  using namespace DataOperationExports;
  guardedVoid("clearDatabaseFileAssignments", [&] {
    if (KRNXClient* c = clientOf(client, "clearDatabaseFileAssignments")) c->clearDatabaseFileAssignments();
  });
}

int createTestReport(IKRNXClient* client, IConversionSet* set, const char* targetFolder) {
  using namespace DataOperationExports;
  return guarded("createTestReport", 0, [&] {
    KRNXClient* c = clientOf(client, "createTestReport");
    if (c == nullptr || liveSet(*c, set, "createTestReport") == nullptr) return 0;
    return c->createTestReport(set, targetFolder);
  });
}

int filterSignals(IKRNXClient* client, const char* settingsPath, const char* targetFolder) {
  using namespace DataOperationExports;
  return guarded("filterSignals", 0, [&] {
    KRNXClient* c = clientOf(client, "filterSignals");
    return c ? c->filterSignals(settingsPath, targetFolder) : 0;
  });
}

void complexFilterFDA(IKRNXFunctions* functions, int on) {
  using namespace DataOperationExports;
  guardedVoid("complexFilterFDA", [&] {
    if (KRNXClient* c = clientOf(functions, "complexFilterFDA")) c->complexFilterFDA(on);
  });
}

// ---- Logger configuration ----------------------------------------------------------------

int getConfig(IKRNXClient* client, const char* target) {
  using namespace DataOperationExports;
  return guarded("getConfig", 0, [&] {
    KRNXClient* c = clientOf(client, "getConfig");
    return c ? c->getConfig(target) : 0;
  });
}

int reconfigLogger(IKRNXClient* client, int count, const LoggerConfigurationPair* members, const char* displayText) {
  using namespace DataOperationExports;
  return guarded("reconfigLogger", 0, [&] {
    KRNXClient* c = clientOf(client, "reconfigLogger");
    return c ? c->reconfigLogger(count, members, displayText) : 0;
  });
}

int setDefaultConfig(IKRNXClient* client) {
  using namespace DataOperationExports;
  return guarded("setDefaultConfig", 0, [&] {
    KRNXClient* c = clientOf(client, "setDefaultConfig");
    return c ? c->setDefaultConfig() : 0;
  });
}

// ---- CCP/XCP measurement set-up --------------------------------------------------------

int createCCPXCPDbcFiles(IKRNXClient* client, const char* dbcFolder, const char* firstPath, const char* xmlFolder) {
  using namespace DataOperationExports;
  return guarded("createCCPXCPDbcFiles", 0, [&] {
    KRNXClient* c = clientOf(client, "createCCPXCPDbcFiles");
    return c ? c->createCCPXCPDbcFiles(dbcFolder, firstPath, xmlFolder) : 0;
  });
}

int createCCPXCPSeqFile(IKRNXClient* client, const char* firstPath, const char* xmlFolder, uint8_t force) {
  using namespace DataOperationExports;
  return guarded("createCCPXCPSeqFile", 0, [&] {
    KRNXClient* c = clientOf(client, "createCCPXCPSeqFile");
    return c ? c->createCCPXCPSeqFile(firstPath, xmlFolder, force) : 0;
  });
}

// ---- Library-wide ------------------------------------------------------------------------

int32_t checkConnectionString(const char* addresses) {
  using namespace DataOperationExports;
  // Should the round itself fail, nothing speaks against the list: connecting will tell.
  return guarded("checkConnectionString", int32_t{0},
                 [&] { return ConnectionStringCheck::check(text(addresses)); });
}

void setQDJavaClientMode(void) {
  DataOperationExports::guardedVoid("setQDJavaClientMode", [] { ClientMode::setJavaClientMode(); });
}

}  // extern "C"
