/*
 * Implements the creation, destruction and small thread-safe operations of a streaming object, and
 * the machinery that ends a run from outside the host's own stop call. Filter edits go through one
 * locked helper into a shared filter set, and listener changes go to the forwarder, after which
 * the listener mode is told again. Errors are kept in a one-slot record that is emptied by reading
 * it. An aborted run is ended on a separate stop thread that carries the run's number and does
 * nothing if that run is already over. Process exit takes a shorter path that needs only the
 * threads lock.
 */
#include "streaming/KRNXStreaming.h"

#include <cstdio>
#include <exception>

#include "client/base/ClientErrorTexts.h"
#include "common/ClientLogHandler.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/text/MessageTextFormatter.h"
#include "formats/text/QdASCIIFile.h"
#include "streaming/DataStreamingThread.h"
#include "streaming/StopStreamingThread.h"
#include "streaming/StreamingLog.h"
#include "streaming/StreamingMessageTypes.h"

namespace {

// The mutex is a function-local static, so it is constructed on first use, even if that happens
// during the initialisation of other static objects.
std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}
// Guarded by instanceMutex() and shared by all objects in the process. The first object gets 1,
// the second 2; numbers are not given back on destruction.
uint32_t nextInstanceNumber = 1;

uint32_t takeInstanceNumber() {
  const std::lock_guard<std::mutex> lock(instanceMutex());
  return nextInstanceNumber++;
}

ostrelin::IConversionFile* newQdAsciiWriter() { return new QdASCIIFile(); }

}  // namespace

KRNXStreaming::KRNXStreaming(uint32_t forwardingDelayMs, bool addTimeBase, std::shared_ptr<LoggerAccess> access)
    : access_(access ? std::move(access) : std::make_shared<ClientLibraryAccess>()), addTimeBase_(addTimeBase) {
  // Kept as a member because getQDAsciiVersion hands out a pointer into this string.
  asciiFormatVersion_ = MessageTextFormatter::getTextFormatVersion();
  instanceNumber_ = takeInstanceNumber();
  // Needs instanceNumber_, so the number is taken first. The forwarder gets a reference to this
  // object and must therefore end before the object's members do.
  forwarder_ = std::make_unique<MessageForwarderThread>(*this, forwardingDelayMs, instanceNumber_);
  char address[32];
  // The cast picks the interface part of the object, so the logged address is the pointer a host
  // holds, which can differ from that of the whole object when there are several bases.
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(static_cast<IKRNXStreaming*>(this)));
  // The form of %p depends on the platform: "0x7f10" loses its first two characters here and
  // "00007F10" stays whole, so the text shows a single 0x prefix either way.
  log(LogLevel::Info, "getKRNXStreamingInterface", std::string("Created new IKRNXStreaming at 0x") +
                                                       (address[0] == '0' && address[1] == 'x' ? address + 2 : address));
}

KRNXStreaming::~KRNXStreaming() {
  log(LogLevel::Info, "KRNXStreaming::~KRNXStreaming", "destroy KRNXStreaming", true);
  // An exception that left a destructor would end the process, so whatever the stopping steps
  // throw is held here.
  try {
    disconnectLogger();
    // Stops of aborted streamings may still be on their way: they are the last users of this
    // object besides the caller, and they need the operation lock, which is free here.
    stop();
    joinStopThreads();
  } catch (...) {
    // Destruction goes on: what follows only frees.
  }
  // Reset by hand while every member still exists. Left to the implicit destruction, which runs in
  // reverse order of declaration, the forwarder would outlive the name mutex, the filter set and
  // others declared after it.
  forwarder_.reset();
  client_.reset();
}

void KRNXStreaming::log(LogLevel level, const std::string& method, const std::string& text, bool ownOnly) {
  std::string identity;
  {
    // The name is copied in a scope of its own, so the log is written without the name lock and a
    // slow write holds up nobody who needs the name.
    const std::lock_guard<std::mutex> lock(nameMutex_);
    identity = connectionName_;
  }
  StreamingLog::write(level, identity, method, text, ownOnly ? StreamingLog::Copies::OwnOnly : StreamingLog::Copies::Both);
}

std::string KRNXStreaming::connectionName() {
  const std::lock_guard<std::mutex> lock(nameMutex_);
  return connectionName_;
}

// ---- errors ---------------------------------------------------------------------------------

void KRNXStreaming::setError(int32_t code, const std::string& extra) {
  setErrorText(code, ClientErrorTexts::getClientMessageText(code, extra));
}

