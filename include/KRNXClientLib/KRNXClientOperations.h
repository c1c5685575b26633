#ifndef KRNXCLIENTLIB_KRNXCLIENTOPERATIONS_H
#define KRNXCLIENTLIB_KRNXCLIENTOPERATIONS_H

/* The client's own operations as a host calls them: identity and error lists, connection and
   discovery, what the loggers tell about themselves, what the client does on them, and the
   registration of listener tables. Included by KRNXClientLib.h; including this header alone
   works as well.

   Every function takes the client as its first argument, through the view the function names:
   IKRNXClient (getKRNXClient, or the first view of getKRNXClient3) or IKRNXFunctions (the
   second view of getKRNXClient3). A handle that is not a live client's (null, released, or
   never handed out) is refused with a log line and the function's failure result: 0, null
   where the function says so, the empty text "" for other texts, or an ErrorInfo with code 47.

   Results: 1 success and 0 failure unless a function says otherwise; after a failure
   getLastError tells why. Texts that come out point into the client and stay valid until the
   next call of the same function on the same client (or of a function named beside it), or
   until the client is released; hosts never free them. Texts that go in are copied before the
   call returns; a null text counts as the empty text. Records handed in are read (or filled)
   during the call only. */

#include "KRNXClientLib/KRNXClientLib.h"

