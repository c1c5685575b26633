/* A host of the client library that tries the conversions a host relies on, in plain C with
 * nothing but the public headers:
 *
 *   krnx_conversion_host ADDRESS WORK_FOLDER DBC_FILE
 *
 * It downloads all data of the logger at ADDRESS twice, as a sorted zip set (WORK/sorted.zip)
 * and as an unsorted folder set (WORK/unsorted), opens each with a client of its own and
 * converts them, each case into WORK/out/<set>/<case>/:
 *   can-blf      every CAN channel into a BLF file of its own, by the id range of everything
 *   all-qdasc    every channel into one file of the maker's ASCII format (the longest case)
 *   offset2      CAN index 0 with the number offset 2 into BLF
 *   nosuch       CAN index 0 into the format "NO_SUCH_FORMAT"
 *   gpx-can      CAN index 0 into GPX
 *   mdf33-nodb   CAN index 0 into MDF 3.3 signals without a bus database
 *   mdf33-db     the same with DBC_FILE assigned to CAN index 0
 *   mdf41-db     CAN index 0 with DBC_FILE into MDF 4.1 signal logging
 * Every channel, format and mainboard number comes from the library's own lists. It prints,
 * one line each (texts with their line breaks as "|"):
 *   CHANNEL <set> <type> <index> <offset> <mainboard> <name>   for online, sorted, unsorted
 *   DOWNLOAD <set> <result> <code> <text>
 *   CONVERT <set> <case> <result> <code> <text>
 *   PROGRESS <set> <case> <callback> <ms since the conversion began> <ms of this process's
 *            processor time since then> <percent> <text>
 * The checker (check_conversions.py) reads the outputs with readers we did not write.
 * Exit status: 0 when every step could be tried, 1 when a download or an opening failed. */

#define _XOPEN_SOURCE 700

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "KRNXClientLib/KRNXAccessors.h"
#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXClientLib/KRNXClientOperations.h"
#include "KRNXClientLib/KRNXDataOperations.h"
#include "example_host.h"

enum { kCan = 2 };

/* ---- progress as the listener hears it ---------------------------------------------------- */

static const char* progressSet = "";
static const char* progressCase = "";
/* The wall clock and the processor time of all this process's threads. */
static struct timespec progressStart, progressStartCpu;

static void startProgressClocks(void) {
  clock_gettime(CLOCK_MONOTONIC, &progressStart);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &progressStartCpu);
}

static long millisecondsSince(clockid_t clock, const struct timespec* start) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (long)((now.tv_sec - start->tv_sec) * 1000 + (now.tv_nsec - start->tv_nsec) / 1000000);
}

static void printProgress(const char* callback, int percent) {
  printf("PROGRESS %s %s %s %ld %ld %d ", progressSet, progressCase, callback,
         millisecondsSince(CLOCK_MONOTONIC, &progressStart),
         millisecondsSince(CLOCK_PROCESS_CPUTIME_ID, &progressStartCpu), percent);
}

static int onProgress(int percent) {
  printProgress("onProgress", percent);
  printf("-\n");
  return 1;
}

static int onProgressText(int percent, const char* text) {
  printProgress("onProgressText", percent);
  printText(text != NULL && text[0] != '\0' ? text : "-");
  putchar('\n');
  return 1;
}

static int onDownloadProgress(int percent, uint64_t done, uint64_t total) {
  (void)percent;
  (void)done;
  (void)total;
  return 1;
}

static int onFileExists(const char* path) {
  (void)path;
  return 1;
}

static struct KRNXClientListenerFunctionPointers listener;

/* ---- steps -------------------------------------------------------------------------------- */

/* The channel of that type and index in the client's list, or null. */
static const IChannel* findChannel(IKRNXClient* client, int type, int index) {
  IChannelList* channels = getLoggerChannels(client);
  uint64_t c, count = channels != NULL ? channelListGetSize(channels) : 0;
  for (c = 0; c < count; ++c) {
    const IChannel* channel = channelListGetChannel(channels, (int)c);
    if (channelGetType(channel) == type && channelGetIndex(channel) == index) return channel;
  }
  return NULL;
}

/* One conversion case: the set's channel of type and index with that offset into the format
   (every channel of the type with the offset the list gives when index is -1; of every type when
   type is 0). */
static void convertCase(IKRNXClient* client, const char* set, const char* work, const char* name, int type,
                        int index, int offset, const char* format) {
  IConversionSet* conversion = createNewConversionSet();
  IChannelList* channels = getLoggerChannels(client);
  uint64_t c, count = channels != NULL ? channelListGetSize(channels) : 0;
  int fileId = 1;
  for (c = 0; c < count; ++c) {
    const IChannel* channel = channelListGetChannel(channels, (int)c);
    if ((type != 0 && channelGetType(channel) != type) || (index >= 0 && channelGetIndex(channel) != index))
      continue;
    addListedChannel(conversion, channel, format, type != 0 ? fileId++ : 1, offset);
  }
  progressSet = set;
  progressCase = name;
  startProgressClocks();
  convertInto(client, conversion, work, set, name);
}

static int convertSet(const char* set, const char* path, const char* work, const char* dbc) {
  IKRNXClient* client = openOffline("conversions", set, path, &listener);
  char folder[4096];
  if (client == NULL) return 0;
  snprintf(folder, sizeof folder, "%s/out/%s", work, set);
  if (!makeFolder(folder)) return 0;
  convertCase(client, set, work, "can-blf", kCan, -1, 0, "BLF");
  convertCase(client, set, work, "all-qdasc", 0, -1, 0, "QDASC");
  convertCase(client, set, work, "offset2", kCan, 0, 2, "BLF");
  convertCase(client, set, work, "nosuch", kCan, 0, 0, "NO_SUCH_FORMAT");
  convertCase(client, set, work, "gpx-can", kCan, 0, 0, "GPX");
  convertCase(client, set, work, "mdf33-nodb", kCan, 0, 0, "MDF_CAN_SIG");
  if (findChannel(client, kCan, 0) != NULL) assignDatabaseFile(client, kCan, 0, dbc);
  convertCase(client, set, work, "mdf33-db", kCan, 0, 0, "MDF_CAN_SIG");
  convertCase(client, set, work, "mdf41-db", kCan, 0, 0, "MDF_SIG_LOG_4_10");
  removeListener(client, &listener);
  release(client);
  return 1;
}

int main(int argc, char** argv) {
  IKRNXClient* online;
  char sorted[4096], unsorted[4096], out[4096];
  int ok;
  if (argc != 4) {
    fprintf(stderr, "usage: krnx_conversion_host ADDRESS WORK_FOLDER DBC_FILE\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  memset(&listener, 0, sizeof listener);
  listener.onProgress = onProgress;
  listener.onProgressText = onProgressText;
  listener.onDownloadProgress = onDownloadProgress;
  listener.onFileExists = onFileExists;
  snprintf(out, sizeof out, "%s/out", argv[2]);
  if (!makeFolder(argv[2]) || !makeFolder(out)) return 1;

  online = openOnline("conversions", argv[1]);
  if (online == NULL) return 1;
  listChannels(online, "online");
  if (!downloadSets(online, argv[2], sorted, unsorted, sizeof sorted)) return 1;
  ok = convertSet("sorted", sorted, argv[2], argv[3]);
  ok = convertSet("unsorted", unsorted, argv[2], argv[3]) && ok;
  return ok ? 0 : 1;
}
