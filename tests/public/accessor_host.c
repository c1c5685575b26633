/* A C host of the accessor functions: it uses only the public header. It fills and reads a
   settings object, builds a conversion set and saves its formats file into the folder named by
   its argument, lists the library's output formats, and turns one CAN frame into text and
   columns. It prints what it got, one line
   each, so that the test can compare. */
#include <KRNXClientLib/KRNXClientLib.h>

#include <stdio.h>
#include <string.h>

static void settings(void) {
  IClientProperties* p = createNewClientProperties();
  printf("defaults [%s] %d %d %d\n", getNameOfTester(p), getMaxOutputSize(p), isConvertedFilesInSubDirsActive(p),
         (int)isSatelliteTimeForGPSFormats(p));
  setCommonProperties(p, "C host", 64, 1, 0, "Bench car", 1, 0, 1, 0, 0, 1, 2048, 16, 0, "C_%N_%T.zip", 1,
                      "R_%N_%T.zip", 0, 0, 0, 1);
  printf("common [%s] %d %d [%s] %d %d %d\n", getNameOfTester(p), getMaxOutputSize(p), isSeparatedTimeFormat(p),
         getAlternativeLoggerName(p), isAlternativeLoggerNameActive(p), isSubfolderWithLoggerName(p),
         getMaxOutputSizeSortedDownload(p));
  setCANPseudoMsgTimeStampProperties(p, 1, 0, 8, 0x7F0, 0, 8, 16, 24, 32, 40);
  printf("can time stamp %d %d 0x%x %d\n", isCANPseudoMsgTimeStampActive(p), getCANPseudoMsgDlcTimeStamp(p),
         (unsigned)getCANPseudoMsgCanIDTimeStamp(p), getCANPseudoMsgYearBitPos(p));
  setFlexRayPseudoMsgProperties(p, 1, 2, 100, 64, 1);
  printf("flexray %d %u %d %d %d\n", isFlexRayPseudoMsgActive(p), (unsigned)getFlexRayPseudoMsgChannel(p),
         getFlexRayPseudoSlotID(p), getFlexRayPseudoCycleCount(p), isFlexRayPseudoMsgDynamicType(p));
  /* A line break cannot be kept in the settings file: refused, the setting keeps its value. */
  setIsochronousMost150Channels(p, "1,2");
  setIsochronousMost150Channels(p, "3\n4");
  printf("isochronous [%s]\n", getIsochronousMost150Channels(p));
  addAnalogPortSettings(p, 0, 1, 1, 0x100, "analog.dbc");
  addDigitalPortSettings(p, 1, 1, 1, 0x101, 0);
  freeClientPropertiesMemory(p);
  /* A freed object is refused, not read. */
  printf("freed [%s] %d\n", getNameOfTester(p), getMaxOutputSize(p));
}

static void conversionSet(const char* folder) {
  char first[512];
  char second[512];
  IConversionSet* set = createNewConversionSet();
  IConversionSet* loaded = createNewConversionSet();
  int saved;
  int read;
  snprintf(first, sizeof first, "%s/first.ini", folder);
  snprintf(second, sizeof second, "%s/second.ini", folder);
  addChannelByType(set, 2, 0, "BLF", 1, 1, 0, 0, 0);
  addChannelByType(set, 2, 1, "BLF", 1, 1, 0, 0, 0);
  addChannelByType(set, 5, 0, "PCAPNG", 2, 1, 0, 0, 0);
  addTimeSpan(set, 1614953229000000ULL, 1614953289000000ULL, 0);
  addRdbIdRange(set, 1, 99);
  saved = saveFormats(set, first);
  read = loadFormats(loaded, first);
  printf("formats saved %d loaded %d saved again %d\n", saved, read, saveFormats(loaded, second));
  freeConversionSetMemory(loaded);
  freeConversionSetMemory(set);
}

static void message(void) {
  /* A received CAN frame on channel 2: length word, ID 0x0B, flag word, time stamp
     05.03.2021 14:07:09.042199 UTC, channel, kind, state, data length, identifier, data. */
  static const uint8_t record[] = {0x00, 0x16, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x05, 0xBC, 0xCA, 0x99, 0x8B,
                                   0xC2, 0x17, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x23, 0x01, 0x02};
  IMessageConverter* converter = getMessageConverter();
  MessageBase* frame = getQDLibMsgBase(record, (int)sizeof record);
  IKeyValueList* columns;
  IMessageList* pdus;
  int i;
  printf("record %d %d\n", getQDLibMsgRawDataSize(frame),
         memcmp(createQDLibMsgByteArray(frame), record, sizeof record) == 0);
  printf("line [%s]\n", convertMessage(converter, frame, "ASCII"));
  columns = columnizeMessage(converter, frame);
  for (i = 0; i < keyValueListGetSize(columns); ++i) {
    const IKeyValue* column = keyValueListGetEntry(columns, (unsigned)i);
    if (strcmp(keyValueGetKey(column), "CanId") == 0 || strcmp(keyValueGetKey(column), "Data") == 0)
      printf("column %s=%s\n", keyValueGetKey(column), keyValueGetVal(column));
  }
  keyValueListRelease(columns);
  pdus = tokenizeMessage(converter, frame);
  printf("pdus %u\n", (unsigned)messageListGetSize(pdus));
  releaseIMessageList(pdus);
  printf("time %llu channel %lld\n", (unsigned long long)getMsgTimeStamp(converter, frame),
         (long long)getSourceChannelID(converter, frame));
  releaseQDLibMsgBase(frame);
  releaseMessageConverter(converter);
}

static void formats(void) {
  IKRNXClient* client = getKRNXClient("formats");
  IFormatList* list = getAvailableFormats(client);
  uint64_t i;
  int ordered = 1;
  const char* previous = "";
  printf("format list %d\n", formatsListGetSize(list) > 20);
  for (i = 0; i < formatsListGetSize(list); ++i) {
    const IFormatInfo* format = formatListGetFormat(list, (int)i);
    if (strcmp(previous, formatGetId(format)) >= 0) ordered = 0;
    previous = formatGetId(format);
    if (strcmp(formatGetId(format), "BLF") == 0 || strcmp(formatGetId(format), "PCAPNG") == 0)
      printf("format %s %s binary %d [%s]\n", formatGetId(format), formatGetExtension(format), formatIsBinary(format),
             formatGetName(format, "en"));
  }
  printf("ordered %d\n", ordered);
  release(client);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  settings();
  conversionSet(argv[1]);
  formats();
  message();
  return 0;
}
