/* A host of the streaming library that ends without giving its streaming object back, as a
   host that returns from main or calls exit does. It goes as far as the stage named, then
   returns 42 from main, with its listeners still added:
     created         getKRNXStreamingInterface alone
     connect-failed  a connect to ADDRESS that fails (nothing listens there)
     connected       connected to the logger at ADDRESS
     stopped         streamed every channel for a moment and stopped
     streaming       streaming every channel when main returns
     elsewhere       streaming, and another thread calls exit(42)
     forked          streaming, it forks children that end with exit(4), every other one after
                     asking to stop the streaming it inherited; each must end with 4 within
                     20 s, and the host must still hear records after each, then it stops
     in-connect      a connect to a logger that has hung (it takes connections and never
                     answers); 1 s into it a thread that never called the library calls
                     exit(9): the process must end with 9 within 5 s (else it ends with 99)
     in-connect-ends the same, and the host's own exit code (registered before it made its
                     object) makes the logger go away (a connection to its port 11400) and
                     waits for the connect to return
   Prints one line per stage reached; the process must end with 42 (9 for the in-connect
   stages) and nothing else. A connect that returns during the exit must not be handed 47
   with no text, as for an object that is not live (else the process ends with 47). With LOG
   and CLIENTLOG, the streaming library's log and the client library's are written there.

   Usage: streaming_exit_host STAGE [ADDRESS:MAINBOARD [LOG CLIENTLOG]] */

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t firstRecord = PTHREAD_COND_INITIALIZER;
static unsigned long heard = 0;

/* Forgets the records heard so far, so that the next wait is for a new one. */
static void forgetRecords(void) {
  pthread_mutex_lock(&lock);
  heard = 0;
  pthread_mutex_unlock(&lock);
}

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

