/* A host of the XCP device analysis in strict C, through the public header only. It analyses
   the XCP slave named on the command line and prints what the exported functions return, one
   item a line, for tests/ccpxcp/analysis/xcp_host_check.py to check against the slave's log.

   Usage: xcp_analysis_host ADDRESS PORT [--local-port N] [--level N] [--runs N]
                            [--device 19 comma-separated values]
   Texts are printed with "\n" written as the two characters backslash and n. The last lines are
   the results of the handle checks (freed and foreign records, a released analyzer, indices past
   the end of a list). */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <KRNXClientLib/KRNXClientLib.h>

static void printText(const char* label, const char* text) {
  printf("%s=", label);
  for (; *text; ++text) {
    if (*text == '\n')
      fputs("\\n", stdout);
    else
      putchar(*text);
  }
  putchar('\n');
}

static void printDevice(const XCPDeviceInfo* d) {
  printf("device=%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", xcpDeviceInfoGetAddressGranularity(d),
         xcpDeviceInfoGetMaxCto(d), xcpDeviceInfoGetMaxDto(d), xcpDeviceInfoGetProtocolVersion(d),
         xcpDeviceInfoGetTransportVersion(d), xcpDeviceInfoGetDaqConfigType(d),
         xcpDeviceInfoGetOverloadIndicationType(d), xcpDeviceInfoGetMaxDaq(d), xcpDeviceInfoGetMaxEventChannel(d),
         xcpDeviceInfoGetMinDaq(d), xcpDeviceInfoGetOptimasationType(d), xcpDeviceInfoGetAddressExtensionType(d),
         xcpDeviceInfoGetIdentificationFieldType(d), xcpDeviceInfoGetSlaveBlockMode(d),
         xcpDeviceInfoGetIsByteOrderLE(d), xcpDeviceInfoGetPrescalerSupported(d),
         xcpDeviceInfoGetResumeSupported(d), xcpDeviceInfoGetTimeStampSupported(d),
         xcpDeviceInfoGetPidOffSupported(d));
}

