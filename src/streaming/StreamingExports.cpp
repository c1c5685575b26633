// The exported functions of the streaming library: lifecycle and logging, the plain forwarders
// to the streaming object's operations, the C listeners and the channel-list accessors. Each
// checks its handle and keeps every exception on this side.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "client/base/ClientLanguage.h"
#include "common/ClientLogHandler.h"
#include "streaming/ChannelListRegistry.h"
#include "streaming/KRNXStreaming.h"
#include "streaming/StreamingLibrary.h"
#include "streaming/StreamingErrors.h"
#include "streaming/StreamingListenerFunctionPointersWrapper.h"
#include "streaming/StreamingLog.h"

namespace {

const char* const kNotLive = "Not a live streaming object";

void logRefused(const char* method, const std::string& text) noexcept {
  try {
    StreamingLog::error({}, method, text, StreamingLog::Copies::OwnOnly);
  } catch (...) {
  }
}

template <typename Result, typename Body>
Result guarded(const char* method, Result failed, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    logRefused(method, std::string("Unknown exception occurred! ") + e.what());
  } catch (...) {
    logRefused(method, "Unknown exception occurred! ");
  }
  return failed;
}

// Calls the body with the live object behind the handle; failed (and a log line) otherwise.
template <typename Result, typename Body>
Result call(const char* method, IKRNXStreaming* handle, Result failed, Body&& body) noexcept {
  return guarded(method, failed, [&]() -> Result {
    KRNXStreaming* streaming = StreamingLibrary::live(handle);
    if (streaming == nullptr) {
      logRefused(method, kNotLive);
      return failed;
    }
    return body(*streaming);
  });
}

template <typename Body>
void callVoid(const char* method, IKRNXStreaming* handle, Body&& body) noexcept {
  call(method, handle, 0, [&](KRNXStreaming& s) {
    body(s);
    return 0;
  });
}

// The C listeners hosts added, each with the object it was added to.
std::mutex& listenersMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::unique_ptr<StreamingListenerFunctionPointersWrapper>>& cListeners() {
  // Never destroyed: at process exit a streaming object the host did not release still
  // delivers to its wrappers until the exit handler has stopped it.
  static auto* const list = new std::vector<std::unique_ptr<StreamingListenerFunctionPointersWrapper>>;
  return *list;
}
void freeListenersOf(const IKRNXStreaming* streaming) {
  const std::lock_guard<std::mutex> lock(listenersMutex());
  const auto ofObject = [streaming](const auto& wrapper) { return wrapper->streaming() == streaming; };
  std::erase_if(cListeners(), ofObject);
}

std::mutex stdOutMutex;

}  // namespace

extern "C" {

// ---- lifecycle and logging -----------------------------------------------------------------

IKRNXStreaming* getKRNXStreamingInterface(uint32_t forwardingDelayMs, int32_t addTimeBase) {
  return guarded("getKRNXStreamingInterface", static_cast<IKRNXStreaming*>(nullptr), [&]() -> IKRNXStreaming* {
    if (!StreamingLibrary::isUsable()) {
      logRefused("getKRNXStreamingInterface", "The streaming library did not start: no streaming object");
      return nullptr;
    }
    return StreamingLibrary::create(forwardingDelayMs, addTimeBase != 0);
  });
}

void releaseKRNXStreamingInterface(IKRNXStreaming* streaming) {
  guarded("releaseKRNXStreamingInterface", 0, [&] {
    if (streaming != nullptr) {
      KRNXStreaming* object = StreamingLibrary::live(streaming);
      if (object == nullptr) {
        logRefused("releaseKRNXStreamingInterface", kNotLive);
      } else if (!StreamingLibrary::release(object)) {
        logRefused("releaseKRNXStreamingInterface", "Not able to release the streaming object from callback thread");
        return 0;
      } else {
        freeListenersOf(streaming);
      }
    }
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(streaming));
    StreamingLog::info({}, "releaseKRNXStreamingInterface",
                       std::string("Released IKRNXStreaming at 0x") +
                           (address[0] == '0' && address[1] == 'x' ? address + 2 : address));
    return 0;
  });
}

void setLanguageID_SL(int32_t language) {
  // Only the texts follow the language: the host's locale stays as it set it.
  ClientLanguage::setLanguageID(language);
}

bool writeStreamingLogFile(const char* path, int32_t maxSize, int32_t backups) {
  return guarded("writeStreamingLogFile", false, [&] {
    ClientLogHandler::setMaxLogFileSize(maxSize);
    ClientLogHandler::setNumberOfBackups(backups);
    std::string name = path != nullptr ? path : "";
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    return ClientLogHandler::openLogFile(name);
  });
}

void writeStreamingLogToCout(int32_t on) { ClientLogHandler::setWriteToCout(on != 0); }

void writeStreamingLogToDebugView(int32_t on) {
  guarded("writeStreamingLogToDebugView", 0, [&] {
    ::writeLogToDebugView(on != 0);
    ClientLogHandler::setWriteToDebugView(on != 0);
    return 0;
  });
}

void lockStdOut(void) { stdOutMutex.lock(); }
void unlockStdOut(void) { stdOutMutex.unlock(); }