static void pauseFor(long milliseconds) {
  struct timespec span;
  span.tv_sec = milliseconds / 1000;
  span.tv_nsec = (milliseconds % 1000) * 1000000L;
  while (nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

/* The guard of an exit: a process still there this long after exit began has hung in it. */
static void* guardExit(void* unused) {
  static const char line[] = "EXIT HUNG\n";
  (void)unused;
  pauseFor(5000);
  if (write(STDOUT_FILENO, line, sizeof line - 1) < 0) _exit(98);
  _exit(99);
}

/* The in-connect stages: whether the connect returned, and what it was handed. */
static pthread_mutex_t connectLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t connectEnd = PTHREAD_COND_INITIALIZER;
static int connectReturned = 0;
static int connectHandedNotLive = 0;
static char address[64] = "";

/* Exit(9) from a thread that never called the library, while the connect waits. */
static void* exitDuringConnect(void* unused) {
  pthread_t guard;
  int returned;
  (void)unused;
  pauseFor(1000);
  pthread_mutex_lock(&connectLock);
  returned = connectReturned;
  pthread_mutex_unlock(&connectLock);
  if (returned) {
    printf("CONNECT ENDED BEFORE THE EXIT\n");
    fflush(stdout);
    _exit(10);
  }
  if (pthread_create(&guard, NULL, guardExit, NULL) != 0) _exit(11);
  printf("EXITING\n");
  fflush(stdout);
  exit(9);
}

/* In-connect-ends: the host's exit code, run after the library's statics made since. The logger
   goes away (a connection to its port 11400, left open), so the connect returns. */
static void awaitTheConnect(void) {
  struct sockaddr_in gone;
  struct timespec until;
  int returned, notLive;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  memset(&gone, 0, sizeof gone);
  gone.sin_family = AF_INET;
  gone.sin_port = htons(11400);
  if (fd < 0 || inet_pton(AF_INET, address, &gone.sin_addr) != 1 ||
      connect(fd, (const struct sockaddr*)&gone, sizeof gone) != 0)
    _exit(13);
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 20;
  pthread_mutex_lock(&connectLock);
  while (!connectReturned)
    if (pthread_cond_timedwait(&connectEnd, &connectLock, &until) != 0) break;
  returned = connectReturned;
  notLive = connectHandedNotLive;
  pthread_mutex_unlock(&connectLock);
  if (!returned) {
    printf("CONNECT DID NOT RETURN\n");
    fflush(stdout);
    _exit(12);
  }
  if (notLive) _exit(47);
}

/* The connect of the in-connect stages; returns only when the process did not end meanwhile. */
static int connectDuringExit(IKRNXStreaming* streaming, const OnlineLoggerInfo* logger) {
  pthread_t exiting;
  StreamingError error;
  int notLive;
  if (pthread_create(&exiting, NULL, exitDuringConnect, NULL) != 0) return 6;
  connectLogger_SL(streaming, 1, logger);
  error = getLastError_SL(streaming);
  notLive = error.code == 47 && (error.text == NULL || error.text[0] == '\0');
  printf("CONNECT RETURNED %d %s\n", (int)error.code, error.text != NULL ? error.text : "(null)");
  fflush(stdout);
  pthread_mutex_lock(&connectLock);
  connectReturned = 1;
  connectHandedNotLive = notLive;
  pthread_cond_signal(&connectEnd);
  pthread_mutex_unlock(&connectLock);
  if (notLive) _exit(47);
  /* The exit under way ends the process. */
  pthread_join(exiting, NULL);
  return 7;
}

/* Set in a forked child. The leak check of the address sanitizer at a process's end locks its
   allocator, which this runtime does not lock around a fork: a parent thread that was allocating
   when the child was made leaves it locked in the child for good. The child skips that check
   (the parent runs it); everything else of the child's exit runs as it would. */
static volatile sig_atomic_t forkedChild = 0;
/* Seen by the runtime: kept and exported, whatever the build hides or drops. */
__attribute__((visibility("default"), used)) int __lsan_is_turned_off(void);
int __lsan_is_turned_off(void) { return forkedChild; }

/* Forked: a child's end, waited for at most 20 s through a pipe whose write end only the child
   holds. 1 when it ended with 4. */
static int childEndsWith4(int callsTheLibrary, IKRNXStreaming* streaming) {
  int ends[2];
  int status = 0;
  struct pollfd end;
  pid_t child;
  if (pipe(ends) != 0) return 0;
  fflush(stdout);
  child = fork();
  if (child < 0) return 0;
  if (child == 0) {
    forkedChild = 1;
    close(ends[0]);
    /* The streaming belongs to the parent: the child's request must leave it running there. */
    if (callsTheLibrary) stopDataStreaming(streaming);
    exit(4);
  }
  close(ends[1]);
  end.fd = ends[0];
  end.events = POLLIN;
  end.revents = 0;
  while (poll(&end, 1, 20000) < 0 && errno == EINTR) {
  }
  close(ends[0]);
  if (end.revents == 0) {
    printf("CHILD HUNG\n");
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return 0;
  }
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    printf("CHILD SIGNAL %d\n", WTERMSIG(status));
    return 0;
  }
  printf("CHILD %d\n", WEXITSTATUS(status));
  return WEXITSTATUS(status) == 4;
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
  /* Before the library makes anything, as a host's own statics are. */
  if (strcmp(stage, "in-connect-ends") == 0 && atexit(awaitTheConnect) != 0) return 6;

  if (argc > 4 && (!writeStreamingLogFile(argv[3], 10000000, 0) || writeLogFile(argv[4], 10000000, 0) != 1))
    return 2;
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
  if (strncmp(stage, "in-connect", 10) == 0) return connectDuringExit(streaming, &logger);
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
  if (strcmp(stage, "forked") == 0) {
    int child;
    for (child = 0; child < 4; ++child) {
      if (!childEndsWith4(child % 2, streaming)) return 8;
      forgetRecords();
      printf("AFTER CHILD %s\n", waitForARecord(10) ? "some" : "none");
    }
  }
  stopDataStreaming(streaming);
  printf("STOPPED\n");
  return strcmp(stage, "stopped") == 0 || strcmp(stage, "forked") == 0 ? 42 : 5;
}
