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
   target (a zip archive when the path ends in ".zip", else a folder; missing parent folders are
   made); sorted nonzero merges the blocks in time order. 1 complete, 0 failed or complete with
   errors (getNumDownloadErrors), -1 cancelled by a listener. No span, a span of another type
   than the two of DataSpan, or one whose start lies after its end is refused (error 47); spans
   that select no block of the logger give error 45. After 0 or -1 the set is left where
   getLastDownloadedOfflinePath says, for resumeDownload: a cancelled set, and one given up
   because a logger did not come back, under its name with "_(Aborted)" in front of ".zip" (or
   at the end of a folder's name), so that no incomplete set carries the name asked for; one
   that finished with errors under its own name.

   Listener callbacks while it runs, on the caller's thread and the download's own threads:
   - onProgressText(-1, text): its steps ("Determine trace files", "Store configuration
     files", "Download started", "Download finished" or "Download aborted", then "Offline data
     stored at: " and the path).
   - onFileExists(target) when the target exists (a file, or a folder that is not empty): 1 or
     2 replace it (the old one is removed once the new set is complete, and gets its name back
     when the download fails or is cancelled, or stays beside it under a name of its own when a
     failed set that can be resumed took the name), -1 or -2 keep it (result 0, error 24 for a
     zip, 25 for a folder), 0 cancels (-1). No listener keeps it.
   - onPathTooLong(buffer, capacity) when the target's paths would be too long: 1 after
     writing a shorter target into buffer; else the download fails (error 26).
   - onLowDiskSpace(free, required, path, text) when the target's disk lacks room: non-zero
     goes on, 0 cancels (-1).
   - onDownloadSize(bytes): the bytes to fetch, the total of every progress report below.
   - onDownloadProgress(percent, done, total), and onProgress(percent) after it: percent from 0
     up, never going back, done never above total; a report at least and at most every 250 ms;
     the last one, exactly 100 with done equal to total, only for a download that completed.
     Answer 0 cancels (-1).
     Percent -1 asks whether to go on waiting: a logger's transfers broke (onStatusText said
     "NAME: Disconnected - wait for reconnect..." once; "NAME: Reconnected" when it is back),
     and done and total are the download's so far. Non-zero waits on, 0 cancels (-1). The wait
     is bounded: a logger that is not back within the reconnect time-out (the key
     "reconnectTimeOut" of hidden.ini, see KRNXClientLib.h; seconds, 150 unless set) is given
     up: the download fails (0) with error 2 naming the logger, onProgressText says "Error
     occurred - download aborted", and the set, renamed as a cancelled one ("X_(Aborted).zip"),
     is resumed from that name (resumeDownload with getLastDownloadedOfflinePath).
   - onOutputRenamed(old, new) of a private table: the set's parts as they get their names.
   While a logger is waited for, each of its transfers' repeated failures is logged once and
   then counted ("... (N more times)"), not at every retry. */
KRNX_API int downloadDataSpans(IKRNXClient* client, uint16_t count, const DataSpan* spans, const char* target,
                               int sorted);
/* Follows the recording loggers from startTime (UTC microseconds) into a new set at target
   until a listener stops it: 1 finished, -1 cancelled, 0 failed. onLiveDownloadStopQuery is
   asked between its rounds (non-zero ends it, finished); onDownloadProgress(percent, done,
   total) reports the blocks fetched so far (answer 0 cancels) and, for a live download that
   finished, 100 with done equal to total last; onProgressText(0, text) tells its steps and
   rounds. */
KRNX_API int startLiveDownload(IKRNXClient* client, uint64_t startTime, const char* target);
/* Continues the interrupted download whose set is at path: the path getLastDownloadedOfflinePath
   gave after it (the name of a cancelled set, or of one whose logger did not come back,
   carries "_(Aborted)": "X_(Aborted).zip" for a download into "X.zip"; a path that does not exist is refused with error 87, whose text names it and the
   interrupted set beside it). The result and the listener callbacks are downloadDataSpans'.
   A resumed folder set that completes gets its name back (X). A resumed zip set goes on in a
   part of its own: the part downloaded before becomes "X_#1.zip", the new data goes into
   "X_#2.zip" (further resumes or splits add "_#3.zip" and so on), and getLastDownloadedOfflinePath
   names the first part, from which setOfflineData opens the whole set. */
KRNX_API int resumeDownload(IKRNXFunctions* functions, const char* path);
/* The highest block id and its end time (UTC microseconds) the running live download fetched;
   0 before one. */
KRNX_API uint64_t getLiveDownloadMaxBlockId(IKRNXFunctions* functions);
KRNX_API uint64_t getLiveDownloadMaxBlockEndTime(IKRNXFunctions* functions);
/* Where the last download stored its set; valid until the next download of the client. */
KRNX_API const char* getLastDownloadedOfflinePath(IKRNXFunctions* functions);
/* Extracts an archive into the folder; the client's listeners are asked about existing files
   (onFileExists, answers as the listener table says) and passwords (onPasswordRequest). */
KRNX_API int extractArchive(IKRNXFunctions* functions, const char* archive, const char* targetFolder);
/* Whether the client's offline data set was read from two or more zip parts, and their paths,
   each followed by a line feed (valid until the next call). */
KRNX_API int isSplittedOfflineZip(IKRNXFunctions* functions);
KRNX_API const char* getConsideredZipPaths(IKRNXFunctions* functions);

/* ---- Conversion, bus databases and reports ---------------------------------------------- */

/* The recorded data the set selects, converted into the set's output formats below the target
   folder: 1 success, 0 failure, -1 cancelled. The set's id ranges become the time spans their
   blocks cover; the outputs of an id range begin (file headers, names) at their first record.

   Before anything is written the request is checked, and fails with nothing written when a
   channel is not in the data (34; a channel is named by its type, index, number offset and the
   mainboard number channelGetMainboardNumber gives, the same for online, sorted and unsorted
   data; 0 also names the one logger of a single logger's data), a format id is unknown or does
   not take the channel's type (43), or a signal format (MDF_CAN_SIG, MDF_SIG_LOG_4_10) has no bus
   database for a CAN, FlexRay or MII channel (43). A conversion that wrote no record of a
   requested channel into any of its formats, or no file of a requested format, fails with 34
   too, its complete outputs kept; getLastError's text names the channel or the format (the
   first ten of the conversion errors, getConversionError, one a line).

   Listener calls, on the calling thread:
   - onConversionSize once, with the bytes of the selected files;
   - onProgressText with an empty text: the percentage of those bytes done, each percentage
     once and rising, at least every 250 ms while it rises, 99 at most until the last call,
     which is 100 when the conversion ran to its end; answering 0 cancels (-1, error 49);
   - onLowDiskSpace when the target's volume has less than 100 MiB free, asked at the start and
     after every further 10 MiB of data, whatever the conversion's size: non-zero goes on, 0
     cancels (-1, error 49 naming the folder; the conversion error list holds 57);
   - onFileExists for an output whose final name exists (see the table's entry);
   - onStatusText for the steps (started, each new and each finished output, finished or
     cancelled) and onMessage (level 2) with the channels whose messages no chosen format took,
     which went to the conversion log file "Conversion_<time>.txt" in the target instead, and
     with what the bus databases left out (see assignDatabaseFile);
   - onPasswordRequest (kind 0) when the camera files lie in a zip archive: null cancels (-1,
     error 49).
   resumeConversion and createTestReport (one part per failure) report the same way. */
KRNX_API int convertData(IKRNXClient* client, IConversionSet* set, const char* targetFolder);
/* The same conversion continued after the record that an interrupted one handed to its
   listeners (onLastRecord): bytes and length of that record. */
KRNX_API int resumeConversion(IKRNXFunctions* functions, IConversionSet* set, const char* targetFolder,
                              const uint8_t* record, int length);
/* The bus database (DBC file) for the signal-decoding outputs of later conversions: for the
   channel of that public channel type (2 CAN, 6 FlexRay, 23 MII) and index (from 0; FlexRay
   index i is logger channel i / 2 + 1, controller A for an even i, B for an odd one). A later
   file for the same channel replaces the earlier one; any other type sets error 81. The file is
   read by the conversion: a DBC file (CAN), or a FIBEX or AUTOSAR file (".xml", ".arxml") of at
   most 512 MiB. One that does not load, or holds nothing of its channel's bus, fails the
   conversion with error 22 (21 when the file is missing), getLastError naming the bus, the
   channel, why and the file: "Not able to open the FlexRay database for FlexRay #1A: <why>" and
   the path on a line of its own. What a file that loads leaves out (a DBC statement it cannot
   read, such as a signal whose name is no identifier) is named, with the channel, the file and
   the line, in the conversion's warning (onMessage level 2); the rest of the file is used. */
KRNX_API void assignDatabaseFile(IKRNXClient* client, unsigned int channelType, int channelIndex, const char* file);
KRNX_API void clearDatabaseFileAssignments(IKRNXClient* client);
/* One folder per test drive of the loggers' events below the target folder, each with the
   converted data of its failures and its page. */
KRNX_API int createTestReport(IKRNXClient* client, IConversionSet* set, const char* targetFolder);
/* The complex filters of settingsPath (a folder, or an archive whose name ends in ".zip",
   holding "etc/ComplexFilter.xml") over all recorded data of the offline data set the client
   is initialised on: the spans around their events as CSV, QDT or MDF 4.10 files in
   targetFolder (created when missing), in day sub-folders when the client's settings ask for
   them. The file is checked against the package's ComplexFilter.xsd (see KRNXClientLib.h,
   "Schemas"); the settings' own copy is taken only where the package has none. 1 every file
   in place, 0 failed (88: the configuration holds no usable filter, with the reason, such as
   "schema not found: ComplexFilter.xsd, looked in ..." or the parse error of the file; 32:
   files could not be completed, see getConversionError), -1 cancelled by a listener or for
   want of disk space. Listeners see progress, the status texts and the question whether an
   existing file may be replaced. */
KRNX_API int filterSignals(IKRNXClient* client, const char* settingsPath, const char* targetFolder);
/* The client's complex-filter FDA switch (nonzero on); kept for hosts that set it. */
KRNX_API void complexFilterFDA(IKRNXFunctions* functions, int on);

/* ---- Logger configuration --------------------------------------------------------------- */

/* The configuration of the logger or cluster as one archive at target (missing parent folders
   are made). An archive there already is the host's to decide on (onFileExists): 1 or 2 replace
   it once the new one is written, -1 or -2 (and no listener) keep it (0, error 24), 0 cancels
   (0, error 49). */
KRNX_API int getConfig(IKRNXClient* client, const char* target);
/* Installs one configuration archive per cluster member (count records, one for every
   member); displayText goes to the loggers with it (null: none). */
KRNX_API int reconfigLogger(IKRNXClient* client, int count, const LoggerConfigurationPair* members,
                            const char* displayText);
/* Every logger back to its default configuration. */
KRNX_API int setDefaultConfig(IKRNXClient* client);

/* ---- CCP/XCP measurement set-up --------------------------------------------------------- */

/* From "CCPXCPMeasurement.xml" and "CCPXCPConfiguration.xml" in xmlFolder, each checked against
   its schema from xmlFolder or else the package's (see KRNXClientLib.h, "Schemas"): one DBC
   file per measured device into dbcFolder (1, or 0 with error 54 for the input files, whose
   text names on a line of its own the file that did not read and why, such as "schema not
   found: CCPXCPMeasurement.xsd, looked in ...", and 55 for the DBC files; no file of the run
   is left behind then). firstPath is not used. getFalseMeasureSignals lists the signals the
   files could not describe. */
KRNX_API int createCCPXCPDbcFiles(IKRNXClient* client, const char* dbcFolder, const char* firstPath,
                                  const char* xmlFolder);
/* The logger's command sequences of every device as "CCPXCPSequence.xml" into xmlFolder, from
   the same two files (1, or 0 with error 54, named as above, or 56). force non-zero also uses
   optional commands a device does not list. */
KRNX_API int createCCPXCPSeqFile(IKRNXClient* client, const char* firstPath, const char* xmlFolder, uint8_t force);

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
