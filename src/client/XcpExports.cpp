// The exported functions of XCP devices: the device information records, the XCP device
// analysis over UDP, the logger's XCP-on-CAN analysis and the event channel lists with their
// channels. Each checks its handle first (a record, analyzer, list or channel the library
// handed out and has not taken back) and keeps every exception on this side.

#include <KRNXClientLib/KRNXXcp.h>

#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>

#include "ccpxcp/XCPEventChannelList.h"
#include "ccpxcp/analysis/XCPDeviceInfoReader.h"
#include "ccpxcp/analysis/XCPDeviceInfoRegistry.h"
#include "client/ExportHandles.h"
#include "client/ExportSupport.h"
#include "client/KRNXClient.h"
#include "protocol/XCPDeviceInfo.h"

namespace {

using ExportSupport::guarded;
using ExportSupport::guardedVoid;
using ExportSupport::kEmpty;
using ExportSupport::logRefused;

// Analyzers the host owns until it releases them, and their lists, which keep the analyzer
// alive while a call on the list runs. Never destroyed: hosts may call until the library is
// unmapped. Every handle is a number of the export registries (never an address), so that a
// dead handle is never cast and an object at a freed one's address does not pass for it.
ExportHandles::OwnedHandles<XCPDeviceAnalyzer>& analyzers() {
  static auto* handles = new ExportHandles::OwnedHandles<XCPDeviceAnalyzer>;
  return *handles;
}
ExportHandles::OwnedHandles<const IXCPEventChannelList>& analyzerLists() {
  static auto* handles = new ExportHandles::OwnedHandles<const IXCPEventChannelList>;
  return *handles;
}
// The handle of each held analyzer's list, by the analyzer's handle.
struct AnalyzerListHandles {
  std::mutex mutex;
  std::unordered_map<uintptr_t, uintptr_t> byAnalyzer;
};
AnalyzerListHandles& analyzerListHandles() {
  static auto* handles = new AnalyzerListHandles;
  return *handles;
}
// The event channel lists clients lent (getXCPEventChannelsFromLogger): the client by its
// instance id, which no later client takes, and the list it answered with.
struct ClientListKey {
  int32_t client = 0;
  const IXCPEventChannelList* list = nullptr;
};
ExportHandles::LentHandles<ClientListKey>& clientLists() {
  static auto* handles = new ExportHandles::LentHandles<ClientListKey>;
  return *handles;
}
bool sameClientList(const ClientListKey& a, const ClientListKey& b) { return a.client == b.client && a.list == b.list; }
bool isLiveClientList(const ClientListKey& key) {
  return ExportSupport::anyLiveClient([&key](KRNXClient& client) {
    return client.getInstanceId() == key.client &&
           static_cast<const IXCPEventChannelList*>(client.getXCPEventChannelsFromLogger()) == key.list;
  });
}
// Channels handed out, by their list's handle and index.
ExportHandles::ElementHandles& channels() {
  static auto* handles = new ExportHandles::ElementHandles;
  return *handles;
}

std::shared_ptr<XCPDeviceInfoReader> analyzerOf(const XCPDeviceAnalyzer* handle, const char* method) {
  auto found = analyzers().find(handle);
  if (!found) logRefused(method, "Not an XCP device analyzer of the library");
  // Every analyzer the registry holds is one of ours, and alive.
  return std::static_pointer_cast<XCPDeviceInfoReader>(found);
}

// A list handed out by a live analyzer or a live client, or null.
std::shared_ptr<const IXCPEventChannelList> findList(const IXCPEventChannelList* handle) {
  if (handle == nullptr) return nullptr;
  if (auto list = analyzerLists().find(handle)) return list;
  const std::optional<ClientListKey> key = clientLists().find(handle);
  if (!key || !isLiveClientList(*key)) return nullptr;
  return std::shared_ptr<const IXCPEventChannelList>(key->list, [](const IXCPEventChannelList*) {});
}

std::shared_ptr<const IXCPEventChannelList> listOf(const IXCPEventChannelList* handle, const char* method) {
  auto list = findList(handle);
  if (!list) logRefused(method, "Not an XCP event channel list of the library");
  return list;
}

// A channel handed out from a list that is alive and still holds it at its place; the copy
// keeps the list alive for the call.
std::shared_ptr<const IXCPEventChannel> channelOf(const IXCPEventChannel* handle, const char* method) {
  ExportHandles::ElementHandles::Place place;
  if (handle != nullptr && channels().find(handle, place)) {
    if (auto list = findList(ExportHandles::handleOf<const IXCPEventChannelList>(place.list))) {
      const auto* values = dynamic_cast<const ccp_xcp::XCPEventChannelList*>(list.get());
      if (values && place.index < values->size())
        if (const IXCPEventChannel* channel = values->eventChannelAt(static_cast<uint16_t>(place.index)))
          return std::shared_ptr<const IXCPEventChannel>(list, channel);
    }
  }
  logRefused(method, "Not an XCP event channel of a live list");
  return nullptr;
}

template <typename Result, typename Body>
Result onAnalyzer(XCPDeviceAnalyzer* handle, const char* method, Result failed, Body&& body) {
  return guarded(method, failed, [&]() -> Result {
    const auto analyzer = analyzerOf(handle, method);
    return analyzer ? static_cast<Result>(body(*analyzer)) : failed;
  });
}

template <typename Body>
int onChannel(const IXCPEventChannel* handle, const char* method, Body&& body) {
  return guarded(method, 0, [&]() -> int {
    const auto channel = channelOf(handle, method);
    return channel ? static_cast<int>(body(*channel)) : 0;
  });
}

// Record values keep their low bits; flags are set only by exactly 1.
bool flag(int value) { return value == 1; }

// Runs use on a record the registry holds, under its lock; false, with a log line, otherwise.
template <typename Use>
bool onRecord(const XCPDeviceInfo* record, const char* method, Use&& use) {
  if (XCPDeviceInfoRegistry::with(record, use)) return true;
  logRefused(method, "Not an XCP device information record of the library");
  return false;
}

bool copyRecord(const XCPDeviceInfo* record, XCPDeviceInfo& copy, const char* method) {
  return onRecord(record, method, [&](XCPDeviceInfo& r) { copy = r; });
}

template <typename Result, typename Read>
Result readRecord(const XCPDeviceInfo* record, const char* method, Read&& read) {
  return guarded(method, Result{}, [&]() -> Result {
    Result value{};
    onRecord(record, method, [&](XCPDeviceInfo& r) { value = static_cast<Result>(read(r)); });
    return value;
  });
}

}  // namespace

