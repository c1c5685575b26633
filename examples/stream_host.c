/* Streams a logger's buses live for a few seconds: finds the logger at the address through the
   client library, connects the streaming library to it, activates every channel it can stream,
   prints each record as the maker's ASCII line, and at the end the number of records of each
   channel. Plain C over the public headers only.

   Usage: krnx_stream_host ADDRESS [SECONDS]      (default 5 seconds)

   Against the demo logger, in a network namespace of its own (see README.md):
     krnx_stream_host 127.0.0.42 5 */

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"

#define MAX_CHANNELS 512

static IKRNXStreaming* streaming = NULL;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int64_t keys[MAX_CHANNELS];
static unsigned long counts[MAX_CHANNELS];
static int channelCount = 0;
static unsigned long dropped = 0;

/* The bus names of the logger's bus types, by the byte of a channel key that holds them. */
static const char* busName(int bus) {
  static const char* names[] = {"Unknown", "CAN",  "Serial", "MOST25", "FlexRay", "LIN",    "Ethernet",
                                "Camera",  "MOST150", "MOST50", "Analog", "CCP/XCP", "GPIO", "GPS"};
  return bus >= 0 && bus < (int)(sizeof names / sizeof names[0]) ? names[bus] : "other";
}

/* Every record as its text line, counted by the channel it came from (its channel key). */
static void onMessage(const uint8_t* data, uint32_t length, const char* source) {
  const int64_t key = getSourceChannelIDOfMessage(streaming, data);
  int i;
  pthread_mutex_lock(&lock);
  printf("%.*s  [%s]\n", (int)length, (const char*)data, source);
  for (i = 0; i < channelCount && keys[i] != key; ++i) {
  }
  if (i == channelCount && channelCount < MAX_CHANNELS) {
    keys[i] = key;
    counts[i] = 0;
    ++channelCount;
  }
  if (i < channelCount) ++counts[i];
  pthread_mutex_unlock(&lock);
}

static void onError(StreamingError error) { fprintf(stderr, "streaming error %d: %s\n", (int)error.code, error.text); }

static void onDataDiscarded(uint32_t count, const IChannelList* channels) {
  (void)channels;
  pthread_mutex_lock(&lock);
  dropped += count;
  pthread_mutex_unlock(&lock);
}

static int isAsciiListener(void) { return 1; }
static void onLoggerDropped(int32_t mainboardNumber) { fprintf(stderr, "logger %d left out\n", (int)mainboardNumber); }

static const StreamingListenerFunctions listener = {onMessage, onError, onDataDiscarded, isAsciiListener,
                                                    onLoggerDropped};

int main(int argc, char** argv) {
  struct KRNXClientInterfaces client;
  const OnlineLoggerInfo* found;
  OnlineLoggerInfo logger;
  char mainboard[32];
  const IChannelList* channels;
  uint64_t i;
  struct timespec wait;
  int seconds = argc > 2 ? atoi(argv[2]) : 5;
  int c;

  if (argc < 2 || seconds <= 0) {
    fprintf(stderr, "usage: krnx_stream_host ADDRESS [SECONDS]\n");
    return 2;
  }
  /* The logger's record as discovery knows it (its mainboard number above all). */
  client = getKRNXClient3("stream-host", "");
  found = getOnlineLoggerInfo(client.client, argv[1]);
  logger = createEmptyOnlineLoggerInfo();
  logger.ipAddress = argv[1];
  snprintf(mainboard, sizeof mainboard, "%s", found != NULL && found->mainboardNumber ? found->mainboardNumber : "");
  logger.mainboardNumber = mainboard;
  release(client.client);

  streaming = getKRNXStreamingInterface(200, 1);
  if (streaming == NULL) {
    fprintf(stderr, "the streaming library did not start (see its log)\n");
    return 1;
  }
  addPureCStreamingListener(streaming, &listener);
  if (!connectLogger_SL(streaming, 1, &logger)) {
    StreamingError error = getLastError_SL(streaming);
    fprintf(stderr, "no streaming connection to %s: %d %s\n", argv[1], (int)error.code, error.text);
    releaseKRNXStreamingInterface(streaming);
    return 1;
  }
  channels = getChannelList(streaming);
  for (i = 0; i < channelListGetSize_SL(channels); ++i) {
    const IChannel* channel = channelListGetChannel_SL(channels, (int32_t)i);
    setChannelFilter(streaming, channelGetType_SL(channel), channelGetIndex_SL(channel), true,
                     channelGetMainboardNumber_SL(channel));
  }
  if (!startDataStreaming(streaming)) {
    StreamingError error = getLastError_SL(streaming);
    fprintf(stderr, "streaming did not start: %d %s\n", (int)error.code, error.text);
    releaseKRNXStreamingInterface(streaming);
    return 1;
  }
  wait.tv_sec = seconds;
  wait.tv_nsec = 0;
  nanosleep(&wait, NULL);
  stopDataStreaming(streaming);

  pthread_mutex_lock(&lock);
  printf("records per channel:\n");
  for (c = 0; c < channelCount; ++c) {
    const int bus = (int)((keys[c] >> 8) & 0xFF);
    printf("  %s %d: %lu\n", busName(bus), (int)(keys[c] & 0xFF) + 1, counts[c]);
  }
  if (dropped > 0) printf("  dropped: %lu bytes\n", dropped);
  pthread_mutex_unlock(&lock);
  removePureCStreamingListener(streaming, &listener);
  releaseKRNXStreamingInterface(streaming);
  return 0;
}