// ---- connection and channels -----------------------------------------------------------------

bool connectLogger_SL(IKRNXStreaming* streaming, int32_t count, const OnlineLoggerInfo* loggers) {
  StreamingLibrary::watchExitOfThisThread();
  return call("connectLogger_SL", streaming, false,
              [&](KRNXStreaming& s) { return s.connectLogger(count, loggers, true); });
}

void disconnectLogger_SL(IKRNXStreaming* streaming) {
  callVoid("disconnectLogger_SL", streaming, [](KRNXStreaming& s) { s.disconnectLogger(); });
}

const IChannelList* getChannelList(IKRNXStreaming* streaming) {
  return call("getChannelList", streaming, static_cast<const IChannelList*>(nullptr),
              [](KRNXStreaming& s) { return s.getChannelList(); });
}

bool isChannelStreamable(IKRNXStreaming* streaming, int32_t channelType, int32_t channel, int32_t mainboardNumber) {
  return call("isChannelStreamable", streaming, false, [&](KRNXStreaming& s) {
    return s.isChannelStreamable(channelType, static_cast<uint8_t>(channel), mainboardNumber);
  });
}

bool setChannelFilter(IKRNXStreaming* streaming, int32_t channelType, int32_t channel, bool activate,
                      int32_t mainboardNumber) {
  return call("setChannelFilter", streaming, false, [&](KRNXStreaming& s) {
    return s.setChannelFilter(channelType, static_cast<uint8_t>(channel), activate, mainboardNumber);
  });
}

// ---- filters -------------------------------------------------------------------------------

