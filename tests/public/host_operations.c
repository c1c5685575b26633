/* A C host of the client's own operations: it includes the operations header first (the
   library header comes second and adds nothing), fills listener tables, and calls exports on a
   live client and on handles that are none. It prints what it got, one line each, so that the
   test can compare. */
#include <KRNXClientLib/KRNXClientLib.h>
#include <KRNXClientLib/KRNXClientOperations.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

static int detected = 0;
static void onDetected(const OnlineLoggerInfo* info) {
  (void)info;
  ++detected;
}
static int onProgress(int percent) { return percent < 100; }
static void onRenamed(const char* oldPath, const char* newPath) {
  (void)oldPath;
  (void)newPath;
}

static const char* shown(const char* text) { return text == NULL ? "(null)" : text; }

int main(void) {
  KRNXClientListenerFunctionPointers table;
  PrivListenerFunctionPointers privateTable;
  KRNXClientInterfaces views = getKRNXClient3("c-host", "");
  KRNXClientInterfaces gone = getKRNXClient3("gone", "");
  OnlineLoggerInfo info = createEmptyOnlineLoggerInfo();
  OnlineLoggerInfo cluster[2];
  MemberValueRecord member;
  DataSpan span;
  MemoryFillLevelInfo level;
  SpyGroupInfo spy;
  ErrorInfo error;
  char ports[KRNX_FORWARDED_PORTS_SIZE];
  const char* name;
  char kept[64];
  int sent;

  /* The records as C lays them out: the library's binary interface. */
  printf("records %u %u %u %u\n", (unsigned)sizeof(DataSpan), (unsigned)sizeof(MemoryFillLevelInfo),
         (unsigned)sizeof(SpyGroupInfo), (unsigned)sizeof(MemberValueRecord));
  printf("offsets %u %u %u\n", (unsigned)offsetof(DataSpan, start),
         (unsigned)offsetof(MemoryFillLevelInfo, mainboardNumber), (unsigned)offsetof(SpyGroupInfo, name));
  printf("tables %u %u\n", (unsigned)(sizeof table / sizeof table.onLoggerDetected),
         (unsigned)(sizeof privateTable / sizeof privateTable.onPrivateNotice));

  memset(&table, 0, sizeof table);
  memset(&privateTable, 0, sizeof privateTable);
  table.onLoggerDetected = onDetected;
  table.onProgress = onProgress;
  privateTable.onOutputRenamed = onRenamed;
  addListener(views.client, &table);
  addListener(views.client, &table);
  addPrivateListener(views.functions, &privateTable);

  printf("instance %d\n", getInstanceId(views.client) > 0);
  error = getConversionError(views.client, 0);
  printf("conversion error %d [%s]\n", (int)error.code, shown(error.text));
  error = getDownloadError(views.client, -1);
  printf("download error %d [%s]\n", (int)error.code, shown(error.text));

  /* A cluster of two loggers that are nowhere: named, but not reachable. */
  cluster[0] = info;
  cluster[1] = info;
  cluster[0].mainboardNumber = "7";
  cluster[1].mainboardNumber = "8";
  setQLXCluster(views.client, 256 + 2, cluster);
  info.mainboardNumber = "8";
  info.ipAddress = "127.0.0.99";
  updateDeviceInfos(views.functions, info);
  printf("record kept [%s] [%s]\n", info.mainboardNumber, info.ipAddress);
  printf("connected %d\n", isConnected(views.client));
  sent = broadcastRCTextToQLX(views.functions, "hello");
  printf("broadcast %d error %d\n", sent, (int)getLastError(views.client).code);
  checkMinClientVersion(views.functions, 2);

  /* Texts stay until the call that rewrites them. */
  name = getInstanceName(views.client);
  strncpy(kept, name, sizeof kept - 1);
  kept[sizeof kept - 1] = '\0';
  printf("device name [%s] time zone [%s]\n", getDeviceName(views.client), getCurrentLoggerTimeZone(views.functions));
  printf("name unchanged %d\n", strcmp(name, kept) == 0);

  span.type = KRNX_DATA_SPAN_TIME;
  span.start = 0;
  span.end = 1;
  span.extra = 0;
  member.mainboardNumber = "7";
  member.value = "/nonexistent/update.pkg";
  memset(&level, 0, sizeof level);
  spy = getSpyGroupInfosOfChannel(views.functions, 1, 2, 7);
  printf("spy %u %u %s\n", (unsigned)spy.found, (unsigned)spy.portForwarding, spy.name == NULL ? "null" : "name");

  /* Handles that are no live client's: the failure results. */
  release(gone.client);
  memset(ports, 0, sizeof ports);
  printf("dead %d %d %d [%s] %s %d %d %d\n", getInstanceId(gone.client), (int)getConversionError(NULL, 0).code,
         fileExists(gone.functions, "/x", 1), getFWVersion(NULL),
         getRequiredVersions(gone.functions) == NULL ? "null" : "text", deleteData(gone.functions, 1, &span),
         updatePBFirmware(gone.client, &member, 0) ? 1 : 0, getQLXForwadedPortsForOnlineMonitor(NULL, ports, 7));
  printf("dead %d %d\n", getMemoryFillLevel(gone.client, &level), (int)startOnlineMonitorSession(gone.functions));
  addListener(gone.client, &table);

  removePrivateListener(views.functions, &privateTable);
  removeListener(views.client, &table);
  removeListener(views.client, &table);
  release(views.client);
  printf("detected %d\n", detected);
  return 0;
}