extern "C" {

// ---- records ---------------------------------------------------------------------------------

XCPDeviceInfo* createXCPDeviceInfos(void) {
  return guarded("createXCPDeviceInfos", static_cast<XCPDeviceInfo*>(nullptr),
                 [] { return XCPDeviceInfoRegistry::create(); });
}

void freeXCPDeviceInfosMemory(XCPDeviceInfo* info) {
  guardedVoid("freeXCPDeviceInfosMemory", [&] { XCPDeviceInfoRegistry::free(info); });
}

void setXCPDeviceInfos(XCPDeviceInfo* info, int addressGranularity, int maxCto, int maxDto, int protocolVersion,
                       int transportVersion, int daqConfigType, int overloadIndicationType, int maxDaq,
                       int maxEventChannel, int minDaq, int optimisationType, int addressExtensionType,
                       int identificationFieldType, int slaveBlockMode, int byteOrderLE, int prescalerSupported,
                       int resumeSupported, int timeStampSupported, int pidOffSupported) {
  constexpr const char* kMethod = "setXCPDeviceInfos";
  guardedVoid(kMethod, [&] {
    onRecord(info, kMethod, [&](XCPDeviceInfo& r) {
      r.addressGranularity = static_cast<uint8_t>(addressGranularity);
      r.maxCto = static_cast<uint8_t>(maxCto);
      r.maxDto = static_cast<uint16_t>(maxDto);
      r.protocolVersion = static_cast<uint8_t>(protocolVersion);
      r.transportVersion = static_cast<uint8_t>(transportVersion);
      r.daqConfigType = static_cast<uint8_t>(daqConfigType);
      r.overloadIndicationType = static_cast<uint8_t>(overloadIndicationType);
      r.maxDaq = static_cast<uint16_t>(maxDaq);
      r.maxEventChannel = static_cast<uint16_t>(maxEventChannel);
      r.minDaq = static_cast<uint8_t>(minDaq);
      r.optimasationType = static_cast<uint8_t>(optimisationType);
      r.addressExtensionType = static_cast<uint8_t>(addressExtensionType);
      r.identificationFieldType = static_cast<uint8_t>(identificationFieldType);
      r.slaveBlockMode = flag(slaveBlockMode);
      r.isByteOrderLE = flag(byteOrderLE);
      r.prescalerSupported = flag(prescalerSupported);
      r.resumeSupported = flag(resumeSupported);
      r.timeStampSupported = flag(timeStampSupported);
      r.pidOffSupported = flag(pidOffSupported);
    });
  });
}

void setXCPonCanDeviceInfos(XCPDeviceInfo* info, int transportId, int canChannel, int64_t canIdMaster, int canIdSlave,
                            int maxDlc, int idMasterExtended, int idSlaveExtended) {
  constexpr const char* kMethod = "setXCPonCanDeviceInfos";
  guardedVoid(kMethod, [&] {
    onRecord(info, kMethod, [&](XCPDeviceInfo& r) {
      r.canTransportId = static_cast<uint16_t>(transportId);
      r.canChannel = static_cast<uint8_t>(canChannel);
      r.canIdMaster = static_cast<uint32_t>(canIdMaster);
      r.canIdSlave = static_cast<uint32_t>(canIdSlave);
      r.canMaxDlc = flag(maxDlc);
      r.canIdMasterExtended = flag(idMasterExtended);
      r.canIdSlaveExtended = flag(idSlaveExtended);
    });
  });
}

#define KRNX_XCP_RECORD_GETTER(name, field)                                              \
  int name(const XCPDeviceInfo* info) {                                                  \
    return readRecord<int>(info, #name, [](const XCPDeviceInfo& r) { return r.field; }); \
  }
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetAddressGranularity, addressGranularity)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetMaxCto, maxCto)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetMaxDto, maxDto)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetProtocolVersion, protocolVersion)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetTransportVersion, transportVersion)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetDaqConfigType, daqConfigType)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetOverloadIndicationType, overloadIndicationType)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetMaxDaq, maxDaq)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetMaxEventChannel, maxEventChannel)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetMinDaq, minDaq)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetOptimasationType, optimasationType)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetAddressExtensionType, addressExtensionType)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetIdentificationFieldType, identificationFieldType)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetSlaveBlockMode, slaveBlockMode)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetIsByteOrderLE, isByteOrderLE)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetPrescalerSupported, prescalerSupported)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetResumeSupported, resumeSupported)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetTimeStampSupported, timeStampSupported)
KRNX_XCP_RECORD_GETTER(xcpDeviceInfoGetPidOffSupported, pidOffSupported)
#undef KRNX_XCP_RECORD_GETTER

