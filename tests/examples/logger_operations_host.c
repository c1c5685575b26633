/* A host of the client library in plain C, over the public headers only, that calls every logger
 * operation the client offers against the demo logger and checks each answer:
 *
 *   krnx_logger_operations_host ADDRESS MARKERS NEW_CONFIG WORK_FOLDER
 *
 * MARKERS is the number of markers of the demo logger's recording (its marker counter goes on
 * from there), NEW_CONFIG a configuration archive to install, WORK_FOLDER a folder for the files
 * the operations write: config-reconfigured.zip and config-default.zip (the logger's
 * configuration after reconfigLogger and after setDefaultConfig, for the caller to compare),
 * report.zip (the bug report), uploaded.txt and downloaded.txt.
 *
 * The order matters: what is set is read back (time, markers, info events, configuration,
 * deletion); the logger is restarted, its data deleted and it is shut down last.
 * Prints "ok NAME" or "FAILED NAME: why" per check and "N passed, M failed"; exit status 0 when
 * every check passed, 1 otherwise, 2 usage. */

#define _XOPEN_SOURCE 700

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "KRNXClientLib/KRNXAccessors.h"
#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXClientLib/KRNXClientOperations.h"
#include "KRNXClientLib/KRNXDataOperations.h"

/* Event types of the reference database. */
enum { kEventMarker = 3, kEventMarkerClear = 4, kEventInfo = 5 };
/* How far the logger's clock may be from what was set or from this machine's, in seconds: the
   requests between take well under that. */
enum { kClockSlack = 10 };

static int passed = 0, failed = 0;
static IKRNXClient* client = NULL;
static IKRNXFunctions* functions = NULL;

static void check(int condition, const char* name, const char* why) {
  if (condition) {
    printf("ok %s\n", name);
    ++passed;
  } else {
    const struct ErrorInfo error = getLastError(client);
    printf("FAILED %s: %s (last error %d: %s)\n", name, why, (int)error.code, error.text != NULL ? error.text : "");
    ++failed;
  }
}

static void joinPath(char* out, size_t size, const char* folder, const char* name) {
  snprintf(out, size, "%s/%s", folder, name);
}

/* The newest event of a type in the client's event list, or NULL. */
static const IRdbEvent* newestEvent(int type) {
  const IRdbEventList* list = getEventList(client);
  const IRdbEvent* found = NULL;
  uint64_t i, size = list != NULL ? eventListGetSize(list) : 0;
  for (i = 0; i < size; ++i) {
    const IRdbEvent* event = eventListGetEvent(list, i);
    if (event != NULL && rdbEventGetType(event) == type &&
        (found == NULL || rdbEventGetUniqueId(event) > rdbEventGetUniqueId(found)))
      found = event;
  }
  return found;
}

static int sameFile(const char* a, const char* b) {
  FILE* fa = fopen(a, "rb");
  FILE* fb = fopen(b, "rb");
  int same = fa != NULL && fb != NULL;
  while (same) {
    const int ca = fgetc(fa), cb = fgetc(fb);
    if (ca != cb) same = 0;
    if (ca == EOF || cb == EOF) break;
  }
  if (fa != NULL) fclose(fa);
  if (fb != NULL) fclose(fb);
  return same;
}

static int within(uint64_t value, uint64_t low, uint64_t high) { return value >= low && value <= high; }

/* The logger's identity, for reconfigLogger's pair. */
static char mainboard[64];

static int connectToLogger(const char* address) {
  const struct OnlineLoggerInfo* found = getOnlineLoggerInfo(client, address);
  if (found == NULL || found->mainboardNumber == NULL || found->mainboardNumber[0] == '\0') return 0;
  snprintf(mainboard, sizeof mainboard, "%s", found->mainboardNumber);
  setDevice(client, found);
  return connectLogger(client) == 1 && initialize(client) == 1;
}