// Code and text change under one lock, so a reader never gets the code of one error with the text
// of another. Only the latest error is kept.
void KRNXStreaming::setErrorText(int32_t code, const std::string& text) {
  const std::lock_guard<std::mutex> lock(errorMutex_);
  errorCode_ = code;
  errorText_ = text;
}

StreamingError KRNXStreaming::getLastError() {
  const std::lock_guard<std::mutex> lock(errorMutex_);
  // The record is cleared below, so the returned pointer refers to this second copy. It stays
  // valid until the next getLastError on this object, which overwrites the copy. After one error,
  // the first call returns its code and the second returns 0 with an empty text.
  handedOutErrorText_ = errorText_;
  const StreamingError error{errorCode_, handedOutErrorText_.c_str()};
  errorCode_ = 0;
  errorText_.clear();
  return error;
}

// ---- small operations -----------------------------------------------------------------------

const char* KRNXStreaming::getLoggerName() { return loggerName_.c_str(); }

void KRNXStreaming::setForwardingDelay(uint32_t milliseconds) {
  if (forwarder_) forwarder_->setForwardingDelay(milliseconds);
}

uint64_t KRNXStreaming::getStreamTimeOfChannel(int32_t channelType, uint8_t channel) {
  // The loop works on a list of shared pointers, which keeps each data thread object alive while
  // it is asked. The mainboard takes no part in the match: the first thread with this type and
  // index decides. With no match the result is 0.
  for (const std::shared_ptr<DataStreamingThread>& thread : dataThreads()) {
    for (const StreamingChannel& candidate : thread->getPortChannels())
      if (candidate.getChType() == channelType && candidate.getIndex() == channel) return thread->getTimeBase();
  }
  return 0;
}

uint32_t KRNXStreaming::getNumActivatedChannels() {
  // The list and the selection are read under the same lock that filter changes take, so the count
  // never reflects a half-made change.
  const std::lock_guard<std::mutex> lock(filterMutex_);
  uint32_t count = 0;
  for (const StreamingChannel& channel : channelList_)
    if (filterSet_.isChannelSelected(channel)) ++count;
  return count;
}

bool KRNXStreaming::setMost150BufferSize(int32_t bytes) {
  // Accepts 1 to 41943040 bytes (40 MiB), both included. 0 or 41943041 returns false and leaves
  // the earlier size in force.
  if (bytes < 1 || bytes > kMaximumBufferSize) return false;
  most150BufferSize_.store(bytes);
  return true;
}

bool KRNXStreaming::setEthernetBufferSize(int32_t bytes) {
  if (bytes < 1 || bytes > kMaximumBufferSize) return false;
  ethernetBufferSize_.store(bytes);
  return true;
}

void KRNXStreaming::registerMessageTypes() {
  registerStreamingMessageTypes();
  // Registers the text writer once: a second registration of the id changes nothing.
  registerFormat(QdASCIIFile::formatDescription(), &newQdAsciiWriter);
}

bool KRNXStreaming::useLoggerTimeZone(int32_t on) {
  // Any non-zero value switches the option on. The return value is the new setting, not success:
  // passing 0 stores false and returns false.
  useLoggerTimeZone_.store(on != 0);
  return on != 0;
}

// ---- filters ----------------------------------------------------------------------------------

template <typename Change>
void KRNXStreaming::changeFilters(Change&& change) {
  // The add, remove and clear methods below run their change here with the lock held throughout.
  // The mutex is not recursive, so a change must not call anything that takes the filter lock
  // again, such as getNumActivatedChannels.
  const std::lock_guard<std::mutex> lock(filterMutex_);
  change(filterSet_);
}