// ---- the analysis ------------------------------------------------------------------------------

XCPDeviceAnalyzer* createXCPDeviceAnalyzer(const char* slaveAddress, uint16_t slavePort) {
  constexpr const char* kMethod = "createXCPDeviceAnalyzer";
  return guarded(kMethod, static_cast<XCPDeviceAnalyzer*>(nullptr), [&]() -> XCPDeviceAnalyzer* {
    in_addr parsed{};
    const std::string address = ExportSupport::text(slaveAddress);
    if (!XCPDeviceInfoReader::parseSlaveAddress(address, parsed)) {
      logRefused(kMethod, "No IPv4 address of an XCP slave: \"" + address + "\"");
      return nullptr;
    }
    std::shared_ptr<XCPDeviceAnalyzer> analyzer(new XCPDeviceInfoReader(address, slavePort),
                                                [](XCPDeviceAnalyzer* a) { a->release(); });
    const IXCPEventChannelList* list =
        analyzerLists().add(std::shared_ptr<const IXCPEventChannelList>(analyzer, analyzer->getXCPEventChannels()));
    XCPDeviceAnalyzer* handle = analyzers().add(std::move(analyzer));
    AnalyzerListHandles& lists = analyzerListHandles();
    const std::lock_guard<std::mutex> lock(lists.mutex);
    lists.byAnalyzer[ExportHandles::numberOf(handle)] = ExportHandles::numberOf(list);
    return handle;
  });
}