#define KRNX_FILTER_EXPORT(name, parameters, arguments)                                \
  void name parameters { callVoid(#name, streaming, [&](KRNXStreaming& s) { s.name arguments; }); }

KRNX_FILTER_EXPORT(addCANIdFilter, (IKRNXStreaming * streaming, uint8_t channel, uint32_t id), (channel, id))
KRNX_FILTER_EXPORT(removeCANIdFilter, (IKRNXStreaming * streaming, uint8_t channel, uint32_t id), (channel, id))
KRNX_FILTER_EXPORT(clearCANIdFilters, (IKRNXStreaming * streaming, uint8_t channel), (channel))
KRNX_FILTER_EXPORT(addFlexRayFrameIdFilter,
                   (IKRNXStreaming * streaming, uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                    uint32_t cycleRepetition),
                   (channel, frameId, baseCycle, cycleRepetition))
KRNX_FILTER_EXPORT(removeFlexRayFrameIdFilter,
                   (IKRNXStreaming * streaming, uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                    uint32_t cycleRepetition),
                   (channel, frameId, baseCycle, cycleRepetition))
KRNX_FILTER_EXPORT(clearFlexRayFrameIdFilters, (IKRNXStreaming * streaming, uint8_t channel), (channel))
KRNX_FILTER_EXPORT(addLINIdFilter, (IKRNXStreaming * streaming, uint8_t channel, uint32_t id), (channel, id))
KRNX_FILTER_EXPORT(removeLINIdFilter, (IKRNXStreaming * streaming, uint8_t channel, uint32_t id), (channel, id))
KRNX_FILTER_EXPORT(clearLINIdFilters, (IKRNXStreaming * streaming, uint8_t channel), (channel))
KRNX_FILTER_EXPORT(addMOSTCtrlFilter, (IKRNXStreaming * streaming, uint16_t source, uint16_t target), (source, target))
KRNX_FILTER_EXPORT(removeMOSTCtrlFilter, (IKRNXStreaming * streaming, uint16_t source, uint16_t target),
                   (source, target))
KRNX_FILTER_EXPORT(clearMOSTCtrlFilters, (IKRNXStreaming * streaming), ())
KRNX_FILTER_EXPORT(addMOSTDataFilter, (IKRNXStreaming * streaming, uint16_t source, uint16_t target), (source, target))
KRNX_FILTER_EXPORT(removeMOSTDataFilter, (IKRNXStreaming * streaming, uint16_t source, uint16_t target),
                   (source, target))
KRNX_FILTER_EXPORT(clearMOSTDataFilters, (IKRNXStreaming * streaming), ())
KRNX_FILTER_EXPORT(addEthernetTextFilter, (IKRNXStreaming * streaming, uint8_t channel, const char* text),
                   (channel, text))
KRNX_FILTER_EXPORT(removeEthernetTextFilter, (IKRNXStreaming * streaming, uint8_t channel, const char* text),
                   (channel, text))
KRNX_FILTER_EXPORT(clearEthernetFilters, (IKRNXStreaming * streaming, int32_t channel), (channel))
KRNX_FILTER_EXPORT(addSerialTextFilter, (IKRNXStreaming * streaming, uint8_t channel, const char* text),
                   (channel, text))
KRNX_FILTER_EXPORT(removeSerialTextFilter, (IKRNXStreaming * streaming, uint8_t channel, const char* text),
                   (channel, text))
KRNX_FILTER_EXPORT(clearSerialFilters, (IKRNXStreaming * streaming, int32_t channel), (channel))
KRNX_FILTER_EXPORT(addMIITextFilter, (IKRNXStreaming * streaming, uint8_t channel, const char* text), (channel, text))
KRNX_FILTER_EXPORT(removeMIITextFilter, (IKRNXStreaming * streaming, uint8_t channel, const char* text),
                   (channel, text))
KRNX_FILTER_EXPORT(clearMIIFilters, (IKRNXStreaming * streaming, int32_t channel), (channel))

#undef KRNX_FILTER_EXPORT

// ---- streaming -------------------------------------------------------------------------------

bool startDataStreaming(IKRNXStreaming* streaming) {
  StreamingLibrary::watchExitOfThisThread();
  return call("startDataStreaming", streaming, false, [](KRNXStreaming& s) { return s.startDataStreaming(); });
}

bool stopDataStreaming(IKRNXStreaming* streaming) {
  return call("stopDataStreaming", streaming, false, [](KRNXStreaming& s) { return s.stopDataStreaming(); });
}

bool useLoggerTimeZone(IKRNXStreaming* streaming, int32_t on) {
  return call("useLoggerTimeZone", streaming, false, [&](KRNXStreaming& s) { return s.useLoggerTimeZone(on); });
}

StreamingError getLastError_SL(IKRNXStreaming* streaming) {
  return call("getLastError_SL", streaming, StreamingError{StreamingErrors::kInvalidHandle, kNotLive},
              [](KRNXStreaming& s) { return s.getLastError(); });
}

const char* getQDAsciiVersion(IKRNXStreaming* streaming) {
  return call("getQDAsciiVersion", streaming, "", [](KRNXStreaming& s) { return s.getQDAsciiVersion(); });
}

void addStreamingListener(IKRNXStreaming* streaming, IKRNXStreamingListener* listener) {
  callVoid("addStreamingListener", streaming, [&](KRNXStreaming& s) { s.addStreamingListener(listener); });
}

void removeStreamingListener(IKRNXStreaming* streaming, IKRNXStreamingListener* listener) {
  callVoid("removeStreamingListener", streaming, [&](KRNXStreaming& s) { s.removeStreamingListener(listener); });
}

int64_t getSourceChannelIDOfMessage(IKRNXStreaming* streaming, const uint8_t* data) {
  return call("getSourceChannelIDOfMessage", streaming, int64_t{0},
              [&](KRNXStreaming& s) { return s.forwarder().sourceChannelIdOf(data); });
}

uint64_t getTimeStampOfMessage(IKRNXStreaming* streaming, const uint8_t* data) {
  return call("getTimeStampOfMessage", streaming, uint64_t{0},
              [&](KRNXStreaming& s) { return s.forwarder().timeStampOf(data); });
}

void addPureCStreamingListener(IKRNXStreaming* streaming, const StreamingListenerFunctions* table) {
  callVoid("addPureCStreamingListener", streaming, [&](KRNXStreaming& s) {
    if (table == nullptr) {
      logRefused("addPureCStreamingListener", "No listener table");
      return;
    }
    auto wrapper = std::make_unique<StreamingListenerFunctionPointersWrapper>(table, streaming);
    s.addStreamingListener(wrapper.get());
    const std::lock_guard<std::mutex> lock(listenersMutex());
    cListeners().push_back(std::move(wrapper));
  });
}

void removePureCStreamingListener(IKRNXStreaming* streaming, const StreamingListenerFunctions* table) {
  callVoid("removePureCStreamingListener", streaming, [&](KRNXStreaming& s) {
    std::unique_ptr<StreamingListenerFunctionPointersWrapper> wrapper;
    {
      const std::lock_guard<std::mutex> lock(listenersMutex());
      auto& list = cListeners();
      const auto it = std::find_if(list.begin(), list.end(), [&](const auto& listed) {
        return listed->table() == table && listed->streaming() == streaming;
      });
      if (it == list.end()) return;
      wrapper = std::move(*it);
      list.erase(it);
    }
    // Unregistered without the list's lock: the removal waits for a listener call under way,
    // and that call may itself add or remove a table, which takes the list's lock. The wrapper
    // goes with the removal, which frees it once no delivery can reach it.
    IKRNXStreamingListener* const listener = wrapper.get();
    s.removeOwnedListener(listener, std::shared_ptr<StreamingListenerFunctionPointersWrapper>(std::move(wrapper)));
  });
}

// ---- channel lists ---------------------------------------------------------------------------

uint64_t channelListGetSize_SL(const IChannelList* list) { return ChannelListRegistry::sizeOf(list); }

const IChannel* channelListGetChannel_SL(const IChannelList* list, int32_t index) {
  return ChannelListRegistry::channelAt(list, index);
}

int32_t channelGetType_SL(const IChannel* channel) { return ChannelListRegistry::typeOf(channel); }
int32_t channelGetIndex_SL(const IChannel* channel) { return ChannelListRegistry::indexOf(channel); }
int32_t channelGetMainboardNumber_SL(const IChannel* channel) { return ChannelListRegistry::mainboardNumberOf(channel); }
const char* channelGetName_SL(const IChannel* channel) { return ChannelListRegistry::nameOf(channel); }

}  // extern "C"
