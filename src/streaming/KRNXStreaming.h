#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "common/ChannelMapping.h"
#include "common/ClientLogHandler.h"
#include "common/ChannelStartOffsets.h"
#include "device/base/ChannelList.h"
#include "device/base/TesttoolsChannelList.h"
#include "streaming/ChannelListRegistry.h"
#include "streaming/LoggerClient.h"
#include "streaming/MessageForwarderThread.h"
#include "streaming/StreamingChannel.h"
#include "streaming/StreamingEntries.h"
#include "streaming/StreamingFilterSet.h"

class DataStreamingThread;
class MessageBase;
class StopStreamingThread;

// The streaming object behind IKRNXStreaming: one connection (through a client object of the
// client library) to one logger or one cluster, the control connections to the loggers' first
// streaming ports that tell which channels stream on which ports, and while streaming one data
// thread per port with activated channels and the forwarder that merges their records by time
// and calls the listeners.
//
// States: not connected (after construction, disconnectLogger); connected (connectLogger);
// streaming (startDataStreaming until stopDataStreaming, disconnectLogger or destruction).
//
// Threads: every operation may be called from any thread. Start and stop are serialised by the
// operation lock; a stop (and a release) from a listener call, on one of the library's own
// threads, is refused. A logger that aborts a streaming connection is stopped from a stop thread
// of the object's, which ends that run only (not one the host started since); the destructor
// joins the stop threads before anything else. The object's threads are made
// and ended under the threads lock as well, which is all the exit handler takes: it waits for a
// start or a stop under way, never for a connect, which makes no threads.
//
// Locks, outer first: operation lock; threads lock; callback-thread lock; entries lock or
// streaming-flag lock; the filter lock and the error lock are taken alone; the data threads' and
// the forwarder's own locks are innermost. No lock of the object but the two outer ones is held
// while a data thread or the forwarder is joined.
class KRNXStreaming final : public IKRNXStreaming, public ForwarderOwner {
 public:
  static constexpr const char* kLibraryVersion = "5.0.4.1002";
  static constexpr int32_t kDefaultBufferSize = 2097152;
  static constexpr int32_t kMaximumBufferSize = 41943040;

  // access: the client library (null: the real one, through its exports).
  KRNXStreaming(uint32_t forwardingDelayMs, bool addTimeBase, std::shared_ptr<LoggerAccess> access = nullptr);
  ~KRNXStreaming();
  KRNXStreaming(const KRNXStreaming&) = delete;
  KRNXStreaming& operator=(const KRNXStreaming&) = delete;

  bool connectLogger(int32_t count, const OnlineLoggerInfo* loggers, bool keepAlive) override;
  bool connectLogger(const char* addresses, bool keepAlive) override;
  void disconnectLogger() override;
  const IChannelList* getChannelList() override;
  const ITesttoolsChannelList* getTesttoolsChannelList() override;
  bool isChannelStreamable(int32_t channelType, uint8_t channel, int32_t mainboardNumber) override;
  bool setChannelFilter(int32_t channelType, uint8_t channel, bool activate, int32_t mainboardNumber) override;