void setLocalPortToAnalyzer(XCPDeviceAnalyzer* analyzer, int port) {
  onAnalyzer(analyzer, "setLocalPortToAnalyzer", 0, [&](XCPDeviceInfoReader& a) {
    if (port < -1 || port > 65535) {
      logRefused("setLocalPortToAnalyzer", "No port: " + std::to_string(port));
      return 0;
    }
    a.setLocalPort(port);
    return 0;
  });
}

bool analyzeXCPDevice(XCPDeviceAnalyzer* analyzer) {
  return onAnalyzer(analyzer, "analyzeXCPDevice", false, [](XCPDeviceInfoReader& a) { return a.analyzeDevice(); });
}

void setOutputLevelToAnalyzer(XCPDeviceAnalyzer* analyzer, int level) {
  onAnalyzer(analyzer, "setOutputLevelToAnalyzer", 0, [&](XCPDeviceInfoReader& a) {
    a.setOutputLevel(level);
    return 0;
  });
}

void setXCPDeviceInfoToAnalyzer(XCPDeviceAnalyzer* analyzer, const XCPDeviceInfo* info) {
  constexpr const char* kMethod = "setXCPDeviceInfoToAnalyzer";
  onAnalyzer(analyzer, kMethod, 0, [&](XCPDeviceInfoReader& a) {
    XCPDeviceInfo copy;
    if (copyRecord(info, copy, kMethod)) a.setXCPDeviceInfo(copy);
    return 0;
  });
}

void getXCPDeviceInfoFromAnalyzer(XCPDeviceAnalyzer* analyzer, XCPDeviceInfo* info) {
  constexpr const char* kMethod = "getXCPDeviceInfoFromAnalyzer";
  onAnalyzer(analyzer, kMethod, 0, [&](XCPDeviceInfoReader& a) {
    XCPDeviceInfo values;
    a.getXCPDeviceInfo(values);
    onRecord(info, kMethod, [&](XCPDeviceInfo& r) { copyXcpDevicePart(values, r); });
    return 0;
  });
}

const IXCPEventChannelList* getXCPEventChannels(XCPDeviceAnalyzer* analyzer) {
  return onAnalyzer(analyzer, "getXCPEventChannels", static_cast<const IXCPEventChannelList*>(nullptr),
                    [analyzer](XCPDeviceInfoReader&) -> const IXCPEventChannelList* {
                      AnalyzerListHandles& lists = analyzerListHandles();
                      const std::lock_guard<std::mutex> lock(lists.mutex);
                      const auto it = lists.byAnalyzer.find(ExportHandles::numberOf(analyzer));
                      return it == lists.byAnalyzer.end()
                                 ? nullptr
                                 : ExportHandles::handleOf<const IXCPEventChannelList>(it->second);
                    });
}

void releaseXCPDeviceAnalyzer(XCPDeviceAnalyzer* analyzer) {
  constexpr const char* kMethod = "releaseXCPDeviceAnalyzer";
  guardedVoid(kMethod, [&] {
    std::shared_ptr<XCPDeviceAnalyzer> taken = analyzers().take(analyzer);
    if (!taken) return logRefused(kMethod, "Not an XCP device analyzer of the library");
    uintptr_t list = 0;
    {
      AnalyzerListHandles& lists = analyzerListHandles();
      const std::lock_guard<std::mutex> lock(lists.mutex);
      const auto it = lists.byAnalyzer.find(ExportHandles::numberOf(analyzer));
      if (it != lists.byAnalyzer.end()) {
        list = it->second;
        lists.byAnalyzer.erase(it);
      }
    }
    channels().forget(list);
    analyzerLists().take(ExportHandles::handleOf<const IXCPEventChannelList>(list));
    // The analyzer goes with the last copy: here, or when a call still running on it ends.
  });
}

int hasErrors(XCPDeviceAnalyzer* analyzer) {
  return onAnalyzer(analyzer, "hasErrors", 0, [](XCPDeviceInfoReader& a) { return a.hasErrors() ? 1 : 0; });
}

int hasWarnings(XCPDeviceAnalyzer* analyzer) {
  return onAnalyzer(analyzer, "hasWarnings", 0, [](XCPDeviceInfoReader& a) { return a.hasWarnings() ? 1 : 0; });
}

