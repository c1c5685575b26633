#ifndef KRNXCLIENTLIB_KRNXDATAOPERATIONS_H
#define KRNXCLIENTLIB_KRNXDATAOPERATIONS_H

/* What a host does with a client's recorded data: downloads into offline data sets, archives,
   conversions with their bus databases and test reports, and the loggers' configuration; with
   two library-wide functions that go with them. KRNXClientLib.h includes this header, and this
   header includes KRNXClientLib.h: either may be included first.

   The conventions of KRNXClientLib.h hold. Besides:
   - Every function checks its handles: a client handle that is null, released or never handed
     out, and a conversion set the library did not hand out or has freed, are refused with the
     function's failure result (0, the empty text, or what the function names) and an ERROR
     line in the client log.
   - Results 1 success, 0 failure unless a function says otherwise; after a failure
     getLastError of the client tells why.
   - A null text counts as the empty text, except the target of downloadDataSpans, which is
     refused (error 47). */

#include "KRNXClientLib/KRNXClientLib.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Download --------------------------------------------------------------------------- */

/* The recorded data of count spans of the logger or cluster into a new offline data set at
   target (a zip archive when the path ends in ".zip", else a folder); sorted nonzero merges
   the blocks in time order. 1 complete, 0 failed or complete with errors (getNumDownloadErrors),
   -1 cancelled by a listener. */
KRNX_API int downloadDataSpans(IKRNXClient* client, uint16_t count, const DataSpan* spans, const char* target,
                               int sorted);
/* Follows the recording loggers from startTime (UTC microseconds) into a new set at target
   until a listener stops it: 1 finished, -1 cancelled, 0 failed. */
KRNX_API int startLiveDownload(IKRNXClient* client, uint64_t startTime, const char* target);
/* Continues the interrupted download whose set is at path. */
KRNX_API int resumeDownload(IKRNXFunctions* functions, const char* path);
/* The highest block id and its end time (UTC microseconds) the running live download fetched;
   0 before one. */
KRNX_API uint64_t getLiveDownloadMaxBlockId(IKRNXFunctions* functions);
KRNX_API uint64_t getLiveDownloadMaxBlockEndTime(IKRNXFunctions* functions);
/* Where the last download stored its set; valid until the next download of the client. */
KRNX_API const char* getLastDownloadedOfflinePath(IKRNXFunctions* functions);
/* Extracts an archive into the folder; the client's listeners are asked about existing files
   and passwords. */
KRNX_API int extractArchive(IKRNXFunctions* functions, const char* archive, const char* targetFolder);
/* Whether the client's offline data set was read from two or more zip parts, and their paths,
   each followed by a line feed (valid until the next call). */
KRNX_API int isSplittedOfflineZip(IKRNXFunctions* functions);
KRNX_API const char* getConsideredZipPaths(IKRNXFunctions* functions);

/* ---- Conversion, bus databases and reports ---------------------------------------------- */

/* The recorded data the set selects, converted into the set's output formats below the target
   folder: 1 success, 0 failure, -1 cancelled. The set's id ranges become the time spans their
   blocks cover. */
KRNX_API int convertData(IKRNXClient* client, IConversionSet* set, const char* targetFolder);
/* The same conversion continued after the record that an interrupted one handed to its
   listeners (onLastRecord): bytes and length of that record. */
KRNX_API int resumeConversion(IKRNXFunctions* functions, IConversionSet* set, const char* targetFolder,
                              const uint8_t* record, int length);
/* The bus database (DBC file) for the signal-decoding outputs of later conversions: for the
   channel of that public channel type (2 CAN, 6 FlexRay, 23 MII) and index (from 0). A later
   file for the same channel replaces the earlier one; any other type sets error 81. */
KRNX_API void assignDatabaseFile(IKRNXClient* client, unsigned int channelType, int channelIndex, const char* file);
KRNX_API void clearDatabaseFileAssignments(IKRNXClient* client);
/* One folder per test drive of the loggers' events below the target folder, each with the
   converted data of its failures and its page. */
KRNX_API int createTestReport(IKRNXClient* client, IConversionSet* set, const char* targetFolder);
/* The complex filters of settingsPath (a folder, or an archive whose name ends in ".zip",
   holding "etc/ComplexFilter.xml") over all recorded data of the offline data set the client
   is initialised on: the spans around their events as CSV, QDT or MDF 4.10 files in
   targetFolder (created when missing), in day sub-folders when the client's settings ask for
   them. 1 every file in place, 0 failed (88: the configuration holds no usable filter, with
   the reason; 32: files could not be completed, see getConversionError), -1 cancelled by a
   listener or for want of disk space. Listeners see progress, the status texts and the
   question whether an existing file may be replaced. */
KRNX_API int filterSignals(IKRNXClient* client, const char* settingsPath, const char* targetFolder);
/* The client's complex-filter FDA switch (nonzero on); kept for hosts that set it. */
KRNX_API void complexFilterFDA(IKRNXFunctions* functions, int on);

/* ---- Logger configuration --------------------------------------------------------------- */

/* The configuration of the logger or cluster as one archive at target. */
KRNX_API int getConfig(IKRNXClient* client, const char* target);
/* Installs one configuration archive per cluster member (count records, one for every
   member); displayText goes to the loggers with it (null: none). */
KRNX_API int reconfigLogger(IKRNXClient* client, int count, const LoggerConfigurationPair* members,
                            const char* displayText);
/* Every logger back to its default configuration. */
KRNX_API int setDefaultConfig(IKRNXClient* client);

/* ---- Library-wide ----------------------------------------------------------------------- */

/* Whether the logger addresses, separated by ";", can form one cluster: 0, or 82 when loggers
   of two clusters answer. One address is always 0 and sends nothing; more run one discovery
   round, in which silent addresses do not count. */
KRNX_API int32_t checkConnectionString(const char* addresses);
/* Announces a host running in a Java virtual machine, for the whole process and for good:
   discovery logs no information lines, online initialisations also fetch the loggers' XSLT
   files and check the minimum client version over all its parts, and a client initialised
   from an offline data set may download data spans. */
KRNX_API void setQDJavaClientMode(void);

#ifdef __cplusplus
}
#endif

#endif
