#ifndef KRNXONLINESTREAMINGLIB_KRNXONLINESTREAMINGLIB_H
#define KRNXONLINESTREAMINGLIB_KRNXONLINESTREAMINGLIB_H

/* The functions a host calls in the streaming library, which receives live bus traffic from a
   connected logger or a cluster of loggers. Plain C; a C++ host may also drive the streaming
   object through the interface IKRNXStreaming below.

   Order of use: getKRNXStreamingInterface, add listeners (addPureCStreamingListener or
   addStreamingListener), connectLogger_SL, list the channels (getChannelList), activate the
   wanted ones (setChannelFilter) and narrow them by the per-bus filters, startDataStreaming;
   the listeners hear the records until stopDataStreaming; releaseKRNXStreamingInterface.

   Conventions:
   - The first argument is the streaming object. A null one, or one that was released, is
     refused with a log line and the function's failure result (false, null, 0, or code 47 in
     the error record).
   - Texts that go in are copied before the call returns; a null text counts as empty (a null
     filter text is ignored).
   - Texts and lists that come out belong to the library; each says how long it stays valid.
   - Listener calls: onMessage and onDataDiscarded come on the library's forwarder thread,
     onError on the data thread that saw its connection close, isAsciiListener on the thread
     that adds or removes a listener, on the one that starts the streaming and on the forwarder
     thread, onLoggerDropped on the thread that connects. A listener must not stop the
     streaming nor release the streaming object from inside a call: both are refused there.
   - Listener changes count from the next record: each record goes to the listeners registered
     when its delivery begins, also where the change is made inside a report (onDataDiscarded,
     onError, onLoggerDropped). A removal from another thread returns once no call can reach the
     listener any more. One from inside a listener call returns at once, whichever streaming
     object the listener belongs to:
     - inside a call of the listener's own streaming object, the record under way still reaches
       the listeners it began with: the removed listener may still hear that record, so the host
       frees it only once a later record of that object has come, or its streaming stopped;
     - inside a call of another streaming object, the removed listener is called no more, but
       for a call it may be in or entering then: the host frees it only once another listener of
       its own object has heard a record since the removal returned, or that object's streaming
       stopped. */

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "KRNXClientLib/KRNXRecords.h"

#ifndef KRNX_API
#if defined(__GNUC__)
#define KRNX_API __attribute__((visibility("default")))
#else
#define KRNX_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An error of the streaming object: code (0 none; the client library's status-text codes: 2 not
   connected, 47 not a live streaming object, 67 online streaming not connected (a logger sent no
   streaming configuration in time), 68 streaming protocol error, 69 socket error, 70 online
   streaming disabled, 71 firmware too old, 72 streaming aborted by the logger, 82 not one
   cluster) and its text in the language of setLanguageID_SL, with the details (the logger, its
   port, the time waited) on a line of their own where there are any. */
struct StreamingError {
  int32_t code;
  const char* text;
};

