/* A host of the streaming library in plain C over its public header, for the tests: it finds
   the first logger through the client library (both libraries in one process), connects the
   streaming object to the loggers named, activates channels, streams until it has the records
   it wants or the time is up, stops, and writes what it heard:
     --raw FILE     every record the raw listener got, as received (from the length word on)
     --ascii FILE   every text line of the text listener, "source<TAB>line"
   and, on standard output, one line per event: CLIENT, CHANNEL, DROPPED, DISCARDED, ERROR,
   STARTED, STOPPED, COUNT (per source name), RECEIVED, LASTERROR.

   Usage: streaming_c_host --logger ADDRESS:MAINBOARD [--logger ...] [--cluster NAME]
            [--seconds S] [--records N] [--raw FILE] [--ascii FILE] [--delay MS] [--slow MS]
            [--only TYPE:INDEX ...] [--types T,T,...] [--can-id CHANNEL:ID ...] [--verbose]
   --only names channels by CH_ code and number ("2:0"), --types by CH_ codes alone ("2,3,6"). */

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"

#define MAX_ITEMS 32
#define MAX_SOURCES 256

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static FILE* rawFile = NULL;
static FILE* asciiFile = NULL;
static long slowMs = 0;
static unsigned long rawCount = 0;
static unsigned long asciiCount = 0;
static int errorSeen = 0;
static char sourceNames[MAX_SOURCES][64];
static unsigned long sourceCounts[MAX_SOURCES];
static int sourceTotal = 0;

static void sleepMs(long ms) {
  struct timespec wait;
  wait.tv_sec = ms / 1000;
  wait.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&wait, NULL);
}

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void countSource(const char* source) {
  int i;
  for (i = 0; i < sourceTotal; ++i)
    if (strcmp(sourceNames[i], source) == 0) break;
  if (i == sourceTotal) {
    if (sourceTotal == MAX_SOURCES) return;
    strncpy(sourceNames[i], source, sizeof sourceNames[i] - 1);
    ++sourceTotal;
  }
  ++sourceCounts[i];
}

static void onRaw(const uint8_t* data, uint32_t length, const char* source) {
  if (slowMs > 0) sleepMs(slowMs);
  pthread_mutex_lock(&lock);
  if (rawFile != NULL) fwrite(data, 1, length, rawFile);
  ++rawCount;
  countSource(source);
  pthread_mutex_unlock(&lock);
}

static void onText(const uint8_t* data, uint32_t length, const char* source) {
  pthread_mutex_lock(&lock);
  if (asciiFile != NULL) fprintf(asciiFile, "%s\t%.*s\n", source, (int)length, (const char*)data);
  ++asciiCount;
  pthread_mutex_unlock(&lock);
}

static void onError(StreamingError error) {
  pthread_mutex_lock(&lock);
  printf("ERROR %d %s\n", (int)error.code, error.text);
  errorSeen = 1;
  pthread_mutex_unlock(&lock);
}

static void onDiscarded(uint32_t count, const IChannelList* channels) {
  pthread_mutex_lock(&lock);
  /* Where the drop falls among the records: after this many had come. */
  printf("DISCARDED %lu after %lu channels %lu\n", (unsigned long)count, rawCount,
         (unsigned long)channelListGetSize_SL(channels));
  pthread_mutex_unlock(&lock);
}

static int rawMode(void) { return 0; }
static int textMode(void) { return 1; }

static void onDropped(int32_t mainboardNumber) { printf("DROPPED %d\n", (int)mainboardNumber); }

static const StreamingListenerFunctions rawListener = {onRaw, onError, onDiscarded, rawMode, onDropped};
static const StreamingListenerFunctions textListener = {onText, onError, onDiscarded, textMode, onDropped};