  void addCANIdFilter(uint8_t channel, uint32_t id) override;
  void removeCANIdFilter(uint8_t channel, uint32_t id) override;
  void clearCANIdFilters(uint8_t channel) override;
  void addFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                               uint32_t cycleRepetition) override;
  void removeFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                                  uint32_t cycleRepetition) override;
  void clearFlexRayFrameIdFilters(uint8_t channel) override;
  void addLINIdFilter(uint8_t channel, uint32_t id) override;
  void removeLINIdFilter(uint8_t channel, uint32_t id) override;
  void clearLINIdFilters(uint8_t channel) override;
  void addMOSTCtrlFilter(uint16_t source, uint16_t target) override;
  void removeMOSTCtrlFilter(uint16_t source, uint16_t target) override;
  void clearMOSTCtrlFilters() override;
  void addMOSTDataFilter(uint16_t source, uint16_t target) override;
  void removeMOSTDataFilter(uint16_t source, uint16_t target) override;
  void clearMOSTDataFilters() override;
  void addEthernetTextFilter(uint8_t channel, const char* text) override;
  void removeEthernetTextFilter(uint8_t channel, const char* text) override;
  void clearEthernetFilters(int32_t channel) override;
  void addSerialTextFilter(uint8_t channel, const char* text) override;
  void removeSerialTextFilter(uint8_t channel, const char* text) override;
  void clearSerialFilters(int32_t channel) override;
  void addMIITextFilter(uint8_t channel, const char* text) override;
  void removeMIITextFilter(uint8_t channel, const char* text) override;
  void clearMIIFilters(int32_t channel) override;

  bool startDataStreaming() override;
  bool stopDataStreaming() override;
  bool useLoggerTimeZone(int32_t on) override;
  StreamingError getLastError() override;
  const char* getLoggerName() override;
  const char* getLibraryVersion() override { return kLibraryVersion; }
  const char* getQDAsciiVersion() override { return asciiFormatVersion_.c_str(); }
  void setForwardingDelay(uint32_t milliseconds) override;
  void addStreamingListener(IKRNXStreamingListener* listener) override;
  void removeStreamingListener(IKRNXStreamingListener* listener) override;
  // The same, for a listener the library made (a C table's wrapper): `owned` is freed once no
  // delivery can reach the listener, also when it is removed from inside a listener call.
  void removeOwnedListener(IKRNXStreamingListener* listener, std::shared_ptr<void> owned);
  uint64_t getStreamTimeOfChannel(int32_t channelType, uint8_t channel) override;
  bool isStreaming() override;
  uint32_t getNumActivatedChannels() override;
  bool setMost150BufferSize(int32_t bytes) override;
  bool setEthernetBufferSize(int32_t bytes) override;
  void registerMessageTypes() override;

  // ForwarderOwner.
  void startStopStreamingThread() override;
  std::string connectionName() override;

  uint32_t getInstanceNumber() const { return instanceNumber_; }
  MessageForwarderThread& forwarder() { return *forwarder_; }
  // Whether the calling thread is one of this object's callback threads (forwarder, data
  // threads while streaming) or inside one of its listener calls on another thread (a kind
  // query, a drop report): such a thread must not stop the streaming nor release it.
  bool isCallbackThread();
  // At process exit, for an object its host still holds: the streaming stops and every thread
  // of the object ends; the object stays as it is otherwise, and nothing starts again (a start
  // is refused, a connect under way stops once its client is connected). It waits for a start
  // or stop under way, not for a connect. Nothing happens on one of its callback threads, which
  // cannot wait for itself.
  void stopForExit();
  // Sets the error record: code and its status text (a line break and extra after it when
  // extra is not empty).
  void setError(int32_t code, const std::string& extra = {});
  void setErrorText(int32_t code, const std::string& text);

 private:
  struct LoggerChannelConfig {
    bool success = false;
    StreamingChannelList channels;
    TesttoolsChannelList testtoolsChannels;
  };
  // What one control connection came to: its socket, refused, or failed.
  struct ControlConnection {
    enum class Result { Connected, Refused, Failed } result = Result::Failed;
    int socket = -1;
  };

  // Connection (KRNXStreamingConnection.cpp).
  bool connectLoggers(int32_t count, const OnlineLoggerInfo* loggers, bool keepAlive);
  bool connectByAddresses(const std::string& addresses, bool keepAlive);
  void disconnect();
  void readConfigurationFiles(int32_t count, const OnlineLoggerInfo* loggers, const std::string& mainboardNumber);

  // Control sockets and streaming configuration (KRNXStreamingControl.cpp).
  void buildLoggerEntries(int32_t count, const OnlineLoggerInfo* loggers);
  ControlConnection connectCtrlSocket(const LoggerEntry& entry);
  bool connectCtrlSockets();
  LoggerChannelConfig getLoggerChannelConfigFromLogger(size_t loggerIndex, const ChannelList& loggerChannels);
  bool readStreamingConfiguration();
  void closeControlSockets();
  const StreamingChannel* findChannel(int32_t channelType, uint8_t channel, int32_t mainboardNumber) const;

  // Start and stop (KRNXStreamingStart.cpp).
  bool start();
  bool stop();
  void createDataThreads();
  void tearDown();
  void closeForwarderThread();
  int32_t listenerMode();
  void tellListenerMode();
  std::vector<std::shared_ptr<DataStreamingThread>> dataThreads();
  void forgetCallbackThread(uint32_t id);

  // Whether the process is ending (stopForExit ran): sets the error of the operation that it
  // ends (code and its status text, with why).
  bool endedForExit(int32_t code);
  void log(LogLevel level, const std::string& method, const std::string& text, bool ownOnly = false);
  template <typename Change>
  void changeFilters(Change&& change);
  // The stop thread's work: stops the run numbered, if it still streams.
  void stopAbortedRun(uint64_t run);
  void joinStopThreads();

  std::shared_ptr<LoggerAccess> access_;

  std::mutex errorMutex_;
  int32_t errorCode_ = 0;
  std::string errorText_;
  std::string handedOutErrorText_;

  std::atomic<bool> connected_{false};
  std::string loggerName_;
  std::unique_ptr<MessageForwarderThread> forwarder_;
  std::atomic<int32_t> most150BufferSize_{kDefaultBufferSize};
  std::atomic<int32_t> ethernetBufferSize_{kDefaultBufferSize};

  std::mutex entriesMutex_;
  std::vector<LoggerEntry> loggerEntries_;

  std::mutex streamingFlagMutex_;
  bool streaming_ = false;

  StreamingChannelList channelList_;
  const ChannelListRegistry::Entry channelListLive_{&channelList_};
  TesttoolsChannelList testtoolsChannelList_;

  std::mutex filterMutex_;
  StreamingFilterSet filterSet_;

  uint32_t instanceNumber_ = 0;
  std::string asciiFormatVersion_;

  std::mutex callbackThreadMutex_;
  std::map<uint32_t, bool> callbackThreads_;

  std::atomic<bool> useLoggerTimeZone_{false};
  std::unique_ptr<LoggerClient> client_;
  std::map<int32_t, ChannelStartOffsets> channelStartsByMainboard_;
  std::map<int32_t, ChannelMapping> channelMappingByMainboard_;
  const bool addTimeBase_;
  std::map<int32_t, int64_t> clusterClockOffsets_;
  bool clusterMode_ = false;
  std::mutex nameMutex_;
  std::string connectionName_;

  std::recursive_mutex operationMutex_;
  // Held while the object's threads are made or ended (start, stop, teardown, exit).
  std::mutex threadsMutex_;
  std::atomic<bool> endedForExit_{false};

  // The number of the latest run (start), so that an abort's stop ends no later one.
  std::atomic<uint64_t> run_{0};
  std::mutex stopThreadMutex_;
  // Those not joined yet; one whose stop has not run may wait for the operation lock.
  std::vector<std::unique_ptr<StopStreamingThread>> stopThreads_;
};