#ifdef __cplusplus
}
class IChannelList;
class IChannel;
class ITesttoolsChannelList;
class IKRNXStreamingListener;
class IKRNXStreaming;
extern "C" {
#else
typedef struct StreamingError StreamingError;
typedef struct IKRNXStreaming IKRNXStreaming;
typedef struct IKRNXStreamingListener IKRNXStreamingListener;
/* Lists and channels of the streaming library; a host reads them with the accessors below. */
#ifndef KRNXCLIENTLIB_HANDLE_ICHANNELLIST
#define KRNXCLIENTLIB_HANDLE_ICHANNELLIST
typedef struct IChannelList IChannelList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_ICHANNEL
#define KRNXCLIENTLIB_HANDLE_ICHANNEL
typedef struct IChannel IChannel;
#endif
#endif

/* A listener made of C functions. The table is not copied: the host keeps it alive and
   unchanged until it has removed it. Every entry must be set.
   - onMessage: one record, either as its one-line text (length without a terminator; the text
     is NUL-terminated as well) or as its record bytes from the big-endian length word on
     (without the sync word), and the name of its source channel. data and source are valid
     during the call only.
   - onError: an error while streaming (72: the logger closed a streaming connection; the
     streaming then stops by itself). The text is valid during the call.
   - onDataDiscarded: count received bytes of a port were dropped (a full receive buffer, data
     sent before the port's time base, damaged bytes or a container record that could not be
     unpacked, the rest of a record cut off when the logger closed the connection, or records
     not yet delivered when streaming stopped), in time order with that port's records;
     channels: the port's streamed channels, valid during the call.
   - isAsciiListener: non-zero for text lines, zero for record bytes.
   - onLoggerDropped: a cluster member whose streaming port refused the connection is left
     out of the streaming. */
struct StreamingListenerFunctions {
  void (*onMessage)(const uint8_t* data, uint32_t length, const char* source);
  void (*onError)(struct StreamingError error);
  void (*onDataDiscarded)(uint32_t count, const IChannelList* channels);
  int (*isAsciiListener)(void);
  void (*onLoggerDropped)(int32_t mainboardNumber);
};
#ifndef __cplusplus
typedef struct StreamingListenerFunctions StreamingListenerFunctions;
#endif

/* ---- Library ---------------------------------------------------------------------------- */

/* A new streaming object. forwardingDelayMs: how long a record waits for records of other ports
   that may come before it in time (0 delivers at once); no record waits much longer, whatever
   the time stamps of the records beside it. addTimeBase non-zero: each port's time
   base (the logger's time when the port was set up) is added to its records' time stamps.
   Null when the library could not start (its log says why: a client library older than it
   needs). Freed with releaseKRNXStreamingInterface. A process may also end with objects it did
   not release: their streaming stops as the process exits, and they are not freed; an exit
   does not wait for a connect under way, which then fails with the text "The process is
   ending". A child the process forks has none of its objects: they stay the parent's, whose
   streaming goes on, and the child neither uses, stops nor frees them, nor writes the log. */
KRNX_API IKRNXStreaming* getKRNXStreamingInterface(uint32_t forwardingDelayMs, int32_t addTimeBase);
/* Stops and disconnects, then frees the object; null is ignored. Refused (with a log line) from
   inside a listener call. */
KRNX_API void releaseKRNXStreamingInterface(IKRNXStreaming* streaming);
/* 0 German, 1 English (the default); other values give empty texts. */
KRNX_API void setLanguageID_SL(int32_t language);
/* Opens the library's own log file, with its size limit (bytes) and number of zipped backups. */
KRNX_API bool writeStreamingLogFile(const char* path, int32_t maxSize, int32_t backups);
/* Copies of every line of the library's own log to standard output or the debug sink. */
KRNX_API void writeStreamingLogToCout(int32_t on);
KRNX_API void writeStreamingLogToDebugView(int32_t on);
/* A lock for hosts that print while the library may print. */
KRNX_API void lockStdOut(void);
KRNX_API void unlockStdOut(void);

/* ---- Connection and channels ------------------------------------------------------------ */

/* Connects to count loggers (one logger, or the members of one cluster) with keep-alive on.
   The records are read during the call only. False with the reason in getLastError_SL; a logger
   whose first streaming port accepts but sends no streaming configuration within 10 s fails it
   with code 67. */
KRNX_API bool connectLogger_SL(IKRNXStreaming* streaming, int32_t count, const OnlineLoggerInfo* loggers);
/* Stops the streaming and ends the connection. */
KRNX_API void disconnectLogger_SL(IKRNXStreaming* streaming);
/* The channels the connected loggers can stream, numbered as the cluster numbers them; null
   when not connected. Valid until the next connect or the release. */
KRNX_API const IChannelList* getChannelList(IKRNXStreaming* streaming);
/* channelType: a CH_ code (2 CAN, 3 LIN, 4 serial, 5 Ethernet, 6 FlexRay, ...); channel: its
   number from 0 (low 8 bits); mainboardNumber -1: any logger. */
KRNX_API bool isChannelStreamable(IKRNXStreaming* streaming, int32_t channelType, int32_t channel,
                                  int32_t mainboardNumber);
/* Activates or deactivates a channel for the next start; false while streaming and for a
   channel that the logger's configuration does not stream. */
KRNX_API bool setChannelFilter(IKRNXStreaming* streaming, int32_t channelType, int32_t channel, bool activate,
                               int32_t mainboardNumber);

/* ---- Filters (taking effect at the next start) -------------------------------------------
   Per bus channel: a channel with filters passes only what a filter names. Clearing with
   0xFF (identifiers, frames) or -1 (texts) clears every channel of the bus. MOST addresses:
   0xFFFF stands for any. */
KRNX_API void addCANIdFilter(IKRNXStreaming* streaming, uint8_t channel, uint32_t id);
KRNX_API void removeCANIdFilter(IKRNXStreaming* streaming, uint8_t channel, uint32_t id);
KRNX_API void clearCANIdFilters(IKRNXStreaming* streaming, uint8_t channel);
/* cycleRepetition 0 is refused. */
KRNX_API void addFlexRayFrameIdFilter(IKRNXStreaming* streaming, uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                                      uint32_t cycleRepetition);
KRNX_API void removeFlexRayFrameIdFilter(IKRNXStreaming* streaming, uint8_t channel, uint32_t frameId,
                                         uint32_t baseCycle, uint32_t cycleRepetition);
KRNX_API void clearFlexRayFrameIdFilters(IKRNXStreaming* streaming, uint8_t channel);
KRNX_API void addLINIdFilter(IKRNXStreaming* streaming, uint8_t channel, uint32_t id);
KRNX_API void removeLINIdFilter(IKRNXStreaming* streaming, uint8_t channel, uint32_t id);
KRNX_API void clearLINIdFilters(IKRNXStreaming* streaming, uint8_t channel);
KRNX_API void addMOSTCtrlFilter(IKRNXStreaming* streaming, uint16_t source, uint16_t target);
KRNX_API void removeMOSTCtrlFilter(IKRNXStreaming* streaming, uint16_t source, uint16_t target);
KRNX_API void clearMOSTCtrlFilters(IKRNXStreaming* streaming);
KRNX_API void addMOSTDataFilter(IKRNXStreaming* streaming, uint16_t source, uint16_t target);
KRNX_API void removeMOSTDataFilter(IKRNXStreaming* streaming, uint16_t source, uint16_t target);
KRNX_API void clearMOSTDataFilters(IKRNXStreaming* streaming);
KRNX_API void addEthernetTextFilter(IKRNXStreaming* streaming, uint8_t channel, const char* text);
KRNX_API void removeEthernetTextFilter(IKRNXStreaming* streaming, uint8_t channel, const char* text);
KRNX_API void clearEthernetFilters(IKRNXStreaming* streaming, int32_t channel);
KRNX_API void addSerialTextFilter(IKRNXStreaming* streaming, uint8_t channel, const char* text);
KRNX_API void removeSerialTextFilter(IKRNXStreaming* streaming, uint8_t channel, const char* text);
KRNX_API void clearSerialFilters(IKRNXStreaming* streaming, int32_t channel);
KRNX_API void addMIITextFilter(IKRNXStreaming* streaming, uint8_t channel, const char* text);
KRNX_API void removeMIITextFilter(IKRNXStreaming* streaming, uint8_t channel, const char* text);
KRNX_API void clearMIIFilters(IKRNXStreaming* streaming, int32_t channel);

/* ---- Streaming -------------------------------------------------------------------------- */

KRNX_API bool startDataStreaming(IKRNXStreaming* streaming);
/* True when streaming has stopped (or did not run); false from inside a listener call. Records
   not yet delivered (in the receive buffers or waiting for the listeners) are not delivered any
   more: they are reported through onDataDiscarded before the call returns. It returns once a
   listener call under way has returned and those reports are made; besides that it takes at
   most about 2 s (a port that goes on sending after STOP is drained for at most 2 s; the ports
   stop together). */
KRNX_API bool stopDataStreaming(IKRNXStreaming* streaming);
/* Texts in the logger's time zone (non-zero) or in UTC, from the next start on. */
KRNX_API bool useLoggerTimeZone(IKRNXStreaming* streaming, int32_t on);
/* The last error, which reading clears; the text stays valid until the next call. */
KRNX_API struct StreamingError getLastError_SL(IKRNXStreaming* streaming);
/* The version of the maker's ASCII text format of the text lines. */
KRNX_API const char* getQDAsciiVersion(IKRNXStreaming* streaming);
/* C++ listeners (IKRNXStreamingListener). The same listener may be added twice. */
KRNX_API void addStreamingListener(IKRNXStreaming* streaming, IKRNXStreamingListener* listener);
KRNX_API void removeStreamingListener(IKRNXStreaming* streaming, IKRNXStreamingListener* listener);
/* Inside onMessage, with the data pointer it received: the record's channel key (mainboard
   number × 2^32 + bus type × 256 + channel) and its time stamp (µs since 1970); 0 otherwise. */
KRNX_API int64_t getSourceChannelIDOfMessage(IKRNXStreaming* streaming, const uint8_t* data);
KRNX_API uint64_t getTimeStampOfMessage(IKRNXStreaming* streaming, const uint8_t* data);
/* A table added twice is called twice; each removal takes the first one added. */
KRNX_API void addPureCStreamingListener(IKRNXStreaming* streaming, const StreamingListenerFunctions* table);
KRNX_API void removePureCStreamingListener(IKRNXStreaming* streaming, const StreamingListenerFunctions* table);

/* ---- Channel lists of the streaming library ----------------------------------------------
   For the lists that getChannelList and onDataDiscarded hand out (the client library's channel
   accessors take only its own lists). A list or channel that is not live gives 0, null or the
   empty text. */
KRNX_API uint64_t channelListGetSize_SL(const IChannelList* list);
KRNX_API const IChannel* channelListGetChannel_SL(const IChannelList* list, int32_t index);
/* The CH_ code. */
KRNX_API int32_t channelGetType_SL(const IChannel* channel);
/* The number within the cluster's numbering, from 0: what the filter functions take. */
KRNX_API int32_t channelGetIndex_SL(const IChannel* channel);
KRNX_API int32_t channelGetMainboardNumber_SL(const IChannel* channel);
KRNX_API const char* channelGetName_SL(const IChannel* channel);

#ifdef __cplusplus
}