int main(int argc, char** argv) {
  const char* addresses[MAX_ITEMS];
  const char* mainboards[MAX_ITEMS];
  char buffers[MAX_ITEMS][64];
  int loggers = 0;
  const char* only[MAX_ITEMS];
  int onlyCount = 0;
  const char* types = NULL;
  const char* canIds[MAX_ITEMS];
  int canIdCount = 0;
  const char* cluster = "";
  const char* rawPath = NULL;
  const char* asciiPath = NULL;
  double limit = 5;
  unsigned long wanted = 0;
  unsigned long delay = 0;
  OnlineLoggerInfo records[MAX_ITEMS];
  IKRNXStreaming* streaming;
  const IChannelList* channels;
  uint64_t i;
  int a;
  double begin;
  int stopped;
  StreamingError last;

  for (a = 1; a < argc; ++a) {
    if (strcmp(argv[a], "--logger") == 0 && a + 1 < argc && loggers < MAX_ITEMS) {
      char* colon;
      strncpy(buffers[loggers], argv[++a], sizeof buffers[loggers] - 1);
      buffers[loggers][sizeof buffers[loggers] - 1] = '\0';
      colon = strchr(buffers[loggers], ':');
      if (colon == NULL) return 64;
      *colon = '\0';
      addresses[loggers] = buffers[loggers];
      mainboards[loggers] = colon + 1;
      ++loggers;
    } else if (strcmp(argv[a], "--cluster") == 0 && a + 1 < argc) {
      cluster = argv[++a];
    } else if (strcmp(argv[a], "--seconds") == 0 && a + 1 < argc) {
      limit = atof(argv[++a]);
    } else if (strcmp(argv[a], "--records") == 0 && a + 1 < argc) {
      wanted = strtoul(argv[++a], NULL, 10);
    } else if (strcmp(argv[a], "--raw") == 0 && a + 1 < argc) {
      rawPath = argv[++a];
    } else if (strcmp(argv[a], "--ascii") == 0 && a + 1 < argc) {
      asciiPath = argv[++a];
    } else if (strcmp(argv[a], "--delay") == 0 && a + 1 < argc) {
      delay = strtoul(argv[++a], NULL, 10);
    } else if (strcmp(argv[a], "--slow") == 0 && a + 1 < argc) {
      slowMs = strtol(argv[++a], NULL, 10);
    } else if (strcmp(argv[a], "--only") == 0 && a + 1 < argc && onlyCount < MAX_ITEMS) {
      only[onlyCount++] = argv[++a];
    } else if (strcmp(argv[a], "--verbose") == 0) {
      writeStreamingLogToCout(1);
    } else if (strcmp(argv[a], "--types") == 0 && a + 1 < argc) {
      types = argv[++a];
    } else if (strcmp(argv[a], "--can-id") == 0 && a + 1 < argc && canIdCount < MAX_ITEMS) {
      canIds[canIdCount++] = argv[++a];
    } else {
      fprintf(stderr, "unknown argument %s\n", argv[a]);
      return 64;
    }
  }
  if (loggers == 0) return 64;

  /* The client library in the same process: discovery's record of the first logger. */
  {
    struct KRNXClientInterfaces client = getKRNXClient3("c-host", "");
    const OnlineLoggerInfo* found = getOnlineLoggerInfo(client.client, addresses[0]);
    printf("CLIENT %s %s\n", found != NULL && found->name != NULL ? found->name : "-",
           found != NULL && found->mainboardNumber != NULL ? found->mainboardNumber : "-");
    release(client.client);
  }

  if (rawPath != NULL) rawFile = fopen(rawPath, "wb");
  if (asciiPath != NULL) asciiFile = fopen(asciiPath, "w");
  streaming = getKRNXStreamingInterface((uint32_t)delay, 1);
  if (streaming == NULL) {
    printf("NOSTREAMING\n");
    return 2;
  }
  if (rawPath != NULL) addPureCStreamingListener(streaming, &rawListener);
  if (asciiPath != NULL) addPureCStreamingListener(streaming, &textListener);

  for (a = 0; a < loggers; ++a) {
    records[a] = createEmptyOnlineLoggerInfo();
    records[a].ipAddress = addresses[a];
    records[a].mainboardNumber = mainboards[a];
    records[a].qlxName = cluster;
  }
  if (!connectLogger_SL(streaming, loggers, records)) {
    last = getLastError_SL(streaming);
    printf("CONNECTFAILED %d %s\n", (int)last.code, last.text);
    releaseKRNXStreamingInterface(streaming);
    return 3;
  }
  channels = getChannelList(streaming);
  for (i = 0; i < channelListGetSize_SL(channels); ++i) {
    const IChannel* channel = channelListGetChannel_SL(channels, (int32_t)i);
    const int type = channelGetType_SL(channel);
    const int index = channelGetIndex_SL(channel);
    const int mainboard = channelGetMainboardNumber_SL(channel);
    int activate = onlyCount == 0 && types == NULL;
    int o;
    char name[32];
    char code[16];
    snprintf(name, sizeof name, "%d:%d", type, index);
    for (o = 0; o < onlyCount; ++o)
      if (strcmp(only[o], name) == 0) activate = 1;
    if (types != NULL) {
      const char* at = types;
      snprintf(code, sizeof code, "%d", type);
      while (at != NULL && *at != '\0') {
        const size_t n = strcspn(at, ",");
        if (n == strlen(code) && strncmp(at, code, n) == 0) activate = 1;
        at = at[n] == ',' ? at + n + 1 : NULL;
      }
    }
    printf("CHANNEL %d %d %d %s %s\n", type, index, mainboard, channelGetName_SL(channel),
           isChannelStreamable(streaming, type, index, mainboard) ? "streamable" : "-");
    if (activate && !setChannelFilter(streaming, type, index, true, mainboard)) printf("NOTACTIVATED %s\n", name);
  }
  for (a = 0; a < canIdCount; ++a) {
    unsigned channel = 0;
    unsigned long id = 0;
    if (sscanf(canIds[a], "%u:%lx", &channel, &id) == 2) addCANIdFilter(streaming, (uint8_t)channel, (uint32_t)id);
  }

  if (!startDataStreaming(streaming)) {
    last = getLastError_SL(streaming);
    printf("STARTFAILED %d %s\n", (int)last.code, last.text);
    releaseKRNXStreamingInterface(streaming);
    return 4;
  }
  printf("STARTED\n");
  fflush(stdout);
  begin = seconds();
  for (;;) {
    unsigned long have;
    int error;
    pthread_mutex_lock(&lock);
    have = rawPath != NULL ? rawCount : asciiCount;
    error = errorSeen;
    pthread_mutex_unlock(&lock);
    if ((wanted > 0 && have >= wanted) || error || seconds() - begin >= limit) break;
    sleepMs(10);
  }
  /* After an abort the library stops by itself; a stop then finds nothing running. */
  stopped = stopDataStreaming(streaming) ? 1 : 0;
  pthread_mutex_lock(&lock);
  printf("STOPPED %d\n", stopped);
  for (a = 0; a < sourceTotal; ++a) printf("COUNT %s %lu\n", sourceNames[a], sourceCounts[a]);
  printf("RECEIVED raw %lu ascii %lu\n", rawCount, asciiCount);
  pthread_mutex_unlock(&lock);
  last = getLastError_SL(streaming);
  printf("LASTERROR %d\n", (int)last.code);
  if (rawPath != NULL) removePureCStreamingListener(streaming, &rawListener);
  if (asciiPath != NULL) removePureCStreamingListener(streaming, &textListener);
  disconnectLogger_SL(streaming);
  releaseKRNXStreamingInterface(streaming);
  if (rawFile != NULL) fclose(rawFile);
  if (asciiFile != NULL) fclose(asciiFile);
  return 0;
}