static void clockChecks(void) {
  const uint32_t set = 1600000000u; /* 2020-09-13, far from this machine's time */
  const time_t machine = time(NULL);
  const char* text;
  uint32_t now = getCurrentLoggerTime(client);
  int64_t session;
  check(within(now, (uint64_t)machine - kClockSlack, (uint64_t)machine + kClockSlack), "getCurrentLoggerTime",
        "the logger's clock is not this machine's time");
  check(setTime(client, set) == 1, "setTime", "refused");
  now = getCurrentLoggerTime(client);
  check(within(now, set, set + kClockSlack), "the set time is read back", "the clock does not run from the set time");
  /* "mainboard number|time|MASTER", one line for the one logger. */
  text = getCurrentLoggerTimeString(functions);
  {
    const size_t length = strlen(mainboard);
    uint32_t shown = 0;
    char end = 0, more = 0;
    check(text != NULL && strncmp(text, mainboard, length) == 0 && text[length] == '|' &&
              sscanf(text + length + 1, "%" SCNu32 "|MASTER%c%c", &shown, &end, &more) == 2 && end == '\n' &&
              within(shown, set, set + kClockSlack),
          "getCurrentLoggerTimeString", text != NULL ? text : "null");
  }
  session = startOnlineMonitorSession(functions);
  check(within((uint64_t)session, (uint64_t)set * 1000000, ((uint64_t)set + kClockSlack) * 1000000),
        "startOnlineMonitorSession", "not the logger's time in microseconds");
}

static void eventChecks(int markers) {
  const uint64_t earliest = (uint64_t)1600000000u * 1000000;
  const uint64_t latest = earliest + (uint64_t)kClockSlack * 1000000 * 10;
  const IRdbEvent* event;
  check(setMarker(client) == 1, "setMarker", "refused");
  check(setInfoEvent(client, "checked by the operations host") == 1, "setInfoEvent", "refused");
  check(synchronizeRdb(client) == 1, "synchronizeRdb", "refused");
  event = newestEvent(kEventMarker);
  check(event != NULL && rdbEventGetIndex(event) == markers + 1 &&
            within(rdbEventGetTimeStamp(event), earliest, latest),
        "the marker is an event of the logger's database", "no marker event with the next number at the logger's time");
  event = newestEvent(kEventInfo);
  check(event != NULL && strcmp(rdbEventGetComment(event), "checked by the operations host") == 0,
        "the info event is an event of the logger's database", "no info event with the text");
  check(resetMarkerCounter(client) == 1, "resetMarkerCounter", "refused");
  check(setMarker(client) == 1, "setMarker after the reset", "refused");
  check(synchronizeRdb(client) == 1, "synchronizeRdb after the reset", "refused");
  event = newestEvent(kEventMarkerClear);
  check(event != NULL, "the reset is an event of the logger's database", "no marker reset event");
  event = newestEvent(kEventMarker);
  check(event != NULL && rdbEventGetIndex(event) == 1, "markers count from 1 after the reset",
        "the newest marker is not number 1");
}

static void configurationChecks(const char* newConfig, const char* work) {
  char path[4096];
  struct LoggerConfigurationPair pair;
  memset(&pair, 0, sizeof pair);
  pair.logger = createEmptyOnlineLoggerInfo();
  pair.logger.mainboardNumber = mainboard;
  pair.archivePath = newConfig;
  check(reconfigLogger(client, 1, &pair, "operations host") == 1, "reconfigLogger", "refused");
  joinPath(path, sizeof path, work, "config-reconfigured.zip");
  check(getConfig(client, path) == 1, "getConfig after reconfigLogger", "refused");
  check(setDefaultConfig(client) == 1, "setDefaultConfig", "refused");
  joinPath(path, sizeof path, work, "config-default.zip");
  check(getConfig(client, path) == 1, "getConfig after setDefaultConfig", "refused");
}

static void fileChecks(const char* work) {
  char uploaded[4096], downloaded[4096], report[4096];
  FILE* file;
  const uint32_t number = (uint32_t)strtoul(mainboard, NULL, 10);
  joinPath(uploaded, sizeof uploaded, work, "uploaded.txt");
  joinPath(downloaded, sizeof downloaded, work, "downloaded.txt");
  joinPath(report, sizeof report, work, "report.zip");
  file = fopen(uploaded, "wb");
  if (file != NULL) {
    fputs("a file from the operations host\n", file);
    fclose(file);
  }
  check(uploadFile(functions, uploaded, "/tmp/operations-host.txt", number) == 1, "uploadFile", "refused");
  check(fileExists(functions, "/tmp/operations-host.txt", number) == 1, "fileExists of the uploaded file",
        "not found");
  check(fileExists(functions, "/tmp/no-such-file.txt", number) == 0, "fileExists of a missing file", "found");
  check(downloadFile(functions, "/tmp/operations-host.txt", downloaded, number) == 1 && sameFile(uploaded, downloaded),
        "downloadFile gives the uploaded bytes back", "refused or other bytes");
  check(downloadBugReport(client, report, 1, 0, UINT64_MAX) == 1, "downloadBugReport", "refused");
}

