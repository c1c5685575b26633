// The exported functions of the client's own operations: identity and error lists, connection
// and discovery, logger information, logger operations and the registration of listener
// tables. Each checks its handle first (a dead one gets the failure result and a log line) and
// keeps every exception on this side; otherwise it hands the call to the client unchanged.

#include "client/ClientOperationExports.h"

#include <KRNXClientLib/KRNXClientLib.h>

#include <mutex>
#include <string>

#include "client/ClientPropertiesRegistry.h"
#include "client/ExportHandles.h"
#include "client/ExportSupport.h"
#include "client/KRNXClient.h"
#include "client/ListenerAdapterRegistry.h"
#include "client/base/ClientTextTables.h"
#include "platform/StructuredExceptionWrapper.h"

namespace ClientOperationExports {

namespace {

struct SupportMail {
  std::mutex mutex;
  std::string address = ClientTextTables::supportAddress();
};
SupportMail& supportMail() {
  static SupportMail mail;
  return mail;
}

}  // namespace

void setSupportMailAddress(const std::string& address) {
  SupportMail& mail = supportMail();
  const std::lock_guard<std::mutex> lock(mail.mutex);
  mail.address = address.empty() ? ClientTextTables::supportAddress() : address;
}

std::string supportMailAddress() {
  SupportMail& mail = supportMail();
  const std::lock_guard<std::mutex> lock(mail.mutex);
  return mail.address;
}

std::string scanCrashMessage(const std::string& reportPath) {
  // The message box text, on one log line.
  return "Unhandled Exception occurred! Minidump created at " + reportPath +
         "  Please send this file to the Harvold Ostrelin customer support. Mail: " + supportMailAddress();
}

}  // namespace ClientOperationExports

namespace {

using ExportSupport::kEmpty;
using ExportSupport::logRefused;

constexpr ErrorInfo kRefusedError{ExportSupport::kErrorInvalidParameter, ExportSupport::kEmpty};

// A text handed in: null counts as the empty text.
const char* in(const char* text) { return text != nullptr ? text : kEmpty; }
// A text handed out where the host is promised one.
const char* out(const char* text) { return text != nullptr ? text : kEmpty; }

// The body with the live client behind the handle; a dead handle or an exception gives failed.
template <class Result, class Handle, class Body>
Result call(const char* method, Handle* handle, Result failed, Body&& body) noexcept {
  return ExportSupport::guarded(method, failed, [&]() -> Result {
    KRNXClient* client = ExportSupport::clientOf(handle, method);
    return client != nullptr ? static_cast<Result>(body(*client)) : failed;
  });
}

template <class Handle, class Body>
void callVoid(const char* method, Handle* handle, Body&& body) noexcept {
  ExportSupport::guardedVoid(method, [&] {
    if (KRNXClient* client = ExportSupport::clientOf(handle, method)) body(*client);
  });
}

// The crash guard of a discovery cycle: a fault is recorded (report and log lines) and the call
// returns as usual.
void reportScanCrash(const StructuredExceptionWrapper& e) noexcept {
  constexpr const char* kMethod = "scanNetworkForLogger";
  try {
    logRefused(kMethod, "Memory access violation occurred - create mini dump");
    const std::string path = writeMiniDump(e.getExceptionPointers());
    logRefused(kMethod, path);
    logRefused(kMethod, ClientOperationExports::scanCrashMessage(path));
  } catch (...) {
    logRefused(kMethod, "Unhandled Exception occurred! No crash report written");
  }
}

}  // namespace

