/* A host of the client library that converts CCP/XCP measurements, in plain C with nothing but
 * the public headers:
 *
 *   krnx_ccpxcp_host ADDRESS WORK_FOLDER DEVICE...
 *
 * It converts the CCP/XCP channels of the DEVICE ids given (the channels' indices) of the logger
 * at ADDRESS straight from the logger (set "online"), then downloads all its data as a sorted
 * zip set (WORK/sorted.zip) and as an unsorted folder set (WORK/unsorted), opens each with a
 * client of its own and converts them again, each case into WORK/out/<set>/<case>/:
 *   mdf33   each device into "MDF_CCP_XCP_SIG", a file of its own
 *   mdf41   all devices into one "MDF_SIG_LOG_4_10" file
 *   qdasc   all devices into one file of the maker's ASCII format
 * The configuration backup that the recording names carries the device files the writers need.
 * It prints, one line each (texts with their line breaks as "|"):
 *   CHANNEL <set> <type> <index> <offset> <mainboard> <name>   for online, sorted, unsorted
 *   DOWNLOAD <set> <result> <code> <text>
 *   CONVERT <set> <case> <result> <code> <text>
 * The checker (check_ccpxcp.py) reads the outputs with readers we did not write.
 * Exit status: 0 when every step could be tried, 1 when a download or an opening failed. */

#define _XOPEN_SOURCE 700

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "KRNXClientLib/KRNXAccessors.h"
#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXClientLib/KRNXClientOperations.h"
#include "KRNXClientLib/KRNXDataOperations.h"

/* The public type code of CCP/XCP channels. */
enum { kCcpXcp = 17, kMostDevices = 16 };

static int devices[kMostDevices];
static int deviceCount = 0;

static void printText(const char* text) {
  for (; text != NULL && *text != '\0'; ++text) putchar(*text == '\n' || *text == '\r' ? '|' : *text);
}

static void printError(IKRNXClient* client) {
  const struct ErrorInfo error = getLastError(client);
  printf(" %d ", (int)error.code);
  printText(error.text != NULL && error.text[0] != '\0' ? error.text : "-");
  putchar('\n');
}

static int makeFolder(const char* path) { return mkdir(path, 0777) == 0 || errno == EEXIST; }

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

static int measured(int index) {
  int d;
  for (d = 0; d < deviceCount; ++d)
    if (devices[d] == index) return 1;
  return 0;
}

/* The set's CCP/XCP channels of the devices asked for into the format: a file per channel when
   filePerChannel, else one file. */
static void convertCase(IKRNXClient* client, const char* set, const char* work, const char* name, const char* format,
                        int filePerChannel) {
  char target[4096];
  IConversionSet* conversion = createNewConversionSet();
  IChannelList* channels = getLoggerChannels(client);
  uint64_t c, count = channels != NULL ? channelListGetSize(channels) : 0;
  int fileId = 1, result;
  snprintf(target, sizeof target, "%s/out/%s/%s", work, set, name);
  for (c = 0; c < count; ++c) {
    const IChannel* channel = channelListGetChannel(channels, (int)c);
    if (channelGetType(channel) != kCcpXcp || !measured(channelGetIndex(channel))) continue;
    addChannelByType(conversion, (unsigned)channelGetType(channel), (uint8_t)channelGetIndex(channel), format,
                     filePerChannel ? fileId++ : 1, channelGetOffset(channel), channelGetMainboardNumber(channel),
                     (uint8_t)channelGetMappingActive(channel), channelGetMappedChannelIndex(channel));
  }
  addRdbIdRange(conversion, 0, UINT64_MAX);
  result = convertData(client, conversion, target);
  printf("CONVERT %s %s %d", set, name, result);
  printError(client);
  freeConversionSetMemory(conversion);
}

static int convertCases(IKRNXClient* client, const char* set, const char* work) {
  char folder[4096];
  snprintf(folder, sizeof folder, "%s/out/%s", work, set);
  if (!makeFolder(folder)) return 0;
  convertCase(client, set, work, "mdf33", "MDF_CCP_XCP_SIG", 1);
  convertCase(client, set, work, "mdf41", "MDF_SIG_LOG_4_10", 0);
  convertCase(client, set, work, "qdasc", "QDASC", 0);
  return 1;
}

static int convertSet(const char* set, const char* path, const char* work) {
  struct KRNXClientInterfaces views = getKRNXClient3("ccpxcp", set);
  int ok;
  if (views.client == NULL) return 0;
  if (setOfflineData(views.client, path) != 1 || initialize(views.client) != 1) {
    printf("OPEN %s 0", set);
    printError(views.client);
    release(views.client);
    return 0;
  }
  listChannels(views.client, set);
  ok = convertCases(views.client, set, work);
  release(views.client);
  return ok;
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

int main(int argc, char** argv) {
  struct KRNXClientInterfaces views;
  const struct OnlineLoggerInfo* found;
  char sorted[4096], unsorted[4096], out[4096];
  int ok, a;
  if (argc < 4 || argc - 3 > kMostDevices) {
    fprintf(stderr, "usage: krnx_ccpxcp_host ADDRESS WORK_FOLDER DEVICE...\n");
    return 2;
  }
  for (a = 3; a < argc; ++a) devices[deviceCount++] = atoi(argv[a]);
  setvbuf(stdout, NULL, _IOLBF, 0);
  snprintf(sorted, sizeof sorted, "%s/sorted.zip", argv[2]);
  snprintf(unsorted, sizeof unsorted, "%s/unsorted", argv[2]);
  snprintf(out, sizeof out, "%s/out", argv[2]);
  if (!makeFolder(argv[2]) || !makeFolder(out)) return 1;

  views = getKRNXClient3("ccpxcp", "download");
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
    ok = convertCases(views.client, "online", argv[2]) && download(views.client, "sorted", sorted, 1) && download(views.client, "unsorted", unsorted, 0);
  } else {
    printf("OPEN online 0");
    printError(views.client);
  }
  disconnectLogger(views.client);
  release(views.client);
  if (!ok) return 1;
  ok = convertSet("sorted", sorted, argv[2]);
  ok = convertSet("unsorted", unsorted, argv[2]) && ok;
  return ok ? 0 : 1;
}
