/* Runs the downloads and conversions of the example hosts and reports each outcome as one line on
   standard output. A client comes from openOnline or openOffline, which release it themselves when
   opening fails; otherwise the caller owns it. downloadSets ends the online client's life, and
   convertInto does the same for the conversion set that addListedChannel fills. Result lines are
   built in two steps: the caller prints the start without a line end, then printError adds the
   client's last error and closes the line. */
#define _XOPEN_SOURCE 700

#include "example_host.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "KRNXClientLib/KRNXAccessors.h"
#include "KRNXClientLib/KRNXClientOperations.h"
#include "KRNXClientLib/KRNXDataOperations.h"

void printText(const char* text) {
  /* Each break character becomes its own bar, so "a\r\nb" prints as "a||b" and the text stays on
     one output line. NULL prints nothing. */
  for (; text != NULL && *text != '\0'; ++text) putchar(*text == '\n' || *text == '\r' ? '|' : *text);
}

void printError(IKRNXClient* client) {
  const struct ErrorInfo error = getLastError(client);
  printf(" %d ", (int)error.code);
  /* The "-" keeps the text field from being empty when the client has no error text. */
  printText(error.text != NULL && error.text[0] != '\0' ? error.text : "-");
  putchar('\n');
}

/* mkdir creates a single level, so parent folders must be made first. */
int makeFolder(const char* path) { return mkdir(path, 0777) == 0 || errno == EEXIST; }

void listChannels(IKRNXClient* client, const char* set) {
  IChannelList* channels = getLoggerChannels(client);
  /* A NULL list counts as zero channels and prints no lines. */
  uint64_t c, count = channels != NULL ? channelListGetSize(channels) : 0;
  for (c = 0; c < count; ++c) {
    const IChannel* channel = channelListGetChannel(channels, (int)c);
    printf("CHANNEL %s %d %d %d %d ", set, channelGetType(channel), channelGetIndex(channel), channelGetOffset(channel),
           channelGetMainboardNumber(channel));
    printText(channelGetName(channel));
    putchar('\n');
  }
}

int download(IKRNXClient* client, const char* set, const char* target, int sorted) {
  struct DataSpan everything;
  int result;
  /* Zeroing also sets the span's start to 0, so with the largest end it covers all times. */
  memset(&everything, 0, sizeof everything);
  everything.type = KRNX_DATA_SPAN_TIME;
  everything.end = UINT64_MAX;
  result = downloadDataSpans(client, 1, &everything, target, sorted);
  printf("DOWNLOAD %s %d", set, result);
  printError(client);
  return result == 1;
}

int downloadSets(IKRNXClient* online, const char* work, char* sorted, char* unsorted, size_t size) {
  int ok;
  snprintf(sorted, size, "%s/sorted.zip", work);
  snprintf(unsorted, size, "%s/unsorted", work);
  /* The unsorted download is skipped when the sorted one fails. The client is released either way,
     so the caller must not use it afterwards. */
  ok = download(online, "sorted", sorted, 1) && download(online, "unsorted", unsorted, 0);
  disconnectLogger(online);
  release(online);
  return ok;
}

void addListedChannel(IConversionSet* conversion, const IChannel* channel, const char* format, int fileId, int offset) {
  addChannelByType(conversion, (unsigned)channelGetType(channel), (uint8_t)channelGetIndex(channel), format, fileId,
                   offset > 0 ? offset : channelGetOffset(channel), channelGetMainboardNumber(channel),
                   (uint8_t)channelGetMappingActive(channel), channelGetMappedChannelIndex(channel));
}

void convertInto(IKRNXClient* client, IConversionSet* conversion, const char* work, const char* set, const char* name) {
  char target[4096];
  int result;
  snprintf(target, sizeof target, "%s/out/%s/%s", work, set, name);
  addRdbIdRange(conversion, 0, UINT64_MAX);
  result = convertData(client, conversion, target);
  printf("CONVERT %s %s %d", set, name, result);
  printError(client);
  /* Freed after a failed conversion too, so every call needs a newly filled set. */
  freeConversionSetMemory(conversion);
}

IKRNXClient* openOnline(const char* logName, const char* address) {
  struct KRNXClientInterfaces views = getKRNXClient3(logName, "download");
  const struct OnlineLoggerInfo* found;
  if (views.client == NULL) return NULL;
  found = getOnlineLoggerInfo(views.client, address);
  if (found == NULL || found->name == NULL || found->name[0] == '\0') {
    fprintf(stderr, "no logger answered at %s\n", address);
    release(views.client);
    return NULL;
  }
  setDevice(views.client, found);
  if (connectLogger(views.client) == 1 && initialize(views.client) == 1) return views.client;
  printf("OPEN online 0");
  /* The error is read from the client, so this must come before the release. */
  printError(views.client);
  disconnectLogger(views.client);
  release(views.client);
  return NULL;
}

IKRNXClient* openOffline(const char* logName, const char* set, const char* path,
                         struct KRNXClientListenerFunctionPointers* listener) {
  struct KRNXClientInterfaces views = getKRNXClient3(logName, set);
  if (views.client == NULL) return NULL;
  /* Added before the data is opened, so that the listener is already registered while the set
     loads and initialises. */
  if (listener != NULL) addListener(views.client, listener);
  if (setOfflineData(views.client, path) != 1 || initialize(views.client) != 1) {
    printf("OPEN %s 0", set);
    printError(views.client);
    release(views.client);
    return NULL;
  }
  listChannels(views.client, set);
  return views.client;
}
