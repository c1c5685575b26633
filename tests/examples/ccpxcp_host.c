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

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "KRNXClientLib/KRNXAccessors.h"
#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXClientLib/KRNXClientOperations.h"
#include "KRNXClientLib/KRNXDataOperations.h"
#include "example_host.h"

/* The public type code of CCP/XCP channels. */
enum { kCcpXcp = 17, kMostDevices = 16 };

static int devices[kMostDevices];
static int deviceCount = 0;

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
  IConversionSet* conversion = createNewConversionSet();
  IChannelList* channels = getLoggerChannels(client);
  uint64_t c, count = channels != NULL ? channelListGetSize(channels) : 0;
  int fileId = 1;
  for (c = 0; c < count; ++c) {
    const IChannel* channel = channelListGetChannel(channels, (int)c);
    if (channelGetType(channel) == kCcpXcp && measured(channelGetIndex(channel)))
      addListedChannel(conversion, channel, format, filePerChannel ? fileId++ : 1, 0);
  }
  convertInto(client, conversion, work, set, name);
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
  IKRNXClient* client = openOffline("ccpxcp", set, path, NULL);
  int ok;
  if (client == NULL) return 0;
  ok = convertCases(client, set, work);
  release(client);
  return ok;
}

int main(int argc, char** argv) {
  IKRNXClient* online;
  char sorted[4096], unsorted[4096], out[4096];
  int ok, a;
  if (argc < 4 || argc - 3 > kMostDevices) {
    fprintf(stderr, "usage: krnx_ccpxcp_host ADDRESS WORK_FOLDER DEVICE...\n");
    return 2;
  }
  for (a = 3; a < argc; ++a) devices[deviceCount++] = atoi(argv[a]);
  setvbuf(stdout, NULL, _IOLBF, 0);
  snprintf(out, sizeof out, "%s/out", argv[2]);
  if (!makeFolder(argv[2]) || !makeFolder(out)) return 1;

  online = openOnline("ccpxcp", argv[1]);
  if (online == NULL) return 1;
  listChannels(online, "online");
  ok = convertCases(online, "online", argv[2]);
  if (!downloadSets(online, argv[2], sorted, unsorted, sizeof sorted) || !ok) return 1;
  ok = convertSet("sorted", sorted, argv[2]);
  ok = convertSet("unsorted", unsorted, argv[2]) && ok;
  return ok ? 0 : 1;
}