#ifdef __cplusplus
class IChannelList;
class IFalseMeasureSignalList;
class IFormatList;
class IRdbEventList;
extern "C" {
#else
/* Lists that belong to the library; a host reads them and never frees them. Each typedef is
   made once, whichever public header comes first. */
#ifndef KRNXCLIENTLIB_HANDLE_ICHANNELLIST
#define KRNXCLIENTLIB_HANDLE_ICHANNELLIST
typedef struct IChannelList IChannelList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IFALSEMEASURESIGNALLIST
#define KRNXCLIENTLIB_HANDLE_IFALSEMEASURESIGNALLIST
typedef struct IFalseMeasureSignalList IFalseMeasureSignalList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IFORMATLIST
#define KRNXCLIENTLIB_HANDLE_IFORMATLIST
typedef struct IFormatList IFormatList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IRDBEVENTLIST
#define KRNXCLIENTLIB_HANDLE_IRDBEVENTLIST
typedef struct IRdbEventList IRdbEventList;
#endif
#endif

/* ---- Listener tables -------------------------------------------------------------------- */

/* What a client tells its host, as a table of C functions. The host fills a table and keeps it
   alive and unchanged while it is registered; the library never copies or frees it. A null
   entry is allowed: the event is not passed on, and a question gets the answer no listener at
   all would give (go on, buffer not filled, no answer for a file or a text, do not stop).
   Calls come on the thread that raises the event; texts and records passed in are valid during
   the call only. Answers: an int "go on" is non-zero to go on and 0 to cancel; a text answer
   stays valid until the call returns; null gives no answer.

   The order is the host's binary interface: the download, deletion and stop-query entries close
   the table, after the 22 others.

   Which operations raise which entries (the data operations of KRNXDataOperations.h say theirs
   beside each function: downloads, resume, live download, getConfig, extractArchive):
   - scanNetworkForLogger, activateGatewayLoggerDetection: onLoggerDetected, onLoggerLost,
     onLoggerChanged (discovery's view of the loggers; nothing is answered).
   - connectLogger, connectLoggerKA, initialize, initOnlineForConfig: onMessage(1, text) with
     the members' steps; where a logger protects its data, onCredentialsRequest (answer
     "user/password", or "" to cancel the login), then onLoginFailed, onCredentialsMissing or
     onUserRightMissing, and onInvalidPwConfigFound for an unreadable password file.
   - logger operations that need a user right (setTime, deleteAllData, updateFirmware, ...):
     the same login entries when the right is missing.
   - deleteAllData, deleteSectionsByStartUpIds, deleteData: onDeleteProgress(percent) from 0,
     the mean of the loggers taking part (the answer is not used).
   - downloadBugReport: onBugReportProgress(percent, text), and onMemberBugReportProgress of the
     private table for each cluster member; 0 cancels (-1).
   - updateFirmware, updatePBFirmware: onFirmwareUpdateProgress(percent, step, subStep, text)
     and onFirmwareUpdateError(code) (the member forms of the private table for a cluster), and
     onFirmwareUpdateReconnected of the private table once the logger is back.
   - saveProperties: onFileExists for a settings file there already (as below).
   - long operations also tell their steps with onStatusText and onProgressText(-1, text).

   onDownloadProgress: percent -1 is the question whether a download goes on waiting for its
   transfers (a logger went away): non-zero waits on, 0 cancels; the bytes are those done so far
   (see downloadDataSpans), and the wait is bounded by the library's reconnect time-out.
   onFileExists without a listener (or with a null entry) keeps the file. */
struct KRNXClientListenerFunctionPointers {
  void (*onLoggerDetected)(const OnlineLoggerInfo* info);
  void (*onLoggerLost)(const OnlineLoggerInfo* info);
  void (*onLoggerChanged)(const OnlineLoggerInfo* info);
  int (*onProgress)(int percent);
  int (*onProgressText)(int percent, const char* text);
  void (*onStatusText)(const char* text);
  int (*onApprovalRequest)(void* subject, int kind);
  /* level: 1 status of a member's steps, 2 warning, 3 error. */
  void (*onMessage)(int level, const char* text);
  /* Answer 1 after writing a shorter path, at most capacity bytes with its NUL, into buffer. */
  int (*onPathTooLong)(char* buffer, int capacity);
  /* 1 overwrite, 2 overwrite this and every later one, 0 cancel the operation, -1 keep it,
     -2 keep this and every later one. */
  int (*onFileExists)(const char* path);
  /* "user/password" for that logger; the empty text cancels the login. */
  const char* (*onCredentialsRequest)(int mainboardNumber);
  void (*onInvalidPwConfigFound)(int mainboardNumber);
  void (*onLoginFailed)(void);
  void (*onCredentialsMissing)(void);
  void (*onUserRightMissing)(void);
  /* Too little room at path (freeBytes free, requiredBytes wanted): non-zero goes on, 0 cancels
     the operation; each operation says when it asks and how a cancel ends it. */
  int (*onLowDiskSpace)(uint64_t freeBytes, uint64_t requiredBytes, const char* path, const char* text);
  void (*onFirmwareUpdateProgress)(int percent, int step, int subStep, const char* text);
  void (*onFirmwareUpdateError)(int code);
  int (*onBugReportProgress)(int percent, const char* text);
  void (*onDownloadSize)(uint64_t bytes);
  void (*onConversionSize)(uint64_t amount);
  const char* (*onPasswordRequest)(int kind);
  int (*onDeleteProgress)(int percent);
  /* Non-zero stops the live download. */
  int (*onLiveDownloadStopQuery)(void);
  /* percent also -1 (transfers not all stable) and -2 (trace blocks being prepared). */
  int (*onDownloadProgress)(int percent, uint64_t bytesDone, uint64_t bytesTotal);
};

/* The second table, of the events of cluster members and of the library's own tools; same
   rules as the first. */
struct PrivListenerFunctionPointers {
  void (*onPrivateNotice)(void* subject);
  void (*onFirmwareUpdateReconnected)(bool reconnected);
  void (*onMemberFirmwareUpdateProgress)(int percent, int step, int subStep, const char* text, int mainboardNumber);
  void (*onMemberFirmwareUpdateError)(int code, int mainboardNumber);
  int (*onMemberBugReportProgress)(int percent, const char* text, int mainboardNumber);
  void (*onMemberFirmwareUpdateReconnected)(bool reconnected, int mainboardNumber);
  void (*onXcpDeviceAnalysisProgress)(int percent, const char* text);
  void (*onPrivateText)(void* subject);
  void (*onOutputRenamed)(const char* oldPath, const char* newPath);
  void (*onLastRecord)(const uint8_t* bytes, int length);
  void* (*onPrivateRequest)(void* subject, void* argument);
  void (*onPrivateSignal)(void* subject);
};
#ifndef __cplusplus
typedef struct KRNXClientListenerFunctionPointers KRNXClientListenerFunctionPointers;
typedef struct PrivListenerFunctionPointers PrivListenerFunctionPointers;
#endif

/* The library keeps one listener per table, shared by every client the table is added to: a
   table added twice to one client hears every event twice and must be removed twice; removing
   it from one client leaves it with the others. Removing a table a client does not hold does
   nothing. A private table gets a further listener with each addPrivateListener; each removal
   takes one. Null tables are refused with a log line. */
KRNX_API void addListener(IKRNXClient* client, const KRNXClientListenerFunctionPointers* table);
KRNX_API void removeListener(IKRNXClient* client, const KRNXClientListenerFunctionPointers* table);
KRNX_API void addPrivateListener(IKRNXFunctions* functions, const PrivListenerFunctionPointers* table);
KRNX_API void removePrivateListener(IKRNXFunctions* functions, const PrivListenerFunctionPointers* table);

/* ---- Identity, settings and error lists ------------------------------------------------- */

/* The client's instance number, 1 for the first client of the process. */
KRNX_API int32_t getInstanceId(IKRNXClient* client);
/* The errors the last conversion collected; an index outside the list gives code 59 and "".
   The text is valid until the client's next getLastError, getConversionError or
   getDownloadError. */
KRNX_API int32_t getNumConversionErrors(IKRNXClient* client);
KRNX_API struct ErrorInfo getConversionError(IKRNXClient* client, int32_t index);
/* The errors the last download or bug report collected; an index outside the list gives code 0
   and a null text. Same validity as above. */
KRNX_API int32_t getNumDownloadErrors(IKRNXClient* client);
KRNX_API struct ErrorInfo getDownloadError(IKRNXClient* client, int32_t index);
/* A new settings object with a copy of the client's settings, freed with
   freeClientPropertiesMemory; null when the client is busy. */
KRNX_API IClientProperties* getClientProperties(IKRNXClient* client);
/* The client takes a copy of the values; a settings object the library did not hand out (or
   freed) is refused with a log line. */
KRNX_API void setClientProperties(IKRNXClient* client, IClientProperties* properties);
/* Writes the client's settings file. */
KRNX_API void saveProperties(IKRNXClient* client, const char* path);
KRNX_API void enableClientLogOutput(IKRNXClient* client);
/* The client's false-measure signals, read with the falseMeasureSignal functions of
   KRNXAccessors.h; the list belongs to the client. */
KRNX_API IFalseMeasureSignalList* getFalseMeasureSignals(IKRNXClient* client);
/* Paths and names of the initialised client's image. getDeviceName gives the members' logger
   names joined by ";". getDeviceName and getQLXName share one text. */
KRNX_API const char* getReferenceDataBasePath(IKRNXClient* client);
KRNX_API const char* getConfigPath(IKRNXClient* client);
KRNX_API const char* getDeviceName(IKRNXClient* client);
KRNX_API const char* getQDTVersion(IKRNXClient* client);

/* ---- Connection, initialisation and discovery ------------------------------------------- */

KRNX_API void activateGatewayLoggerDetection(IKRNXClient* client);
/* One discovery cycle: the listeners hear loggers found, changed and lost. Returns at once while
   another cycle of the client runs. A fault inside the cycle is recorded (a crash report and a
   log line) and the call still returns. */
KRNX_API void scanNetworkForLogger(IKRNXClient* client);
KRNX_API void scanTerminalNetwork(IKRNXFunctions* functions);
/* The one logger the client works on; the record's texts are copied. */
KRNX_API void setDevice(IKRNXClient* client, const OnlineLoggerInfo* info);
/* The cluster the client works on: only the low 8 bits of count are used (a cluster has at most
   255 members; 256 names none). members: that many records, copied. */
KRNX_API void setQLXCluster(IKRNXClient* client, int32_t count, const OnlineLoggerInfo* members);
/* New connection data for the member with the record's mainboard number; the caller's record
   is left as it is. */
KRNX_API void updateDeviceInfos(IKRNXFunctions* functions, OnlineLoggerInfo info);
KRNX_API void setNextOfflineInitializationForConfig(IKRNXFunctions* functions);
/* Takes over the working folder, loggers and state of another, initialised client (a live
   IKRNXClient handle). */
KRNX_API int32_t initFromInstance(IKRNXFunctions* functions, IKRNXClient* other);
KRNX_API int32_t initOnlineForConfig(IKRNXFunctions* functions);
KRNX_API void interruptInit(IKRNXFunctions* functions);
/* connectLogger is connectLoggerKA with keep-alive on. */
KRNX_API int32_t connectLogger(IKRNXClient* client);
KRNX_API int32_t connectLoggerKA(IKRNXFunctions* functions, int32_t keepAlive);
KRNX_API void disconnectLogger(IKRNXClient* client);
KRNX_API int32_t isConnected(IKRNXClient* client);
KRNX_API int32_t unlockInterfaceMutex(IKRNXFunctions* functions);
/* The record of the logger at that address, from discovery or holding only the address; it
   belongs to the client and is rewritten by the next call. */
KRNX_API const OnlineLoggerInfo* getOnlineLoggerInfo(IKRNXClient* client, const char* ipAddress);

/* ---- Logger information (members named by their mainboard numbers) --------------------- */

KRNX_API const char* getFWVersion(IKRNXClient* client);
/* Fills one record per member, in member order, with the member's version text; the texts are
   valid until the next getVersions or getVersionString. Returns 1. */
KRNX_API int32_t getVersions(IKRNXClient* client, MemberValueRecord* records);
/* Each named member's configuration folder: for every record, the member of its mainboard
   number; 0 at the first record without a member (the rest stay as they were), else 1. The
   texts are valid until the client is initialised again or released. */
KRNX_API int32_t getConfigPaths(IKRNXFunctions* functions, MemberValueRecord* records, uint32_t count);
/* Null on failure. */
KRNX_API const char* getRequiredVersions(IKRNXFunctions* functions);
/* Every member's version text, one line each. */
KRNX_API const char* getVersionString(IKRNXFunctions* functions);
/* Fills one record per member, in member order (the caller sets mainboardNumber). */
KRNX_API int32_t getMemoryFillLevel(IKRNXClient* client, MemoryFillLevelInfo* records);
/* The first logger's time in seconds; 0 on failure. */
KRNX_API uint32_t getCurrentLoggerTime(IKRNXClient* client);
/* One line per member: "mainboard number|time", the master's followed by "|MASTER"; "BUSY"
   while another operation of the client runs. */
KRNX_API const char* getCurrentLoggerTimeString(IKRNXFunctions* functions);
KRNX_API const char* getCurrentLoggerTimeZone(IKRNXFunctions* functions);
KRNX_API const char* readCurrentTimeZone(IKRNXFunctions* functions);
KRNX_API uint32_t readMainboardNr(IKRNXFunctions* functions);
/* The lists belong to the client (the format list to the library). */
KRNX_API IChannelList* getLoggerChannels(IKRNXClient* client);
KRNX_API IRdbEventList* getEventList(IKRNXClient* client);
KRNX_API int32_t synchronizeRdb(IKRNXClient* client);
/* The path of one database merged from every reference database below the folder; "" when
   none was made. */
KRNX_API const char* mergeRDBs(IKRNXFunctions* functions, const char* folder);
KRNX_API IFormatList* getAvailableFormats(IKRNXClient* client);
KRNX_API int32_t isNewClientAvailableOnDevice(IKRNXFunctions* functions);
/* Any non-zero flag switches the check on. */
KRNX_API void checkMinClientVersion(IKRNXFunctions* functions, int32_t check);
/* The spy group of the logger configuration that holds the channel. */
KRNX_API struct SpyGroupInfo getSpyGroupInfosOfChannel(IKRNXFunctions* functions, int32_t channelType,
                                                       uint8_t channelIndex, int32_t mainboardNumber);
/* Shares its text with getDeviceName. */
KRNX_API const char* getQLXName(IKRNXFunctions* functions);
/* The time offset of that member; 0 when it cannot be read. */
KRNX_API int64_t getQLXOffsetForMbnr(IKRNXFunctions* functions, int32_t mainboardNumber);
KRNX_API const char* getQLXTmpDir(IKRNXFunctions* functions);
/* The ports the cluster master forwards for the online monitor of that member: ports must have
   room for KRNX_FORWARDED_PORTS_SIZE bytes and receives nine 16-bit ports in host order, then
   zeros; it is left as it was on failure. */
#define KRNX_FORWARDED_PORTS_SIZE 22
KRNX_API int32_t getQLXForwadedPortsForOnlineMonitor(IKRNXFunctions* functions, char* ports, int32_t mainboardNumber);
/* The logger time in microseconds (its time in seconds times 1000000), also kept by the client;
   0 on failure. */
KRNX_API int64_t startOnlineMonitorSession(IKRNXFunctions* functions);
KRNX_API int32_t isPasswordProtectionSupported(IKRNXClient* client, int32_t mainboardNumber);
KRNX_API int32_t isUserAuthentificated(IKRNXClient* client, int32_t privilege);
KRNX_API const char* getPwdFile(IKRNXClient* client, int32_t mainboardNumber);
KRNX_API int32_t setPwdFile(IKRNXClient* client, const char* localPath, int32_t mainboardNumber);

/* ---- Logger operations ------------------------------------------------------------------ */

/* 1 set, 0 failed, -1 busy (another operation of the client runs). */
KRNX_API int32_t setTime(IKRNXClient* client, uint32_t seconds);
KRNX_API int32_t setMarker(IKRNXClient* client);
KRNX_API int32_t setInfoEvent(IKRNXClient* client, const char* text);
KRNX_API int32_t resetMarkerCounter(IKRNXClient* client);
KRNX_API void flashDeviceLED(IKRNXClient* client);
KRNX_API int32_t restartDevice(IKRNXClient* client, int32_t wait);
KRNX_API int32_t shutdownDevice(IKRNXClient* client);
KRNX_API void keepLoggerAlive(IKRNXClient* client, const char* ipAddress);
KRNX_API void stopKeepLoggerAlive(IKRNXClient* client, const char* ipAddress);
KRNX_API int32_t deleteAllData(IKRNXClient* client);
/* startUpIds: count ids of start-up events; the recorded sections they begin are deleted. */
KRNX_API int32_t deleteSectionsByStartUpIds(IKRNXClient* client, uint16_t count, const uint64_t* startUpIds);
/* spans: count spans of recorded data to delete. */
KRNX_API int32_t deleteData(IKRNXFunctions* functions, uint16_t count, const DataSpan* spans);
/* value goes to every member as the request's one byte. */
KRNX_API int32_t clearFaultMem(IKRNXFunctions* functions, int32_t value);
/* The member the record names, with the firmware package as its value. */
KRNX_API int32_t updateFirmware(IKRNXClient* client, const MemberValueRecord* member, int32_t option);
KRNX_API bool updatePBFirmware(IKRNXClient* client, const MemberValueRecord* member, int32_t option);
/* The text goes to the remote control of the first logger; 0 when the loggers are not connected
   (error 2) or the text could not be sent. */
KRNX_API int32_t broadcastRCTextToQLX(IKRNXFunctions* functions, const char* text);
/* Every logger's bug report of the kind into the target (a folder, or a file ending in ".zip");
   start and end bound the reports that carry recorded data. 1 all delivered, 0 failed, -1
   cancelled; the failures of several loggers are in the download error list. */
KRNX_API int32_t downloadBugReport(IKRNXClient* client, const char* targetPath, int32_t kind, uint64_t start,
                                   uint64_t end);
/* The key for a seed (a text whose bytes are the seed); null when there is none. */
KRNX_API const char* getKeyForSeed(IKRNXFunctions* functions, const char* name, uint8_t identifier, uint8_t privilege,
                                   const char* seed, int32_t mainboardNumber);
KRNX_API uint8_t getSeedKeyErrorType(IKRNXFunctions* functions);
/* The log identity of the client's lines. */
KRNX_API void setLogClassifier(IKRNXFunctions* functions, const char* instanceName, const char* subName);
/* Script packages on the first logger. compileQRZPackage shares its text with getEAPFileList. */
KRNX_API const char* compileQRZPackage(IKRNXFunctions* functions, const char* packagePath);
KRNX_API int32_t startStopQRZPackage(IKRNXFunctions* functions, int32_t start);
KRNX_API const char* getLastQRZLogOutput(IKRNXFunctions* functions);
KRNX_API const char* getQRZPackage(IKRNXFunctions* functions);
/* The WLAN certificate files of one logger; the list has one name a line. */
KRNX_API int32_t uploadEAPFile(IKRNXFunctions* functions, int32_t mainboardNumber, const char* localPath);
KRNX_API int32_t deleteEAPFile(IKRNXFunctions* functions, int32_t mainboardNumber, const char* name);
KRNX_API const char* getEAPFileList(IKRNXFunctions* functions, int32_t mainboardNumber);
/* Files on one logger. fileExists: 1 exists, 0 does not, -1 the check failed. */
KRNX_API int32_t downloadFile(IKRNXFunctions* functions, const char* remotePath, const char* localPath,
                              uint32_t mainboardNumber);
KRNX_API int32_t uploadFile(IKRNXFunctions* functions, const char* localPath, const char* remotePath,
                            uint32_t mainboardNumber);
KRNX_API int32_t fileExists(IKRNXFunctions* functions, const char* remotePath, uint32_t mainboardNumber);
KRNX_API int32_t cpyDLLsToWine(IKRNXFunctions* functions, int32_t selector, const char* text, int32_t mainboardNumber);
/* Null on failure. */
KRNX_API const char* getWineDLLList(IKRNXFunctions* functions, int32_t mainboardNumber);

#ifdef __cplusplus
}
#endif

#endif