static void deviceChecks(const char* address) {
  struct MemoryFillLevelInfo level;
  const char* text;
  struct ErrorInfo before;
  memset(&level, 0, sizeof level);
  level.mainboardNumber = strtoull(mainboard, NULL, 10);
  check(getMemoryFillLevel(client, &level) == 1 && level.diskSize > 0 && within(level.diskFillLevel, 1, 100),
        "getMemoryFillLevel", "no disk, or a disk with data shown empty");
  /* readCurrentTimeZone asks the logger; getCurrentLoggerTimeZone gives the zone read last. */
  text = readCurrentTimeZone(functions);
  check(text != NULL && strcmp(text, "UTC0") == 0, "readCurrentTimeZone", text != NULL ? text : "null");
  text = getCurrentLoggerTimeZone(functions);
  check(text != NULL && strcmp(text, "UTC0") == 0, "getCurrentLoggerTimeZone", text != NULL ? text : "null");
  text = getQDTVersion(client);
  check(text != NULL && text[0] != '\0', "getQDTVersion", "empty");
  check(clearFaultMem(functions, 0) == 1, "clearFaultMem", "refused");
  /* flashDeviceLED answers nothing: a refusal can only show as a new last error. */
  before = getLastError(client);
  flashDeviceLED(client);
  check(getLastError(client).code == before.code, "flashDeviceLED", "a new error");
  check(broadcastRCTextToQLX(functions, "operations host") == 1, "broadcastRCTextToQLX", "refused");
  /* Keep-alives answer nothing either. */
  before = getLastError(client);
  keepLoggerAlive(client, address);
  stopKeepLoggerAlive(client, address);
  check(getLastError(client).code == before.code, "keepLoggerAlive and stopKeepLoggerAlive", "a new error");
}

/* Last: what ends the logger's data or its connection. */
static void endingChecks(void) {
  struct MemoryFillLevelInfo level;
  uint32_t now;
  check(restartDevice(client, 1) == 1, "restartDevice", "refused");
  now = getCurrentLoggerTime(client);
  check(within(now, 1600000000u, 1600000000u + 10 * kClockSlack), "the set time outlasts the restart",
        "the clock is not the one set before the restart");
  {
    /* The first trace block, by its id. */
    struct DataSpan first;
    memset(&first, 0, sizeof first);
    first.type = KRNX_DATA_SPAN_ID_RANGE;
    first.start = 1;
    first.end = 1;
    check(deleteData(functions, 1, &first) == 1, "deleteData", "refused");
  }
  check(deleteAllData(client) == 1, "deleteAllData", "refused");
  memset(&level, 0, sizeof level);
  level.mainboardNumber = strtoull(mainboard, NULL, 10);
  check(getMemoryFillLevel(client, &level) == 1 && level.diskFillLevel == 0, "the disk is empty after deleteAllData",
        "data left on the disk");
  check(shutdownDevice(client) == 1, "shutdownDevice", "refused");
}

int main(int argc, char** argv) {
  struct KRNXClientInterfaces interfaces;
  if (argc != 5) {
    fprintf(stderr, "usage: krnx_logger_operations_host ADDRESS MARKERS NEW_CONFIG WORK_FOLDER\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  interfaces = getKRNXClient3("operations", "host");
  client = interfaces.client;
  functions = interfaces.functions;
  if (client == NULL || functions == NULL) {
    printf("FAILED creating a client\n");
    return 1;
  }
  check(connectToLogger(argv[1]), "connect and initialise", "no logger, or it refused");
  if (failed == 0) {
    clockChecks();
    eventChecks(atoi(argv[2]));
    configurationChecks(argv[3], argv[4]);
    fileChecks(argv[4]);
    deviceChecks(argv[1]);
    endingChecks();
  }
  disconnectLogger(client);
  release(client);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
