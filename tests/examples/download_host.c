/* A host of the client library, in plain C over the public headers only, that checks what a
 * host sees of a download's progress and of a logger that goes away:
 *
 *   krnx_download_host ADDRESS WORK_FOLDER MODE
 *
 * MODE progress: a sorted zip download and an unsorted folder download of all data. Each one's
 *   reports (onDownloadProgress) must be monotonic, never more bytes than the total, never
 *   more than a second apart unless the percentage moved by at most one, and end with exactly
 *   one report of 100 % with the bytes done equal to the total.
 * MODE dies: a sorted zip download; at the first report with data it prints "KILL" and waits for
 *   a line on standard input (the caller kills the logger meanwhile). Until that line the
 *   library's threads stop at their next log line, so that no transfer starts while the logger
 *   is still there: the download must still need it when it is gone. The download must end
 *   within the reconnect time-out the caller set (plus slack) with 0 and error 2 naming the
 *   logger, its questions during the wait (percent -1) carrying the bytes so far, the transfers'
 *   retries logged with a count rather than at every attempt, log lines without line ends, and
 *   its set renamed "..._(Aborted).zip", nothing left under the name asked for. It then prints
 *   "RESTART", waits for a line (the logger is back) and resumes the set from that name, which
 *   must complete as numbered parts (name_#1.zip, name_#2.zip).
 * MODE cancel: as dies, but the host answers the wait's question with 0: the download ends
 *   cancelled (-1) and its set is named "..._(Aborted).zip".
 *
 * Prints "ok MODE" and exits 0 when every check held; "FAILED: ..." and exit 1 otherwise; 2 for
 * usage. */

#define _XOPEN_SOURCE 700

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXClientLib/KRNXClientOperations.h"
#include "KRNXClientLib/KRNXDataOperations.h"

enum { kMaxReports = 100000 };