extern "C" {

// ---- listener tables ---------------------------------------------------------------------

void addListener(IKRNXClient* client, const KRNXClientListenerFunctionPointers* table) {
  callVoid("addListener", client, [&](KRNXClient& c) {
    if (table == nullptr) return logRefused("addListener", "No listener table given");
    ListenerAdapterRegistry::instance().addListener(&c, table);
  });
}

void removeListener(IKRNXClient* client, const KRNXClientListenerFunctionPointers* table) {
  callVoid("removeListener", client, [&](KRNXClient& c) {
    if (table == nullptr) return logRefused("removeListener", "No listener table given");
    ListenerAdapterRegistry::instance().removeListener(&c, table);
  });
}

void addPrivateListener(IKRNXFunctions* functions, const PrivListenerFunctionPointers* table) {
  callVoid("addPrivateListener", functions, [&](KRNXClient& c) {
    if (table == nullptr) return logRefused("addPrivateListener", "No listener table given");
    ListenerAdapterRegistry::instance().addPrivateListener(&c, table);
  });
}

void removePrivateListener(IKRNXFunctions* functions, const PrivListenerFunctionPointers* table) {
  callVoid("removePrivateListener", functions, [&](KRNXClient& c) {
    if (table == nullptr) return logRefused("removePrivateListener", "No listener table given");
    ListenerAdapterRegistry::instance().removePrivateListener(&c, table);
  });
}

// ---- identity, settings and error lists ----------------------------------------------------

int32_t getInstanceId(IKRNXClient* client) {
  return call("getInstanceId", client, 0, [](KRNXClient& c) { return c.getInstanceId(); });
}

int32_t getNumConversionErrors(IKRNXClient* client) {
  return call("getNumConversionErrors", client, 0, [](KRNXClient& c) { return c.getNumConversionErrors(); });
}

ErrorInfo getConversionError(IKRNXClient* client, int32_t index) {
  return call("getConversionError", client, kRefusedError, [&](KRNXClient& c) { return c.getConversionError(index); });
}

int32_t getNumDownloadErrors(IKRNXClient* client) {
  return call("getNumDownloadErrors", client, 0, [](KRNXClient& c) { return c.getNumDownloadErrors(); });
}

ErrorInfo getDownloadError(IKRNXClient* client, int32_t index) {
  // As for an index that names no entry: no text.
  constexpr ErrorInfo refused{ExportSupport::kErrorInvalidParameter, nullptr};
  return call("getDownloadError", client, refused, [&](KRNXClient& c) {
    const DownloadError entry = c.getDownloadError(index);
    return ErrorInfo{entry.code, entry.text};
  });
}

IClientProperties* getClientProperties(IKRNXClient* client) {
  return call("getClientProperties", client, static_cast<IClientProperties*>(nullptr),
              [](KRNXClient& c) { return c.getClientProperties(); });
}

void setClientProperties(IKRNXClient* client, IClientProperties* properties) {
  callVoid("setClientProperties", client, [&](KRNXClient& c) {
    // Only an object the library handed out and still holds is read.
    if (!ClientPropertiesRegistry::holds(properties)) {
      return logRefused("setClientProperties", "Not a live settings object: nothing changed");
    }
    c.setClientProperties(properties);
  });
}

void saveProperties(IKRNXClient* client, const char* path) {
  callVoid("saveProperties", client, [&](KRNXClient& c) { c.saveProperties(in(path)); });
}

void enableClientLogOutput(IKRNXClient* client) {
  callVoid("enableClientLogOutput", client, [](KRNXClient& c) { c.enableClientLogOutput(); });
}

IFalseMeasureSignalList* getFalseMeasureSignals(IKRNXClient* client) {
  return call("getFalseMeasureSignals", client, static_cast<IFalseMeasureSignalList*>(nullptr),
              [](KRNXClient& c) { return ExportHandles::lendFalseMeasureSignals(c); });
}

const char* getReferenceDataBasePath(IKRNXClient* client) {
  return call("getReferenceDataBasePath", client, kEmpty,
              [](KRNXClient& c) { return out(c.getReferenceDataBasePath()); });
}

const char* getConfigPath(IKRNXClient* client) {
  return call("getConfigPath", client, kEmpty, [](KRNXClient& c) { return out(c.getConfigPath()); });
}

const char* getDeviceName(IKRNXClient* client) {
  return call("getDeviceName", client, kEmpty, [](KRNXClient& c) { return out(c.getDeviceName()); });
}

const char* getQDTVersion(IKRNXClient* client) {
  return call("getQDTVersion", client, kEmpty, [](KRNXClient& c) { return out(c.getQDTVersion()); });
}

// ---- connection, initialisation and discovery ----------------------------------------------

void activateGatewayLoggerDetection(IKRNXClient* client) {
  callVoid("activateGatewayLoggerDetection", client, [](KRNXClient& c) { c.activateGatewayLoggerDetection(); });
}

void scanNetworkForLogger(IKRNXClient* client) {
  try {
    installStructuredExceptionTranslator();
    if (KRNXClient* c = ExportSupport::clientOf(client, "scanNetworkForLogger")) c->scanNetworkForLogger();
  } catch (const StructuredExceptionWrapper& e) {
    reportScanCrash(e);
  } catch (...) {
    logRefused("scanNetworkForLogger", "Unknown exception occurred! ");
  }
}

void scanTerminalNetwork(IKRNXFunctions* functions) {
  callVoid("scanTerminalNetwork", functions, [](KRNXClient& c) { c.scanTerminalNetwork(); });
}

void setDevice(IKRNXClient* client, const OnlineLoggerInfo* info) {
  callVoid("setDevice", client, [&](KRNXClient& c) { c.setDevice(info); });
}

void setQLXCluster(IKRNXClient* client, int32_t count, const OnlineLoggerInfo* members) {
  callVoid("setQLXCluster", client, [&](KRNXClient& c) {
    // A cluster has at most 255 members: the count is read as the list's one byte.
    const QLXClusterList cluster{static_cast<uint8_t>(static_cast<uint32_t>(count) & 0xFFu), members};
    c.setQLXCluster(&cluster);
  });
}

void updateDeviceInfos(IKRNXFunctions* functions, OnlineLoggerInfo info) {
  callVoid("updateDeviceInfos", functions, [&](KRNXClient& c) {
    // The client works on a copy of its own; the caller's record stays as it is.
    const OnlineLoggerInfo copy = info;
    c.updateDeviceInfos(copy);
  });
}

void setNextOfflineInitializationForConfig(IKRNXFunctions* functions) {
  callVoid("setNextOfflineInitializationForConfig", functions,
           [](KRNXClient& c) { c.setNextOfflineInitializationForConfig(); });
}

int32_t initFromInstance(IKRNXFunctions* functions, IKRNXClient* other) {
  return call("initFromInstance", functions, 0, [&](KRNXClient& c) -> int32_t {
    KRNXClient* source = ExportSupport::clientOf(other, "initFromInstance");
    return source != nullptr ? c.initFromInstance(source) : 0;
  });
}

int32_t initOnlineForConfig(IKRNXFunctions* functions) {
  return call("initOnlineForConfig", functions, 0, [](KRNXClient& c) { return c.initOnlineForConfig(); });
}

void interruptInit(IKRNXFunctions* functions) {
  callVoid("interruptInit", functions, [](KRNXClient& c) { c.interruptInit(); });
}

int32_t connectLogger(IKRNXClient* client) {
  return call("connectLogger", client, 0, [](KRNXClient& c) { return c.connectLogger(); });
}

int32_t connectLoggerKA(IKRNXFunctions* functions, int32_t keepAlive) {
  return call("connectLoggerKA", functions, 0, [&](KRNXClient& c) { return c.connectLoggerKA(keepAlive); });
}

void disconnectLogger(IKRNXClient* client) {
  callVoid("disconnectLogger", client, [](KRNXClient& c) { c.disconnectLogger(); });
}

int32_t isConnected(IKRNXClient* client) {
  return call("isConnected", client, 0, [](KRNXClient& c) { return c.isConnected(); });
}

int32_t unlockInterfaceMutex(IKRNXFunctions* functions) {
  return call("unlockInterfaceMutex", functions, 0, [](KRNXClient& c) { return c.unlockInterfaceMutex(); });
}

const OnlineLoggerInfo* getOnlineLoggerInfo(IKRNXClient* client, const char* ipAddress) {
  return call("getOnlineLoggerInfo", client, static_cast<const OnlineLoggerInfo*>(nullptr),
              [&](KRNXClient& c) { return c.getOnlineLoggerInfo(in(ipAddress)); });
}

// ---- logger information --------------------------------------------------------------------

const char* getFWVersion(IKRNXClient* client) {
  return call("getFWVersion", client, kEmpty, [](KRNXClient& c) { return out(c.getFWVersion()); });
}

int32_t getVersions(IKRNXClient* client, MemberValueRecord* records) {
  return call("getVersions", client, 0, [&](KRNXClient& c) { return c.getVersions(records); });
}

int32_t getConfigPaths(IKRNXFunctions* functions, MemberValueRecord* records, uint32_t count) {
  return call("getConfigPaths", functions, 0, [&](KRNXClient& c) { return c.getConfigPaths(records, count); });
}

const char* getRequiredVersions(IKRNXFunctions* functions) {
  return call("getRequiredVersions", functions, static_cast<const char*>(nullptr),
              [](KRNXClient& c) { return c.getRequiredVersions(); });
}

const char* getVersionString(IKRNXFunctions* functions) {
  return call("getVersionString", functions, kEmpty, [](KRNXClient& c) { return out(c.getVersionString()); });
}

int32_t getMemoryFillLevel(IKRNXClient* client, MemoryFillLevelInfo* records) {
  return call("getMemoryFillLevel", client, 0, [&](KRNXClient& c) { return c.getMemoryFillLevel(records); });
}

uint32_t getCurrentLoggerTime(IKRNXClient* client) {
  return call("getCurrentLoggerTime", client, 0u, [](KRNXClient& c) { return c.getCurrentLoggerTime(); });
}

const char* getCurrentLoggerTimeString(IKRNXFunctions* functions) {
  return call("getCurrentLoggerTimeString", functions, kEmpty,
              [](KRNXClient& c) { return out(c.getCurrentLoggerTimeString()); });
}

const char* getCurrentLoggerTimeZone(IKRNXFunctions* functions) {
  return call("getCurrentLoggerTimeZone", functions, kEmpty,
              [](KRNXClient& c) { return out(c.getCurrentLoggerTimeZone()); });
}

const char* readCurrentTimeZone(IKRNXFunctions* functions) {
  return call("readCurrentTimeZone", functions, kEmpty, [](KRNXClient& c) { return out(c.readCurrentTimeZone()); });
}

uint32_t readMainboardNr(IKRNXFunctions* functions) {
  return call("readMainboardNr", functions, 0u, [](KRNXClient& c) { return c.readMainboardNr(); });
}

IChannelList* getLoggerChannels(IKRNXClient* client) {
  return call("getLoggerChannels", client, static_cast<IChannelList*>(nullptr),
              [](KRNXClient& c) { return ExportHandles::lendChannelList(c); });
}

IRdbEventList* getEventList(IKRNXClient* client) {
  return call("getEventList", client, static_cast<IRdbEventList*>(nullptr),
              [](KRNXClient& c) { return ExportHandles::lendEventList(c); });
}

int32_t synchronizeRdb(IKRNXClient* client) {
  return call("synchronizeRdb", client, 0, [](KRNXClient& c) { return c.synchronizeRdb(); });
}

const char* mergeRDBs(IKRNXFunctions* functions, const char* folder) {
  return call("mergeRDBs", functions, kEmpty, [&](KRNXClient& c) { return out(c.mergeRDBs(in(folder))); });
}

IFormatList* getAvailableFormats(IKRNXClient* client) {
  return call("getAvailableFormats", client, static_cast<IFormatList*>(nullptr),
              [](KRNXClient& c) { return c.getAvailableFormats(); });
}

int32_t isNewClientAvailableOnDevice(IKRNXFunctions* functions) {
  return call("isNewClientAvailableOnDevice", functions, 0,
              [](KRNXClient& c) { return c.isNewClientAvailableOnDevice(); });
}

void checkMinClientVersion(IKRNXFunctions* functions, int32_t check) {
  callVoid("checkMinClientVersion", functions, [&](KRNXClient& c) { c.checkMinClientVersion(check != 0); });
}

SpyGroupInfo getSpyGroupInfosOfChannel(IKRNXFunctions* functions, int32_t channelType, uint8_t channelIndex,
                                       int32_t mainboardNumber) {
  return call("getSpyGroupInfosOfChannel", functions, SpyGroupInfo{0, 0, nullptr}, [&](KRNXClient& c) {
    return c.getSpyGroupInfosOfChannel(channelType, channelIndex, static_cast<uint32_t>(mainboardNumber));
  });
}

const char* getQLXName(IKRNXFunctions* functions) {
  return call("getQLXName", functions, kEmpty, [](KRNXClient& c) { return out(c.getQLXName()); });
}

int64_t getQLXOffsetForMbnr(IKRNXFunctions* functions, int32_t mainboardNumber) {
  return call("getQLXOffsetForMbnr", functions, int64_t{0},
              [&](KRNXClient& c) { return c.getQLXOffsetForMbnr(mainboardNumber); });
}

const char* getQLXTmpDir(IKRNXFunctions* functions) {
  return call("getQLXTmpDir", functions, kEmpty, [](KRNXClient& c) { return out(c.getQLXTmpDir()); });
}

int32_t getQLXForwadedPortsForOnlineMonitor(IKRNXFunctions* functions, char* ports, int32_t mainboardNumber) {
  return call("getQLXForwadedPortsForOnlineMonitor", functions, 0, [&](KRNXClient& c) {
    return c.getQLXForwadedPortsForOnlineMonitor(reinterpret_cast<uint8_t*>(ports),
                                                 static_cast<uint32_t>(mainboardNumber));
  });
}

int64_t startOnlineMonitorSession(IKRNXFunctions* functions) {
  return call("startOnlineMonitorSession", functions, int64_t{0},
              [](KRNXClient& c) { return c.startOnlineMonitorSession(); });
}

int32_t isPasswordProtectionSupported(IKRNXClient* client, int32_t mainboardNumber) {
  return call("isPasswordProtectionSupported", client, 0,
              [&](KRNXClient& c) { return c.isPasswordProtectionSupported(mainboardNumber); });
}

int32_t isUserAuthentificated(IKRNXClient* client, int32_t privilege) {
  return call("isUserAuthentificated", client, 0, [&](KRNXClient& c) { return c.isUserAuthentificated(privilege); });
}

const char* getPwdFile(IKRNXClient* client, int32_t mainboardNumber) {
  return call("getPwdFile", client, kEmpty, [&](KRNXClient& c) { return out(c.getPwdFile(mainboardNumber)); });
}

int32_t setPwdFile(IKRNXClient* client, const char* localPath, int32_t mainboardNumber) {
  return call("setPwdFile", client, 0, [&](KRNXClient& c) { return c.setPwdFile(in(localPath), mainboardNumber); });
}

// ---- logger operations ---------------------------------------------------------------------

int32_t setTime(IKRNXClient* client, uint32_t seconds) {
  return call("setTime", client, 0, [&](KRNXClient& c) { return c.setTime(seconds); });
}

int32_t setMarker(IKRNXClient* client) {
  return call("setMarker", client, 0, [](KRNXClient& c) { return c.setMarker(); });
}

int32_t setInfoEvent(IKRNXClient* client, const char* text) {
  return call("setInfoEvent", client, 0, [&](KRNXClient& c) { return c.setInfoEvent(in(text)); });
}

int32_t resetMarkerCounter(IKRNXClient* client) {
  return call("resetMarkerCounter", client, 0, [](KRNXClient& c) { return c.resetMarkerCounter(); });
}

void flashDeviceLED(IKRNXClient* client) {
  callVoid("flashDeviceLED", client, [](KRNXClient& c) { c.flashDeviceLED(); });
}

int32_t restartDevice(IKRNXClient* client, int32_t wait) {
  return call("restartDevice", client, 0, [&](KRNXClient& c) { return c.restartDevice(wait); });
}

int32_t shutdownDevice(IKRNXClient* client) {
  return call("shutdownDevice", client, 0, [](KRNXClient& c) { return c.shutdownDevice(); });
}

void keepLoggerAlive(IKRNXClient* client, const char* ipAddress) {
  callVoid("keepLoggerAlive", client, [&](KRNXClient& c) { c.keepLoggerAlive(in(ipAddress)); });
}

void stopKeepLoggerAlive(IKRNXClient* client, const char* ipAddress) {
  callVoid("stopKeepLoggerAlive", client, [&](KRNXClient& c) { c.stopKeepLoggerAlive(in(ipAddress)); });
}

int32_t deleteAllData(IKRNXClient* client) {
  return call("deleteAllData", client, 0, [](KRNXClient& c) { return c.deleteAllData(); });
}

int32_t deleteSectionsByStartUpIds(IKRNXClient* client, uint16_t count, const uint64_t* startUpIds) {
  return call("deleteSectionsByStartUpIds", client, 0,
              [&](KRNXClient& c) { return c.deleteSectionsByStartUpIds(count, startUpIds); });
}

int32_t deleteData(IKRNXFunctions* functions, uint16_t count, const DataSpan* spans) {
  return call("deleteData", functions, 0, [&](KRNXClient& c) { return c.deleteData(count, spans); });
}

int32_t clearFaultMem(IKRNXFunctions* functions, int32_t value) {
  return call("clearFaultMem", functions, 0, [&](KRNXClient& c) { return c.clearFaultMem(value); });
}

int32_t updateFirmware(IKRNXClient* client, const MemberValueRecord* member, int32_t option) {
  return call("updateFirmware", client, 0, [&](KRNXClient& c) {
    // The record's value names the firmware package of that member.
    const FirmwareUpdateRequest request{member != nullptr ? member->mainboardNumber : nullptr,
                                        member != nullptr ? member->value : nullptr};
    return c.updateFirmware(member != nullptr ? &request : nullptr, option);
  });
}

bool updatePBFirmware(IKRNXClient* client, const MemberValueRecord* member, int32_t option) {
  return call("updatePBFirmware", client, false, [&](KRNXClient& c) {
    const FirmwareUpdateRequest request{member != nullptr ? member->mainboardNumber : nullptr,
                                        member != nullptr ? member->value : nullptr};
    return c.updatePBFirmware(member != nullptr ? &request : nullptr, option) != 0;
  });
}

int32_t broadcastRCTextToQLX(IKRNXFunctions* functions, const char* text) {
  return call("broadcastRCTextToQLX", functions, 0, [&](KRNXClient& c) { return c.broadcastRCTextToQLX(in(text)); });
}

int32_t downloadBugReport(IKRNXClient* client, const char* targetPath, int32_t kind, uint64_t start, uint64_t end) {
  return call("downloadBugReport", client, 0,
              [&](KRNXClient& c) { return c.downloadBugReport(in(targetPath), kind, start, end); });
}

const char* getKeyForSeed(IKRNXFunctions* functions, const char* name, uint8_t identifier, uint8_t privilege,
                          const char* seed, int32_t mainboardNumber) {
  return call("getKeyForSeed", functions, static_cast<const char*>(nullptr), [&](KRNXClient& c) {
    return c.getKeyForSeed(in(name), identifier, privilege, in(seed), mainboardNumber);
  });
}

uint8_t getSeedKeyErrorType(IKRNXFunctions* functions) {
  return call("getSeedKeyErrorType", functions, uint8_t{0}, [](KRNXClient& c) { return c.getSeedKeyErrorType(); });
}

void setLogClassifier(IKRNXFunctions* functions, const char* instanceName, const char* subName) {
  callVoid("setLogClassifier", functions, [&](KRNXClient& c) { c.setLogClassifier(in(instanceName), in(subName)); });
}

const char* compileQRZPackage(IKRNXFunctions* functions, const char* packagePath) {
  return call("compileQRZPackage", functions, kEmpty,
              [&](KRNXClient& c) { return out(c.compileQRZPackage(in(packagePath))); });
}

int32_t startStopQRZPackage(IKRNXFunctions* functions, int32_t start) {
  return call("startStopQRZPackage", functions, 0, [&](KRNXClient& c) { return c.startStopQRZPackage(start); });
}

const char* getLastQRZLogOutput(IKRNXFunctions* functions) {
  return call("getLastQRZLogOutput", functions, kEmpty, [](KRNXClient& c) { return out(c.getLastQRZLogOutput()); });
}

const char* getQRZPackage(IKRNXFunctions* functions) {
  return call("getQRZPackage", functions, kEmpty, [](KRNXClient& c) { return out(c.getQRZPackage()); });
}

int32_t uploadEAPFile(IKRNXFunctions* functions, int32_t mainboardNumber, const char* localPath) {
  return call("uploadEAPFile", functions, 0,
              [&](KRNXClient& c) { return c.uploadEAPFile(mainboardNumber, in(localPath)); });
}

int32_t deleteEAPFile(IKRNXFunctions* functions, int32_t mainboardNumber, const char* name) {
  return call("deleteEAPFile", functions, 0, [&](KRNXClient& c) { return c.deleteEAPFile(mainboardNumber, in(name)); });
}

const char* getEAPFileList(IKRNXFunctions* functions, int32_t mainboardNumber) {
  return call("getEAPFileList", functions, kEmpty,
              [&](KRNXClient& c) { return out(c.getEAPFileList(mainboardNumber)); });
}

int32_t downloadFile(IKRNXFunctions* functions, const char* remotePath, const char* localPath,
                     uint32_t mainboardNumber) {
  return call("downloadFile", functions, 0,
              [&](KRNXClient& c) { return c.downloadFile(in(remotePath), in(localPath), mainboardNumber); });
}

int32_t uploadFile(IKRNXFunctions* functions, const char* localPath, const char* remotePath, uint32_t mainboardNumber) {
  return call("uploadFile", functions, 0,
              [&](KRNXClient& c) { return c.uploadFile(in(localPath), in(remotePath), mainboardNumber); });
}

int32_t fileExists(IKRNXFunctions* functions, const char* remotePath, uint32_t mainboardNumber) {
  // A check that could not be made is -1, never "does not exist".
  return call("fileExists", functions, -1,
              [&](KRNXClient& c) { return c.fileExists(in(remotePath), mainboardNumber); });
}

int32_t cpyDLLsToWine(IKRNXFunctions* functions, int32_t selector, const char* text, int32_t mainboardNumber) {
  return call("cpyDLLsToWine", functions, 0,
              [&](KRNXClient& c) { return c.cpyDLLsToWine(selector, in(text), mainboardNumber); });
}

const char* getWineDLLList(IKRNXFunctions* functions, int32_t mainboardNumber) {
  return call("getWineDLLList", functions, static_cast<const char*>(nullptr),
              [&](KRNXClient& c) { return c.getWineDLLList(mainboardNumber); });
}

}  // extern "C"
