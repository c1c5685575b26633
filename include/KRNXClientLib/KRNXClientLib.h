#ifndef KRNXCLIENTLIB_KRNXCLIENTLIB_H
#define KRNXCLIENTLIB_KRNXCLIENTLIB_H

/* The functions a host calls in the client library. Plain C: a C or C++ host includes this
   header and links the library; nothing else of the library is visible to it.

   Conventions of every function below:
   - Texts go in as NUL-terminated 8-bit texts; the library copies what it keeps, so the host's
     buffer is free again when the call returns. A null text counts as the empty text.
   - Texts that come out belong to the library: the host never frees them, and copies one it
     wants to keep past the call named beside the function.
   - Every handle has exactly one function that frees it. A null or freed handle is refused
     with the function's failure result and a log line. */

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "KRNXClientLib/KRNXRecords.h"

#if defined(__GNUC__)
#define KRNX_API __attribute__((visibility("default")))
#else
#define KRNX_API
#endif

#ifdef __cplusplus
class IKRNXClient;
class IKRNXFunctions;
class IClientProperties;
class IConversionSet;
extern "C" {
#else
/* Opaque handles: a host only passes them back. */
typedef struct IKRNXClient IKRNXClient;
typedef struct IKRNXFunctions IKRNXFunctions;
typedef struct IClientProperties IClientProperties;
typedef struct IConversionSet IConversionSet;
#endif

/* The two views of one client, as getKRNXClient3 hands them out. */
struct KRNXClientInterfaces {
  IKRNXClient* client;
  IKRNXFunctions* functions;
};
#ifndef __cplusplus
typedef struct KRNXClientInterfaces KRNXClientInterfaces;
#endif

/* Receives every line the client log writes, while it is registered, as one text without a line
   end (the host adds its own when it prints or stores lines). */
typedef void (*KRNXLogListener)(const char* line);

/* ---- Library ---------------------------------------------------------------------------- */

/* Files the library reads without being told (none of them is written):
   - Settings, in the product's data folder $KRNX_COMMON_APPDATA_DIR/Ferrowyn_2_Client/
     (/var/lib/Ferrowyn_2_Client/ when the variable is not set). INI files whose keys stand
     before any section header; a missing file or key keeps the default.
     "ftptimeouts.ini", read once when the library loads: connectTimeOut (seconds, 10),
     ftpResponseTimeOut (20) and lowSpeedTimeOut (10) of every FTP transfer.
     "hidden.ini", read afresh at every use: the SFP pacing sfpStartDelay, SFPLowerDelayLimit,
     SFPUpperDelayLimit and SFPDelayStep; SFPAbortGuardWord (the guard word that ends an SFP
     download, 0x53465041 unless set); ArchiveExtractLimitMB (the MiB one archive extraction
     may write, 16384); reconnectTimeOut (seconds a download waits for a logger that went
     away, 150); downloadFTP and downloadLSS (which kinds of blocks a download fetches, true);
     checkForEqualFWVersionForQLX, checkMinClientVersion and recoverCorruptFiles (checks and
     repairs of online initialisation, true).
   - Schemas of the configuration files (complex filter, CCP/XCP), in the package's
     share/KRNXClientLib/xsd/, found from the folder the library file lies in
     (../share/KRNXClientLib/xsd/ beside lib/), so that a moved package still finds them;
     $KRNX_SCHEMA_DIR moves that folder. A configuration's own folder is looked in first. A
     schema found nowhere fails the call with a text naming it and the folders looked in. */

/* The library's version, the one its file name (libKRNXClientLib.so.VERSION) and its package
   carry, for instance "5.0.4.1002"; valid while the library is loaded. */
KRNX_API const char* getLibVersion(void);

/* The folder under which clients make their working folders; ends in "/". Valid until the
   next setTempDir. Empty when the user's private temporary folder could not be made. */
KRNX_API const char* getTempDir(void);
/* Replaces that folder for clients made afterwards ("/" appended when missing; the empty text
   goes back to the default). Nothing is created or checked on disk. */
KRNX_API void setTempDir(const char* path);

/* 0 German, 1 English (the default); other values give empty status texts. */
KRNX_API void setLanguageID(int32_t language);

/* Always the empty text on this platform: there is no registry of bus-database pools. Valid
   until the next call. */
KRNX_API const char* getBusspecInstallationDir(void);

/* ---- Client log ------------------------------------------------------------------------- */

/* One line of the host's into the log file, only while one is open. */
KRNX_API void writeLog(const char* text, const char* levelTag, const char* logName, const char* logSubName,
                       const char* method);
/* Opens the log file with its size limit (bytes) and number of zipped backups; 1 when the file
   was opened, 0 when one is open already or it could not be opened. */
KRNX_API int writeLogFile(const char* path, int32_t maxSize, int32_t backups);
/* Copies of every line to standard output or the debug sink; each returns the new value. */
KRNX_API bool writeLogToCout(bool on);
KRNX_API bool writeLogToDebugView(bool on);
KRNX_API void addLogListener(KRNXLogListener listener);
KRNX_API void removeLogListener(KRNXLogListener listener);

/* ---- Checks before a client exists ------------------------------------------------------ */

/* How many loggers the offline data set at path holds (a folder or zip with a reference
   database, or a cluster's bug report). Returns 0 with *count set, 21 path not found, 31 the
   database cannot be opened, 46 not an offline data set, 47 a null count. */
KRNX_API int32_t getNumQLXMemberFromOfflineDataSet(const char* path, int32_t* count);

/* A logger record with empty texts (valid while the library is loaded), the default ports
   (20010, 11001, 21, 5000) and network id -1. */
KRNX_API struct OnlineLoggerInfo createEmptyOnlineLoggerInfo(void);

/* ---- Free-standing objects -------------------------------------------------------------- */

/* A settings object with the default settings; freed with freeClientPropertiesMemory. */
KRNX_API IClientProperties* createNewClientProperties(void);
/* Destroys a settings object the library handed out; any other pointer is ignored. Returns 0. */
KRNX_API int freeClientPropertiesMemory(IClientProperties* properties);
/* An empty conversion set; freed with freeConversionSetMemory. */
KRNX_API IConversionSet* createNewConversionSet(void);
/* Destroys a conversion set the library handed out; any other pointer is ignored. Returns 0. */
KRNX_API int freeConversionSetMemory(IConversionSet* set);

/* ---- Clients ---------------------------------------------------------------------------- */

/* A new client; an empty or null name gives the generated instance name. Freed with release.
   Null only when memory runs out. */
KRNX_API IKRNXClient* getKRNXClient(const char* instanceName);
/* A new client with the given log identity, seen through both its views; both null only when
   memory runs out. Freed with release of the first. */
KRNX_API struct KRNXClientInterfaces getKRNXClient3(const char* logName, const char* logSubName);
/* Ends the client; the handle and the client's other view are dead afterwards. */
KRNX_API void release(IKRNXClient* client);
/* Names an offline data set (a folder or zip) as what the client works on; 1 when taken, 0 when
   an operation of the client is running or the handle is not a live client. */
KRNX_API int32_t setOfflineData(IKRNXClient* client, const char* path);
/* Initialises the client for what it was given (a logger, a cluster or an offline data set);
   1 on success, 0 on failure with the reason in getLastError. */
KRNX_API int initialize(IKRNXClient* client);
/* The client's last error, which reading clears; code 0 and the empty text when none is
   pending. A handle that is not a live client gives code 47. */
KRNX_API struct ErrorInfo getLastError(IKRNXClient* client);
/* The client's instance name; valid until the client is released. The empty text for a handle
   that is not a live client. */
KRNX_API const char* getInstanceName(IKRNXClient* client);

/* ---- Data encryption -------------------------------------------------------------------- */

/* Triple-DES of a text, as "0x" and two lower-case hex digits per byte; the key value 0 takes
   the library's default key. The empty text for a null or empty input. The result is valid
   until the next encryptData or decryptData call of any thread. */
KRNX_API const char* encryptData(const char* plainText, uint64_t keyValue);
/* The text back from encryptData's form; the empty text for anything that is not that form.
   A wrong key is not detected. Same result rules as encryptData. */
KRNX_API const char* decryptData(const char* cipherText, uint64_t keyValue);

#ifdef __cplusplus
}
#endif

#include "KRNXClientLib/KRNXClientOperations.h"
#include "KRNXClientLib/KRNXAccessors.h"
/* The functions on a client's recorded data and configuration. */
#include "KRNXClientLib/KRNXDataOperations.h"
/* XCP device records, the XCP device analysis and XCP event channels. */
#include "KRNXClientLib/KRNXXcp.h"

#endif
