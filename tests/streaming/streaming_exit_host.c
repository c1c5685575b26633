/* A host of the streaming library that ends without giving its streaming object back, as a
   host that returns from main or calls exit does. It goes as far as the stage named, then
   returns 42 from main, with its listeners still added:
     created         getKRNXStreamingInterface alone
     connect-failed  a connect to ADDRESS that fails (nothing listens there)
     connected       connected to the logger at ADDRESS
     stopped         streamed every channel for a moment and stopped
     streaming       streaming every channel when main returns
     elsewhere       streaming, and another thread calls exit(42)
   Prints one line per stage reached; the process must end with 42 and nothing else.

   Usage: streaming_exit_host STAGE [ADDRESS:MAINBOARD] */

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t firstRecord = PTHREAD_COND_INITIALIZER;
static unsigned long heard = 0;

/* Whether a record came within the seconds given. */
static int waitForARecord(int seconds) {
  struct timespec until;
  int got;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += seconds;
  pthread_mutex_lock(&lock);
  while (heard == 0)
    if (pthread_cond_timedwait(&firstRecord, &lock, &until) != 0) break;
  got = heard > 0;
  pthread_mutex_unlock(&lock);
  return got;
}

static void onMessage(const uint8_t* data, uint32_t length, const char* source) {
  (void)data;
  (void)length;
  (void)source;
  pthread_mutex_lock(&lock);
  if (heard++ == 0) pthread_cond_signal(&firstRecord);
  pthread_mutex_unlock(&lock);
}
static void* exitHere(void* unused) {
  (void)unused;
  exit(42);
}

static void onError(StreamingError error) { (void)error; }
static void onDiscarded(uint32_t count, const IChannelList* channels) {
  (void)count;
  (void)channels;
}
static int rawMode(void) { return 0; }
static int textMode(void) { return 1; }
static void onDropped(int32_t mainboardNumber) { (void)mainboardNumber; }

/* Records and text lines: both ways of delivery are still under way at exit. */
static const StreamingListenerFunctions rawListener = {onMessage, onError, onDiscarded, rawMode, onDropped};
static const StreamingListenerFunctions textListener = {onMessage, onError, onDiscarded, textMode, onDropped};

int main(int argc, char** argv) {
  const char* stage;
  char address[64] = "";
  const char* mainboard = "";
  OnlineLoggerInfo logger;
  IKRNXStreaming* streaming;
  const IChannelList* channels;
  uint64_t i;

  if (argc < 2) return 64;
  stage = argv[1];
  if (argc > 2) {
    char* colon;
    strncpy(address, argv[2], sizeof address - 1);
    colon = strchr(address, ':');
    if (colon == NULL) return 64;
    *colon = '\0';
    mainboard = colon + 1;
  }

  streaming = getKRNXStreamingInterface(100, 1);
  if (streaming == NULL) return 2;
  addPureCStreamingListener(streaming, &rawListener);
  addPureCStreamingListener(streaming, &textListener);
  printf("CREATED\n");
  if (strcmp(stage, "created") == 0) return 42;

  logger = createEmptyOnlineLoggerInfo();
  logger.ipAddress = address;
  logger.mainboardNumber = mainboard;
  logger.qlxName = "";
  if (!connectLogger_SL(streaming, 1, &logger)) {
    printf("CONNECTFAILED\n");
    return strcmp(stage, "connect-failed") == 0 ? 42 : 3;
  }
  printf("CONNECTED\n");
  if (strcmp(stage, "connected") == 0) return 42;

  channels = getChannelList(streaming);
  for (i = 0; i < channelListGetSize_SL(channels); ++i) {
    const IChannel* channel = channelListGetChannel_SL(channels, (int32_t)i);
    setChannelFilter(streaming, channelGetType_SL(channel), channelGetIndex_SL(channel), true,
                     channelGetMainboardNumber_SL(channel));
  }
  if (!startDataStreaming(streaming)) return 4;
  printf("STARTED\n");
  printf("HEARD %s\n", waitForARecord(10) ? "some" : "none");
  if (strcmp(stage, "streaming") == 0) return 42;
  if (strcmp(stage, "elsewhere") == 0) {
    pthread_t other;
    if (pthread_create(&other, NULL, exitHere, NULL) != 0) return 6;
    pthread_join(other, NULL);
    return 7;
  }
  stopDataStreaming(streaming);
  printf("STOPPED\n");
  return strcmp(stage, "stopped") == 0 ? 42 : 5;
}