const char* getErrorMessages(XCPDeviceAnalyzer* analyzer) {
  return onAnalyzer(analyzer, "getErrorMessages", kEmpty, [](XCPDeviceInfoReader& a) { return a.getErrorMessages(); });
}

const char* getWarningMessages(XCPDeviceAnalyzer* analyzer) {
  return onAnalyzer(analyzer, "getWarningMessages", kEmpty,
                    [](XCPDeviceInfoReader& a) { return a.getWarningMessages(); });
}

// ---- the logger's analysis ---------------------------------------------------------------------

int makeXcpOnCanDeviceAnalysis(IKRNXFunctions* functions, const XCPDeviceInfo* info) {
  constexpr const char* kMethod = "makeXcpOnCanDeviceAnalysis";
  return guarded(kMethod, 0, [&]() -> int {
    KRNXClient* client = ExportSupport::clientOf(functions, kMethod);
    if (client == nullptr) return 0;
    XCPDeviceInfo copy;
    if (!copyRecord(info, copy, kMethod)) return 0;
    return client->makeXcpOnCanDeviceAnalysis(&copy);
  });
}

const IXCPEventChannelList* getXCPEventChannelsFromLogger(IKRNXFunctions* functions) {
  constexpr const char* kMethod = "getXCPEventChannelsFromLogger";
  return guarded(kMethod, static_cast<const IXCPEventChannelList*>(nullptr), [&]() -> const IXCPEventChannelList* {
    KRNXClient* client = ExportSupport::clientOf(functions, kMethod);
    if (client == nullptr) return nullptr;
    const ClientListKey key{client->getInstanceId(), client->getXCPEventChannelsFromLogger()};
    if (key.list == nullptr) return nullptr;
    // Lists of clients that are gone are let go, with their channels.
    for (uintptr_t dead : clientLists().forgetUnless(isLiveClientList)) channels().forget(dead);
    return ExportHandles::handleOf<const IXCPEventChannelList>(clientLists().handOut(key, sameClientList));
  });
}

// ---- event channels ----------------------------------------------------------------------------

int xcpChannelListGetSize(const IXCPEventChannelList* list) {
  constexpr const char* kMethod = "xcpChannelListGetSize";
  return guarded(kMethod, 0, [&]() -> int {
    const auto l = listOf(list, kMethod);
    return l ? l->getSize() : 0;
  });
}

const IXCPEventChannel* xcpChannelListGetEventChannel(const IXCPEventChannelList* list, uint16_t index) {
  constexpr const char* kMethod = "xcpChannelListGetEventChannel";
  return guarded(kMethod, static_cast<const IXCPEventChannel*>(nullptr), [&]() -> const IXCPEventChannel* {
    const auto l = listOf(list, kMethod);
    if (!l) return nullptr;
    if (l->getEventChannel(index) == nullptr) return nullptr;
    return ExportHandles::handleOf<const IXCPEventChannel>(channels().note(ExportHandles::numberOf(list), index));
  });
}

int xcpChannelGetChannelNumber(const IXCPEventChannel* channel) {
  return onChannel(channel, "xcpChannelGetChannelNumber",
                   [](const IXCPEventChannel& c) { return c.getChannelNumber(); });
}
int xcpChannelGetMaxDAQList(const IXCPEventChannel* channel) {
  return onChannel(channel, "xcpChannelGetMaxDAQList", [](const IXCPEventChannel& c) { return c.getMaxDAQList(); });
}
int xcpChannelGetTimeCycle(const IXCPEventChannel* channel) {
  return onChannel(channel, "xcpChannelGetTimeCycle", [](const IXCPEventChannel& c) { return c.getTimeCycle(); });
}
int xcpChannelGetTimeUnit(const IXCPEventChannel* channel) {
  return onChannel(channel, "xcpChannelGetTimeUnit", [](const IXCPEventChannel& c) { return c.getTimeUnit(); });
}
int xcpChannelGetPriority(const IXCPEventChannel* channel) {
  return onChannel(channel, "xcpChannelGetPriority", [](const IXCPEventChannel& c) { return c.getPriority(); });
}

}  // extern "C"
