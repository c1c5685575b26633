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
 *   PROGRESS <set> <case> <callback> <ms since the conversion began> <percent> <text>
 * The checker (check_conversions.py) reads the outputs with readers we did not write.
 * Exit status: 0 when every step could be tried, 1 when a download or an opening failed. */

#define _XOPEN_SOURCE 700

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "KRNXClientLib/KRNXAccessors.h"
#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXClientLib/KRNXClientOperations.h"
#include "KRNXClientLib/KRNXDataOperations.h"

enum { kCan = 2 };

/* ---- progress as the listener hears it ---------------------------------------------------- */

static const char* progressSet = "";
static const char* progressCase = "";
static struct timespec progressStart;

static long millisecondsSinceStart(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long)((now.tv_sec - progressStart.tv_sec) * 1000 + (now.tv_nsec - progressStart.tv_nsec) / 1000000);
}

static void printText(const char* text) {
  for (; text != NULL && *text != '\0'; ++text) putchar(*text == '\n' || *text == '\r' ? '|' : *text);
}

static int onProgress(int percent) {
  printf("PROGRESS %s %s onProgress %ld %d -\n", progressSet, progressCase, millisecondsSinceStart(), percent);
  return 1;
}

static int onProgressText(int percent, const char* text) {
  printf("PROGRESS %s %s onProgressText %ld %d ", progressSet, progressCase, millisecondsSinceStart(), percent);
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

static void printError(IKRNXClient* client) {
  const struct ErrorInfo error = getLastError(client);
  printf(" %d ", (int)error.code);
  printText(error.text != NULL && error.text[0] != '\0' ? error.text : "-");
  putchar('\n');
}

static void listChannels(IKRNXClient* client, const char* set) {
  IChannelList* channels = getLoggerChannels(client);
  uint64_t c, count = channels != NULL ? channelListGetSize(channels) : 0;
  for (c = 0; c < count; ++c) {
    const IChannel* channel = channelListGetChannel(channels, (int)c);
    printf("CHANNEL %s %d %d %d %d ", set, channelGetType(channel), channelGetIndex(channel), channelGetOffset(channel),
           channelGetMainboardNumber(channel));
    printText(channelGetName(channel));
    putchar('\n');
  }
}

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

static int download(IKRNXClient* client, const char* set, const char* target, int sorted) {
  struct DataSpan everything;
  int result;
  memset(&everything, 0, sizeof everything);
  everything.type = KRNX_DATA_SPAN_TIME;
  everything.end = UINT64_MAX;
  result = downloadDataSpans(client, 1, &everything, target, sorted);
  printf("DOWNLOAD %s %d", set, result);
  printError(client);
  return result == 1;
}

static int makeFolder(const char* path) { return mkdir(path, 0777) == 0 || errno == EEXIST; }

/* One conversion case: the set's channel of type and index with that offset into the format
   (every channel of the type with the offset the list gives when index is -1; of every type when
   type is 0). */
static void convertCase(IKRNXClient* client, const char* set, const char* work, const char* name, int type,
                        int index, int offset, const char* format) {
  char target[4096];
  IConversionSet* conversion = createNewConversionSet();
  IChannelList* channels = getLoggerChannels(client);
  uint64_t c, count = channels != NULL ? channelListGetSize(channels) : 0;
  int fileId = 1, result;
  snprintf(target, sizeof target, "%s/out/%s/%s", work, set, name);
  for (c = 0; c < count; ++c) {
    const IChannel* channel = channelListGetChannel(channels, (int)c);
    if ((type != 0 && channelGetType(channel) != type) || (index >= 0 && channelGetIndex(channel) != index))
      continue;
    addChannelByType(conversion, (unsigned)channelGetType(channel), (uint8_t)channelGetIndex(channel), format,
                     type != 0 ? fileId++ : 1,
                     offset > 0 ? offset : channelGetOffset(channel), channelGetMainboardNumber(channel),
                     (uint8_t)channelGetMappingActive(channel), channelGetMappedChannelIndex(channel));
  }
  addRdbIdRange(conversion, 0, UINT64_MAX);
  progressSet = set;
  progressCase = name;
  clock_gettime(CLOCK_MONOTONIC, &progressStart);
  result = convertData(client, conversion, target);
  printf("CONVERT %s %s %d", set, name, result);
  printError(client);
  freeConversionSetMemory(conversion);
}

static int convertSet(const char* set, const char* path, const char* work, const char* dbc) {
  struct KRNXClientInterfaces views = getKRNXClient3("conversions", set);
  char folder[4096];
  if (views.client == NULL) return 0;
  addListener(views.client, &listener);
  if (setOfflineData(views.client, path) != 1 || initialize(views.client) != 1) {
    printf("OPEN %s 0", set);
    printError(views.client);
    release(views.client);
    return 0;
  }
  listChannels(views.client, set);
  snprintf(folder, sizeof folder, "%s/out/%s", work, set);
  if (!makeFolder(folder)) return 0;
  convertCase(views.client, set, work, "can-blf", kCan, -1, 0, "BLF");
  convertCase(views.client, set, work, "all-qdasc", 0, -1, 0, "QDASC");
  convertCase(views.client, set, work, "offset2", kCan, 0, 2, "BLF");
  convertCase(views.client, set, work, "nosuch", kCan, 0, 0, "NO_SUCH_FORMAT");
  convertCase(views.client, set, work, "gpx-can", kCan, 0, 0, "GPX");
  convertCase(views.client, set, work, "mdf33-nodb", kCan, 0, 0, "MDF_CAN_SIG");
  if (findChannel(views.client, kCan, 0) != NULL) assignDatabaseFile(views.client, kCan, 0, dbc);
  convertCase(views.client, set, work, "mdf33-db", kCan, 0, 0, "MDF_CAN_SIG");
  convertCase(views.client, set, work, "mdf41-db", kCan, 0, 0, "MDF_SIG_LOG_4_10");
  removeListener(views.client, &listener);
  release(views.client);
  return 1;
}

int main(int argc, char** argv) {
  struct KRNXClientInterfaces views;
  const struct OnlineLoggerInfo* found;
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
  snprintf(sorted, sizeof sorted, "%s/sorted.zip", argv[2]);
  snprintf(unsorted, sizeof unsorted, "%s/unsorted", argv[2]);
  snprintf(out, sizeof out, "%s/out", argv[2]);
  if (!makeFolder(argv[2]) || !makeFolder(out)) return 1;

  views = getKRNXClient3("conversions", "download");
  if (views.client == NULL) return 1;
  found = getOnlineLoggerInfo(views.client, argv[1]);
  if (found == NULL || found->name == NULL || found->name[0] == '\0') {
    fprintf(stderr, "no logger answered at %s\n", argv[1]);
    release(views.client);
    return 1;
  }
  setDevice(views.client, found);
  ok = connectLogger(views.client) == 1 && initialize(views.client) == 1;
  if (ok) {
    listChannels(views.client, "online");
    ok = download(views.client, "sorted", sorted, 1) && download(views.client, "unsorted", unsorted, 0);
  } else {
    printf("OPEN online 0");
    printError(views.client);
  }
  disconnectLogger(views.client);
  release(views.client);
  if (!ok) return 1;
  ok = convertSet("sorted", sorted, argv[2], argv[3]);
  ok = convertSet("unsorted", unsorted, argv[2], argv[3]) && ok;
  return ok ? 0 : 1;
}