void KRNXStreaming::addCANIdFilter(uint8_t channel, uint32_t id) {
  // Capturing by reference is fine because the change runs before changeFilters returns and is not
  // stored.
  changeFilters([&](StreamingFilterSet& f) { f.addCANIdFilter(channel, id); });
}
void KRNXStreaming::removeCANIdFilter(uint8_t channel, uint32_t id) {
  changeFilters([&](StreamingFilterSet& f) { f.removeCANIdFilter(channel, id); });
}
void KRNXStreaming::clearCANIdFilters(uint8_t channel) {
  changeFilters([&](StreamingFilterSet& f) { f.clearCANIdFilters(channel); });
}
void KRNXStreaming::addFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                                            uint32_t cycleRepetition) {
  changeFilters([&](StreamingFilterSet& f) { f.addFlexRayFrameIdFilter(channel, frameId, baseCycle, cycleRepetition); });
}
void KRNXStreaming::removeFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                                               uint32_t cycleRepetition) {
  changeFilters(
      [&](StreamingFilterSet& f) { f.removeFlexRayFrameIdFilter(channel, frameId, baseCycle, cycleRepetition); });
}
void KRNXStreaming::clearFlexRayFrameIdFilters(uint8_t channel) {
  changeFilters([&](StreamingFilterSet& f) { f.clearFlexRayFrameIdFilters(channel); });
}
void KRNXStreaming::addLINIdFilter(uint8_t channel, uint32_t id) {
  changeFilters([&](StreamingFilterSet& f) { f.addLINIdFilter(channel, id); });
}
void KRNXStreaming::removeLINIdFilter(uint8_t channel, uint32_t id) {
  changeFilters([&](StreamingFilterSet& f) { f.removeLINIdFilter(channel, id); });
}
void KRNXStreaming::clearLINIdFilters(uint8_t channel) {
  changeFilters([&](StreamingFilterSet& f) { f.clearLINIdFilters(channel); });
}
// MOST filters are given as a source and target pair without a channel, which is why the matching
// clear takes no argument.
void KRNXStreaming::addMOSTCtrlFilter(uint16_t source, uint16_t target) {
  changeFilters([&](StreamingFilterSet& f) { f.addMOSTCtrlFilter(source, target); });
}
void KRNXStreaming::removeMOSTCtrlFilter(uint16_t source, uint16_t target) {
  changeFilters([&](StreamingFilterSet& f) { f.removeMOSTCtrlFilter(source, target); });
}
void KRNXStreaming::clearMOSTCtrlFilters() {
  changeFilters([&](StreamingFilterSet& f) { f.clearMOSTCtrlFilters(); });
}
void KRNXStreaming::addMOSTDataFilter(uint16_t source, uint16_t target) {
  changeFilters([&](StreamingFilterSet& f) { f.addMOSTDataFilter(source, target); });
}
void KRNXStreaming::removeMOSTDataFilter(uint16_t source, uint16_t target) {
  changeFilters([&](StreamingFilterSet& f) { f.removeMOSTDataFilter(source, target); });
}
void KRNXStreaming::clearMOSTDataFilters() {
  changeFilters([&](StreamingFilterSet& f) { f.clearMOSTDataFilters(); });
}
// The text pointer is passed on as given; what null or an empty text means is up to the filter
// set.
void KRNXStreaming::addEthernetTextFilter(uint8_t channel, const char* text) {
  changeFilters([&](StreamingFilterSet& f) { f.addEthernetTextFilter(channel, text); });
}
void KRNXStreaming::removeEthernetTextFilter(uint8_t channel, const char* text) {
  changeFilters([&](StreamingFilterSet& f) { f.removeEthernetTextFilter(channel, text); });
}
// The channel is a signed 32-bit value here, unlike the 8-bit one of add and remove, so values
// outside 0 to 255 reach the filter set unchanged.
void KRNXStreaming::clearEthernetFilters(int32_t channel) {
  changeFilters([&](StreamingFilterSet& f) { f.clearEthernetFilters(channel); });
}
void KRNXStreaming::addSerialTextFilter(uint8_t channel, const char* text) {
  changeFilters([&](StreamingFilterSet& f) { f.addSerialTextFilter(channel, text); });
}
void KRNXStreaming::removeSerialTextFilter(uint8_t channel, const char* text) {
  changeFilters([&](StreamingFilterSet& f) { f.removeSerialTextFilter(channel, text); });
}
void KRNXStreaming::clearSerialFilters(int32_t channel) {
  changeFilters([&](StreamingFilterSet& f) { f.clearSerialFilters(channel); });
}
void KRNXStreaming::addMIITextFilter(uint8_t channel, const char* text) {
  changeFilters([&](StreamingFilterSet& f) { f.addMIITextFilter(channel, text); });
}
void KRNXStreaming::removeMIITextFilter(uint8_t channel, const char* text) {
  changeFilters([&](StreamingFilterSet& f) { f.removeMIITextFilter(channel, text); });
}
void KRNXStreaming::clearMIIFilters(int32_t channel) {
  changeFilters([&](StreamingFilterSet& f) { f.clearMIIFilters(channel); });
}

// ---- listeners ------------------------------------------------------------------------------