/* The streaming object and the listener as C++ interfaces; the operations keep this order. */
class IKRNXStreamingListener {
 public:
  virtual void onMessage(const uint8_t* data, uint32_t length, const char* source) = 0;
  virtual void onError(StreamingError error) = 0;
  virtual void onDataDiscarded(uint32_t count, const IChannelList* channels) = 0;
  virtual bool isAsciiListener() = 0;
  virtual void onLoggerDropped(int32_t mainboardNumber) = 0;

 protected:
  ~IKRNXStreamingListener() = default;
};

class IKRNXStreaming {
 public:
  virtual bool connectLogger(int32_t count, const OnlineLoggerInfo* loggers, bool keepAlive) = 0;
  /* Addresses separated by ";". */
  virtual bool connectLogger(const char* addresses, bool keepAlive) = 0;
  virtual void disconnectLogger() = 0;
  virtual const IChannelList* getChannelList() = 0;
  virtual const ITesttoolsChannelList* getTesttoolsChannelList() = 0;
  virtual bool isChannelStreamable(int32_t channelType, uint8_t channel, int32_t mainboardNumber) = 0;
  virtual bool setChannelFilter(int32_t channelType, uint8_t channel, bool activate, int32_t mainboardNumber) = 0;
  virtual void addCANIdFilter(uint8_t channel, uint32_t id) = 0;
  virtual void removeCANIdFilter(uint8_t channel, uint32_t id) = 0;
  virtual void clearCANIdFilters(uint8_t channel) = 0;
  virtual void addFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                                       uint32_t cycleRepetition) = 0;
  virtual void removeFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                                          uint32_t cycleRepetition) = 0;
  virtual void clearFlexRayFrameIdFilters(uint8_t channel) = 0;
  virtual void addLINIdFilter(uint8_t channel, uint32_t id) = 0;
  virtual void removeLINIdFilter(uint8_t channel, uint32_t id) = 0;
  virtual void clearLINIdFilters(uint8_t channel) = 0;
  virtual void addMOSTCtrlFilter(uint16_t source, uint16_t target) = 0;
  virtual void removeMOSTCtrlFilter(uint16_t source, uint16_t target) = 0;
  virtual void clearMOSTCtrlFilters() = 0;
  virtual void addMOSTDataFilter(uint16_t source, uint16_t target) = 0;
  virtual void removeMOSTDataFilter(uint16_t source, uint16_t target) = 0;
  virtual void clearMOSTDataFilters() = 0;
  virtual void addEthernetTextFilter(uint8_t channel, const char* text) = 0;
  virtual void removeEthernetTextFilter(uint8_t channel, const char* text) = 0;
  virtual void clearEthernetFilters(int32_t channel) = 0;
  virtual void addSerialTextFilter(uint8_t channel, const char* text) = 0;
  virtual void removeSerialTextFilter(uint8_t channel, const char* text) = 0;
  virtual void clearSerialFilters(int32_t channel) = 0;
  virtual void addMIITextFilter(uint8_t channel, const char* text) = 0;
  virtual void removeMIITextFilter(uint8_t channel, const char* text) = 0;
  virtual void clearMIIFilters(int32_t channel) = 0;
  virtual bool startDataStreaming() = 0;
  virtual bool stopDataStreaming() = 0;
  virtual bool useLoggerTimeZone(int32_t on) = 0;
  virtual StreamingError getLastError() = 0;
  /* The first logger's name; valid until the next connect. */
  virtual const char* getLoggerName() = 0;
  virtual const char* getLibraryVersion() = 0;
  virtual const char* getQDAsciiVersion() = 0;
  virtual void setForwardingDelay(uint32_t milliseconds) = 0;
  virtual void addStreamingListener(IKRNXStreamingListener* listener) = 0;
  virtual void removeStreamingListener(IKRNXStreamingListener* listener) = 0;
  /* The time base of the port that carries the channel; 0 before a start. */
  virtual uint64_t getStreamTimeOfChannel(int32_t channelType, uint8_t channel) = 0;
  virtual bool isStreaming() = 0;
  virtual uint32_t getNumActivatedChannels() = 0;
  /* Receive buffers of the ports with MOST150 packet data or Ethernet: 1 to 41943040 bytes. */
  virtual bool setMost150BufferSize(int32_t bytes) = 0;
  virtual bool setEthernetBufferSize(int32_t bytes) = 0;
  virtual void registerMessageTypes() = 0;

 protected:
  ~IKRNXStreaming() = default;
};
#endif

#endif