int main(int argc, char** argv) {
  int v[19] = {1, 255, 1248, 1, 1, 1, 0, 0, 64, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0};
  int localPort = -1;
  int level = 1;
  int runs = 1;
  int i;
  int run;
  XCPDeviceInfo* device;
  XCPDeviceInfo* freed;
  XCPDeviceAnalyzer* analyzer;
  const IXCPEventChannelList* list;
  const IXCPEventChannel* first = NULL;
  XCPDeviceInfo* foreign;
  char notARecord[64];

  if (argc < 3) {
    fprintf(stderr, "usage: %s ADDRESS PORT [options]\n", argv[0]);
    return 2;
  }
  for (i = 3; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--local-port") == 0) {
      localPort = atoi(argv[i + 1]);
    } else if (strcmp(argv[i], "--level") == 0) {
      level = atoi(argv[i + 1]);
    } else if (strcmp(argv[i], "--runs") == 0) {
      runs = atoi(argv[i + 1]);
    } else if (strcmp(argv[i], "--device") == 0) {
      char* cursor = argv[i + 1];
      int k;
      for (k = 0; k < 19; ++k) {
        v[k] = (int)strtol(cursor, &cursor, 10);
        if (*cursor == ',') ++cursor;
      }
    }
  }

  device = createXCPDeviceInfos();
  setXCPDeviceInfos(device, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                    v[14], v[15], v[16], v[17], v[18]);
  analyzer = createXCPDeviceAnalyzer(argv[1], (uint16_t)atoi(argv[2]));
  if (analyzer == NULL) {
    printf("analyzer=none\n");
    return 1;
  }
  if (localPort != -1) setLocalPortToAnalyzer(analyzer, localPort);
  setOutputLevelToAnalyzer(analyzer, level);
  setXCPDeviceInfoToAnalyzer(analyzer, device);
  for (run = 1; run <= runs; ++run) {
    const bool done = analyzeXCPDevice(analyzer);
    printf("analysis %d: result=%d\n", run, done ? 1 : 0);
    printf("hasErrors=%d\n", hasErrors(analyzer));
    printText("errors", getErrorMessages(analyzer));
    printf("hasWarnings=%d\n", hasWarnings(analyzer));
    printText("warnings", getWarningMessages(analyzer));
  }
  getXCPDeviceInfoFromAnalyzer(analyzer, device);
  printDevice(device);
  list = getXCPEventChannels(analyzer);
  printf("channels=%d\n", xcpChannelListGetSize(list));
  for (i = 0; i < xcpChannelListGetSize(list); ++i) {
    const IXCPEventChannel* c = xcpChannelListGetEventChannel(list, (uint16_t)i);
    if (i == 0) first = c;
    printf("channel %d: number=%d maxdaq=%d cycle=%d unit=%d priority=%d\n", i, xcpChannelGetChannelNumber(c),
           xcpChannelGetMaxDAQList(c), xcpChannelGetTimeCycle(c), xcpChannelGetTimeUnit(c), xcpChannelGetPriority(c));
  }
  printf("past the end=%s\n", xcpChannelListGetEventChannel(list, (uint16_t)xcpChannelListGetSize(list)) ? "channel"
                                                                                                         : "null");

  /* Handle checks. */
  freed = createXCPDeviceInfos();
  setXCPDeviceInfos(freed, 300, 8, 70000, 1, 1, 0, 0, 0, 3, 0, 0, 0, 0, 2, -1, 1, 0, 0, 0);
  printf("truncated granularity=%d max dto=%d block flag 2=%d byte order flag -1=%d prescaler flag 1=%d\n",
         xcpDeviceInfoGetAddressGranularity(freed), xcpDeviceInfoGetMaxDto(freed), xcpDeviceInfoGetSlaveBlockMode(freed),
         xcpDeviceInfoGetIsByteOrderLE(freed), xcpDeviceInfoGetPrescalerSupported(freed));
  freeXCPDeviceInfosMemory(freed);
  freeXCPDeviceInfosMemory(freed);
  freeXCPDeviceInfosMemory(NULL);
  memset(notARecord, 0x5A, sizeof notARecord);
  foreign = (XCPDeviceInfo*)(void*)notARecord;
  freeXCPDeviceInfosMemory(foreign);
  printf("freed record max cto=%d foreign record max cto=%d\n", xcpDeviceInfoGetMaxCto(freed),
         xcpDeviceInfoGetMaxCto(foreign));
  getXCPDeviceInfoFromAnalyzer(analyzer, freed);
  setXCPDeviceInfoToAnalyzer(analyzer, foreign);
  printf("record after foreign set max cto=%d\n", xcpDeviceInfoGetMaxCto(device));
  releaseXCPDeviceAnalyzer(analyzer);
  printf("released analyzer: result=%d hasErrors=%d list=%s channel number=%d\n", analyzeXCPDevice(analyzer) ? 1 : 0,
         hasErrors(analyzer), getXCPEventChannels(analyzer) ? "list" : "null",
         first ? xcpChannelGetChannelNumber(first) : -1);
  releaseXCPDeviceAnalyzer(analyzer);
  {
    /* No analyzer for what names no single host; null counts as the empty text. */
    const char* const addresses[] = {NULL, "", "999.1.2.3", "1.2.3", "localhost", "0.0.0.0", "255.255.255.255"};
    size_t k;
    for (k = 0; k < sizeof addresses / sizeof addresses[0]; ++k) {
      XCPDeviceAnalyzer* made = createXCPDeviceAnalyzer(addresses[k], 5555);
      printf("bad address %s analyzer=%s\n", addresses[k] ? addresses[k] : "(null)", made ? "made" : "null");
      releaseXCPDeviceAnalyzer(made);
    }
  }
  printf("logger list without a client=%s\n", getXCPEventChannelsFromLogger(NULL) ? "list" : "null");
  {
    const KRNXClientInterfaces views = getKRNXClient3("xcp host", "");
    const IXCPEventChannelList* loggerList = getXCPEventChannelsFromLogger(views.functions);
    printf("client list=%s size=%d\n", loggerList ? "list" : "null", xcpChannelListGetSize(loggerList));
    printf("logger analysis without a logger=%d with a foreign record=%d\n",
           makeXcpOnCanDeviceAnalysis(views.functions, device), makeXcpOnCanDeviceAnalysis(views.functions, foreign));
    release(views.client);
    printf("list of a released client size=%d\n", xcpChannelListGetSize(loggerList));
  }
  freeXCPDeviceInfosMemory(device);
  return 0;
}