struct Report {
  int percent;
  uint64_t done, total;
  double at;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct Report reports[kMaxReports];
static int reportCount = 0;
static int killAtData = 0;   /* print KILL at the first report with data */
static int killed = 0;
/* From KILL until the caller's answer: log lines wait (see the top). */
static int holding = 0;
static pthread_cond_t released = PTHREAD_COND_INITIALIZER;
static int cancelWaits = 0;  /* answer 0 to the wait's question */
static int curlLines = 0, countedLines = 0, linesWithLineEnd = 0;

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int fail(const char* what) {
  printf("FAILED: %s\n", what);
  return 1;
}

/* Prints the word and waits until the caller answers with a line. */
static void handOver(const char* word) {
  char line[64];
  printf("%s\n", word);
  fflush(stdout);
  if (fgets(line, sizeof line, stdin) == NULL) {
    /* At once: the library's threads may be held at their log lines, which exit's clean-up
       would wait for. */
    fail("no answer from the caller");
    fflush(stdout);
    _exit(1);
  }
}

static int onDownloadProgress(int percent, uint64_t done, uint64_t total) {
  int answer = 1, kill = 0;
  pthread_mutex_lock(&lock);
  if (reportCount < kMaxReports) {
    reports[reportCount].percent = percent;
    reports[reportCount].done = done;
    reports[reportCount].total = total;
    reports[reportCount].at = seconds();
    ++reportCount;
  }
  if (killAtData && !killed && done > 0) killed = kill = holding = 1;
  if (percent == -1 && cancelWaits) answer = 0;
  pthread_mutex_unlock(&lock);
  if (kill) {
    /* The report comes from the progress ticker as often as from the merge: the merge and the
       transfers run on meanwhile, and only the held log lines keep them from fetching the rest
       of the recording before the logger is gone. */
    handOver("KILL");
    pthread_mutex_lock(&lock);
    holding = 0;
    pthread_cond_broadcast(&released);
    pthread_mutex_unlock(&lock);
  }
  return answer;
}

static void onLogLine(const char* line) {
  const size_t length = strlen(line);
  pthread_mutex_lock(&lock);
  while (holding) pthread_cond_wait(&released, &lock);
  if (length > 0 && line[length - 1] == '\n') ++linesWithLineEnd;
  if (strstr(line, "CURL Error") != NULL) ++curlLines;
  if (strstr(line, " more times)") != NULL) ++countedLines;
  pthread_mutex_unlock(&lock);
}

static struct KRNXClientListenerFunctionPointers listener;

static void resetReports(void) {
  pthread_mutex_lock(&lock);
  reportCount = 0;
  killed = 0;
  pthread_mutex_unlock(&lock);
}

/* The checks every finished download's reports pass (see the top). */
static int checkCompleteProgress(const char* kind) {
  static char what[256];
  int i, hundreds = 0;
  if (reportCount < 2) {
    snprintf(what, sizeof what, "%s: %d progress reports", kind, reportCount);
    return fail(what);
  }
  for (i = 0; i < reportCount; ++i) {
    const struct Report* r = &reports[i];
    if (r->percent < 0 || r->percent > 100 || r->done > r->total) {
      snprintf(what, sizeof what, "%s: report %d is %d%% %llu/%llu", kind, i, r->percent,
               (unsigned long long)r->done, (unsigned long long)r->total);
      return fail(what);
    }
    if (r->percent == 100) ++hundreds;
    if (i == 0) continue;
    if (r->percent < reports[i - 1].percent || r->done < reports[i - 1].done) {
      snprintf(what, sizeof what, "%s: report %d goes back (%d%% after %d%%)", kind, i, r->percent,
               reports[i - 1].percent);
      return fail(what);
    }
    if (r->at - reports[i - 1].at > 1.0 && r->percent - reports[i - 1].percent > 1) {
      snprintf(what, sizeof what, "%s: %.2f s and %d%% between reports %d and %d", kind, r->at - reports[i - 1].at,
               r->percent - reports[i - 1].percent, i - 1, i);
      return fail(what);
    }
  }
  if (hundreds != 1 || reports[reportCount - 1].percent != 100 ||
      reports[reportCount - 1].done != reports[reportCount - 1].total) {
    snprintf(what, sizeof what, "%s: the last of %d reports is %d%% %llu/%llu (%d at 100%%)", kind, reportCount,
             reports[reportCount - 1].percent, (unsigned long long)reports[reportCount - 1].done,
             (unsigned long long)reports[reportCount - 1].total, hundreds);
    return fail(what);
  }
  return 0;
}

/* What the download of modes dies and cancel answered. */
static int downloadResult;
static struct ErrorInfo downloadError;

/* A failed check of that download says what it answered and what its host heard. */
static int failDownload(IKRNXClient* client, const char* what) {
  int i, waits = 0;
  const int errors = getNumDownloadErrors(client);
  for (i = 0; i < reportCount; ++i) waits += reports[i].percent == -1;
  printf("the download answered %d, error %d: %s; %d reports, %d of them during the wait; %d download errors\n",
         downloadResult, (int)downloadError.code, downloadError.text != NULL ? downloadError.text : "(none)",
         reportCount, waits, errors);
  for (i = 0; i < errors; ++i) {
    const struct ErrorInfo entry = getDownloadError(client, i);
    printf("  download error %d: %s\n", (int)entry.code, entry.text != NULL ? entry.text : "(none)");
  }
  return fail(what);
}

static int endsWith(const char* text, const char* end) {
  const size_t a = strlen(text), b = strlen(end);
  return a >= b && strcmp(text + a - b, end) == 0;
}

int main(int argc, char** argv) {
  struct KRNXClientInterfaces client;
  const struct OnlineLoggerInfo* found;
  struct DataSpan all;
  struct ErrorInfo error;
  char target[4096];
  const char* mode;
  int result, i;
  double started;
  if (argc != 4) {
    fprintf(stderr, "usage: krnx_download_host ADDRESS WORK_FOLDER progress|dies|cancel\n");
    return 2;
  }
  mode = argv[3];
  setvbuf(stdout, NULL, _IOLBF, 0);
  memset(&listener, 0, sizeof listener);
  listener.onDownloadProgress = onDownloadProgress;
  addLogListener(onLogLine);

  client = getKRNXClient3("downloadhost", mode);
  if (client.client == NULL) return fail("no client");
  addListener(client.client, &listener);
  found = getOnlineLoggerInfo(client.client, argv[1]);
  if (found == NULL || found->name == NULL || found->name[0] == '\0') return fail("no logger at the address");
  setDevice(client.client, found);
  if (connectLogger(client.client) != 1 || initialize(client.client) != 1) {
    error = getLastError(client.client);
    fprintf(stderr, "error %d: %s\n", (int)error.code, error.text);
    return fail("connecting and initialising");
  }
  memset(&all, 0, sizeof all);
  all.type = KRNX_DATA_SPAN_TIME;
  all.end = UINT64_MAX;

  if (strcmp(mode, "progress") == 0) {
    const struct {
      const char* name;
      int sorted;
    } kinds[] = {{"sorted.zip", 1}, {"unsorted", 0}};
    for (i = 0; i < 2; ++i) {
      snprintf(target, sizeof target, "%s/%s", argv[2], kinds[i].name);
      resetReports();
      if (downloadDataSpans(client.client, 1, &all, target, kinds[i].sorted) != 1) {
        error = getLastError(client.client);
        fprintf(stderr, "error %d: %s\n", (int)error.code, error.text);
        return fail(kinds[i].name);
      }
      if (checkCompleteProgress(kinds[i].name) != 0) return 1;
    }
  } else if (strcmp(mode, "dies") == 0 || strcmp(mode, "cancel") == 0) {
    const int cancel = strcmp(mode, "cancel") == 0;
    const char* left;
    int waits = 0;
    uint64_t before = 0;
    snprintf(target, sizeof target, "%s/%s.zip", argv[2], mode);
    resetReports();
    killAtData = 1;
    cancelWaits = cancel;
    started = seconds();
    result = downloadDataSpans(client.client, 1, &all, target, 1);
    error = getLastError(client.client);
    downloadResult = result;
    downloadError = error;
    if (!killed) return failDownload(client.client, "the download ended before it had data");
    if (seconds() - started > 60)
      return failDownload(client.client, "the download waited for the logger more than a minute");
    for (i = 0; i < reportCount; ++i) {
      if (reports[i].percent >= 0) {
        if (reports[i].done > 0) before = reports[i].done;
        continue;
      }
      ++waits;
      if (reports[i].done < before || reports[i].done == 0 || reports[i].total == 0)
        return failDownload(client.client, "a question during the wait without the bytes so far");
      before = reports[i].done;
    }
    if (waits == 0) return failDownload(client.client, "no question during the wait");
    left = getLastDownloadedOfflinePath(client.functions);
    /* Cancelled or given up, the set is incomplete: it never keeps the name asked for. */
    if (!endsWith(left, "_(Aborted).zip"))
      return failDownload(client.client, "the set left by the wait is not named ..._(Aborted).zip");
    if (access(target, F_OK) == 0) return failDownload(client.client, "an incomplete set under the name asked for");
    if (cancel) {
      if (result != -1)
        return failDownload(client.client, "a download cancelled during the wait did not answer -1");
    } else {
      if (result != 0 || error.code != 2 || error.text == NULL ||
          strstr(error.text, "did not come back within") == NULL)
        return failDownload(client.client, "the download did not fail naming the logger that went away");
      if (curlLines > 10 || countedLines == 0) {
        fprintf(stderr, "%d CURL lines, %d counted lines\n", curlLines, countedLines);
        return failDownload(client.client, "the retries' lines were not counted");
      }
      if (linesWithLineEnd != 0) return failDownload(client.client, "log lines handed over with their line end");
    }
    snprintf(target, sizeof target, "%s", left);
    handOver("RESTART");
    killAtData = 0;
    cancelWaits = 0;
    resetReports();
    if (resumeDownload(client.functions, target) != 1) {
      error = getLastError(client.client);
      fprintf(stderr, "error %d: %s\n", (int)error.code, error.text);
      return fail("the set did not resume");
    }
    if (!endsWith(getLastDownloadedOfflinePath(client.functions), "_#1.zip"))
      return fail("the resumed set does not begin with its part _#1.zip");
    if (checkCompleteProgress("resumed") != 0) return 1;
  } else {
    return fail("unknown mode");
  }
  removeListener(client.client, &listener);
  disconnectLogger(client.client);
  release(client.client);
  removeLogListener(onLogLine);
  printf("ok %s\n", mode);
  return 0;
}