void KRNXStreaming::addStreamingListener(IKRNXStreamingListener* listener) {
  if (listener == nullptr) return;
  forwarder_->addListener(listener);
  // Told after the list has changed, so that a mode worked out from the list includes the new
  // listener.
  tellListenerMode();
}

void KRNXStreaming::removeStreamingListener(IKRNXStreamingListener* listener) {
  // The host keeps ownership of its listener, so there is nothing for the forwarder to free.
  removeOwnedListener(listener, nullptr);
}

void KRNXStreaming::removeOwnedListener(IKRNXStreamingListener* listener, std::shared_ptr<void> owned) {
  if (listener == nullptr) return;
  // Ownership moves to the forwarder along with the removal, because a delivery may still be using
  // the listener. Freeing it here could pull it away from a running call.
  forwarder_->removeListener(listener, std::move(owned));
  tellListenerMode();
}

// ---- stop thread ----------------------------------------------------------------------------

void KRNXStreaming::startStopStreamingThread() {
  // Called on the forwarder thread of the aborted run, which a new run waits for: the run
  // number read here is the aborted run's.
  const uint64_t run = run_.load();
  // Declared before the lock guard and so destroyed after it: the finished threads are joined once
  // the mutex has been released.
  std::vector<std::unique_ptr<StopStreamingThread>> done;
  const std::lock_guard<std::mutex> lock(stopThreadMutex_);
  // A stop of an earlier abort may still wait for the operation lock, held by a stop of the
  // host's that is joining this very thread: only those that have run are joined (below, once
  // the lock is left).
  for (auto it = stopThreads_.begin(); it != stopThreads_.end();) {
    if ((*it)->hasRun()) {
      done.push_back(std::move(*it));
      it = stopThreads_.erase(it);
    } else {
      ++it;
    }
  }
  // The run number is captured by value, as run_ may have moved on by the time the thread works.
  // The thread also uses this object, which is why the destructor joins it.
  auto thread = std::make_unique<StopStreamingThread>([this, run] { stopAbortedRun(run); });
  if (thread->start() != 0) {
    log(LogLevel::Error, "KRNXStreaming::startStopStreamingThread", "Stop thread not started");
    return;
  }
  // Only started threads are kept. The lock has been held since before the start, so
  // joinStopThreads cannot swap the list between the start and this line.
  stopThreads_.push_back(std::move(thread));
}

void KRNXStreaming::stopAbortedRun(uint64_t run) {
  const std::lock_guard<std::recursive_mutex> lock(operationMutex_);
  // The host may have stopped that run while this waited for the lock, and started another,
  // which is not this stop's to end.
  if (run_.load() != run || !isStreaming()) {
    log(LogLevel::Info, "KRNXStreaming::stopAbortedRun", "The aborted streaming was stopped already");
    return;
  }
  stop();
}

void KRNXStreaming::stopForExit() {
  // Returns before the flag is set, so a call from a callback thread leaves later starts allowed.
  if (isCallbackThread()) return;
  // Set before waiting for the threads lock, so an operation that checks the flag during the wait
  // is already refused.
  endedForExit_.store(true);
  // Not under the operation lock: a connect holds it for as long as its logger takes to answer.
  // A start or stop under way is waited for; a stop of an aborted streaming that is still on its
  // way finds nothing streaming when it comes (it is not joined: it may be waiting for the
  // operation lock, and it uses nothing but the object, which is never freed at exit).
  const std::lock_guard<std::mutex> threads(threadsMutex_);
  if (!isStreaming()) return;
  // Runs with threadsMutex_ held, which is not recursive, so tearDown must not lock it itself.
  tearDown();
  // Taken only after the teardown, because threads that are being joined may need the flag lock to
  // finish.
  const std::lock_guard<std::mutex> flagLock(streamingFlagMutex_);
  streaming_ = false;
}

bool KRNXStreaming::endedForExit(int32_t code) {
  // While the process is not ending, the error record is left untouched, so an earlier error can
  // still be read.
  if (!endedForExit_.load()) return false;
  setError(code, "The process is ending");
  return true;
}

void KRNXStreaming::joinStopThreads() {
  std::vector<std::unique_ptr<StopStreamingThread>> threads;
  {
    const std::lock_guard<std::mutex> lock(stopThreadMutex_);
    // The list is emptied under the lock but joined outside it. Otherwise a stop thread could wait
    // for the forwarder thread while that one waits for this mutex in startStopStreamingThread,
    // and none would finish. The caller must not hold the operation lock, which a pending stop
    // needs.
    threads.swap(stopThreads_);
  }
  threads.clear();
}
