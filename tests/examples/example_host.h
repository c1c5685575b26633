#ifndef KRNX_EXAMPLE_HOST_H
#define KRNX_EXAMPLE_HOST_H

/* What the example hosts of the conversions share, in plain C over the public headers: their
 * output lines (texts with their line breaks as "|"), the folders they make and the download
 * of a logger's data. */

#include <stddef.h>

#include "KRNXClientLib/KRNXAccessors.h"
#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXClientLib/KRNXClientOperations.h"

void printText(const char* text);
/* " <code> <text>" of the client's last error and a line end. */
void printError(IKRNXClient* client);
/* 1 when the folder exists afterwards. */
int makeFolder(const char* path);
/* "CHANNEL <set> <type> <index> <offset> <mainboard> <name>" for every channel of the client. */
void listChannels(IKRNXClient* client, const char* set);
/* All data of the logger into target, as a sorted zip set or an unsorted folder set; prints
   "DOWNLOAD <set> <result> <code> <text>" and returns 1 when it succeeded. */
int download(IKRNXClient* client, const char* set, const char* target, int sorted);
/* All data of the connected logger as the sorted zip set WORK/sorted.zip and the unsorted folder
   set WORK/unsorted (their paths into sorted and unsorted, of size bytes each), then the client
   disconnected and released; 1 when both downloads succeeded. */
int downloadSets(IKRNXClient* online, const char* work, char* sorted, char* unsorted, size_t size);
/* The channel as the client lists it into the conversion set, for that format and file, with the
   number offset given (the channel's own when 0). */
void addListedChannel(IConversionSet* conversion, const IChannel* channel, const char* format, int fileId, int offset);
/* Converts every record of the set's channels into WORK/out/<set>/<name>/, prints
   "CONVERT <set> <name> <result> <code> <text>" and frees the conversion set. */
void convertInto(IKRNXClient* client, IConversionSet* conversion, const char* work, const char* set, const char* name);
/* A client of the logger at address, connected and initialised; NULL when no logger answered
   there (a line on standard error) or it could not be opened ("OPEN online 0 <code> <text>"). */
IKRNXClient* openOnline(const char* logName, const char* address);

/* A client of the offline set at path, initialised, with the listener added (when not NULL) and
   its channels listed for the set; NULL when it could not be opened ("OPEN <set> 0 <code>
   <text>"). */
IKRNXClient* openOffline(const char* logName, const char* set, const char* path,
                         struct KRNXClientListenerFunctionPointers* listener);

#endif
