// The accessor and message-converter functions as a host calls them: the test program links the
// shared library alone and includes only its public header. Every file the library writes is
// read back by a reader we did not write (python-can, Python's configparser, the layout reader
// of the trace files).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <KRNXClientLib/KRNXClientLib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "support/TestProgram.h"

extern char** environ;

namespace accessor_export_test {
namespace {

using testsupport::TempDir;
using Bytes = std::vector<uint8_t>;

// The library's temporary folder (the converters' column file, the clients' working folders)
// lies in a folder of the test's own.
class LibraryFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { setTempDir(folder_.str().c_str()); }
  void TearDown() override { setTempDir(""); }

 private:
  TempDir folder_;
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    testsupport::runsProgram("public_accessor_tests")
        ? ::testing::AddGlobalTestEnvironment(new LibraryFolderEnvironment)
        : nullptr;

// 05.03.2021 14:07:09.042199 UTC, in microseconds.
constexpr uint64_t kSecondStart = 1614953229ULL * 1000000ULL;
constexpr uint64_t kStamp = kSecondStart + 42199;

// A trace record as a host receives it: length word (12 + payload size), message ID, flag word,
// time stamp, payload; all big-endian, no sync word.
Bytes record(uint16_t id, uint64_t time, const Bytes& payload) {
  Bytes out;
  const auto put = [&](uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(12 + payload.size(), 2);
  put(id, 2);
  put(0, 2);
  put(time, 8);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A CAN frame record (ID 0x0B): channel from 0, frame kind (0 received), state, data length,
// identifier word (bit 31 extended, bit 30 CAN FD), data.
Bytes canRecord(uint8_t channel, uint32_t idWord, const Bytes& data, uint64_t time = kStamp) {
  Bytes payload{channel,
                0,
                0,
                static_cast<uint8_t>(data.size()),
                static_cast<uint8_t>(idWord >> 24),
                static_cast<uint8_t>(idWord >> 16),
                static_cast<uint8_t>(idWord >> 8),
                static_cast<uint8_t>(idWord)};
  payload.insert(payload.end(), data.begin(), data.end());
  return record(0x0B, time, payload);
}

// The record of the message as the host copies it out of the library.
Bytes recordOf(MessageBase* message) {
  const uint8_t* bytes = createQDLibMsgByteArray(message);
  if (bytes == nullptr) return {};
  return Bytes(bytes, bytes + getQDLibMsgRawDataSize(message));
}

MessageBase* messageOf(const Bytes& bytes) { return getQDLibMsgBase(bytes.data(), static_cast<int>(bytes.size())); }

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Output lines of a Python script of tests/support run on the arguments.
std::vector<std::string> pythonLines(const TempDir& dir, const std::string& script, const std::string& args) {
  std::string output;
  const int status = testsupport::runPython(
      dir, "'" + std::string(KRNX_SOURCE_TREE) + "/tests/support/" + script + "' " + args, &output);
  std::vector<std::string> lines = linesOf(output);
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

// The log lines the library writes while the object lives.
class LogLines {
 public:
  LogLines() {
    {
      std::lock_guard<std::mutex> lock(mutex());
      lines().clear();
    }
    // Not under the lock: the library calls keep while it holds its listeners' lock.
    addLogListener(&LogLines::keep);
  }
  ~LogLines() { removeLogListener(&LogLines::keep); }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<std::string> taken;
    taken.swap(lines());
    return taken;
  }

 private:
  static void keep(const char* line) {
    std::lock_guard<std::mutex> lock(mutex());
    lines().push_back(line);
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
};

// ---- settings objects

struct SettingCase {
  const char* name;
  std::function<void(IClientProperties*)> set;
  std::function<std::string(const IClientProperties*)> read;
  std::string defaults;
  std::string afterSet;
};

template <typename... Values>
std::string joined(Values... values) {
  std::ostringstream out;
  ((out << values << '|'), ...);
  return out.str();
}

std::string commonSettings(const IClientProperties* p) {
  return joined(getNameOfTester(p), getMaxOutputSize(p), isSeparatedTimeFormat(p), isSeparatedTimeFormatInOfflineSet(p),
                getAlternativeLoggerName(p), isAlternativeLoggerNameActive(p), isConvertedFilesInSubDirsActive(p),
                isMidnightSplittingActive(p), isFileTimeSpansLikeSelection(p), isMarkerNumbersInFileNames(p),
                isSubfolderWithLoggerName(p), getMaxOutputSizeSortedDownload(p));
}

// Each group's getters read what its setter stored, on a fresh object that answered the defaults
// first. Flags of 5 and -1 read as 1; values that differ from position to position show a
// setter that puts a value into the wrong setting.
TEST(SettingsExports, EveryGetterReadsWhatItsSetterStored) {
  const SettingCase cases[] = {
      {"CAN time-stamp message",
       [](IClientProperties* p) { setCANPseudoMsgTimeStampProperties(p, 5, 1, 8, 0x7F0, 11, 12, 13, 14, 15, 16); },
       [](const IClientProperties* p) {
         return joined(isCANPseudoMsgTimeStampActive(p), getCANPseudoMsgChannelIndexTimeStamp(p),
                       getCANPseudoMsgDlcTimeStamp(p), getCANPseudoMsgCanIDTimeStamp(p), getCANPseudoMsgHourBitPos(p),
                       getCANPseudoMsgMinBitPos(p), getCANPseudoMsgSecBitPos(p), getCANPseudoMsgDayBitPos(p),
                       getCANPseudoMsgMonthBitPos(p), getCANPseudoMsgYearBitPos(p));
       },
       "0|0|0|0|0|0|0|0|0|0|", "1|1|8|2032|11|12|13|14|15|16|"},
      {"CAN trigger message", [](IClientProperties* p) { setCANPseudoMsgTriggerProperties(p, -1, 2, 4, 0x123, 7); },
       [](const IClientProperties* p) {
         return joined(isCANPseudoMsgTriggerActive(p), getCANPseudoMsgChannelIndexTrigger(p),
                       getCANPseudoMsgDlcTrigger(p), getCANPseudoMsgCanIDTrigger(p),
                       getCANPseudoMsgTriggerNumBitPos(p));
       },
       "0|0|0|0|0|", "1|2|4|291|7|"},
      {"MOST pseudo message", [](IClientProperties* p) { setMOSTPseudoMsgProperties(p, 1, 0x100, 0x200, 0x52, 0x3C4); },
       [](const IClientProperties* p) {
         return joined(isMOSTPseudoMsgActive(p), getMOSTPseudoMsgSourceAddr(p), getMOSTPseudoMsgTargetAddr(p),
                       getMOSTPseudoMsgFktBlockID(p), getMOSTPseudoMsgFktID(p));
       },
       "0|0|0|0|0|", "1|256|512|82|964|"},
      {"FlexRay pseudo message", [](IClientProperties* p) { setFlexRayPseudoMsgProperties(p, 1, 200, 17, 63, 2); },
       [](const IClientProperties* p) {
         return joined(isFlexRayPseudoMsgActive(p), static_cast<int>(getFlexRayPseudoMsgChannel(p)),
                       getFlexRayPseudoSlotID(p), getFlexRayPseudoCycleCount(p), isFlexRayPseudoMsgDynamicType(p));
       },
       "0|0|0|0|0|", "1|200|17|63|1|"},
      {"satellite time for GPS formats", [](IClientProperties* p) { useSatelliteTimeForGPSFormats(p, 0); },
       [](const IClientProperties* p) { return joined(isSatelliteTimeForGPSFormats(p)); }, "1|", "0|"},
      {"isochronous MOST150 channels", [](IClientProperties* p) { setIsochronousMost150Channels(p, "1,3"); },
       [](const IClientProperties* p) { return joined(getIsochronousMost150Channels(p)); }, "|", "1,3|"},
      {"common settings",
       [](IClientProperties* p) {
         setCommonProperties(p, "Anna", 41, 1, 0, "Bench car", -1, 0, 1, 1, 0, 5, 3000, 17, 1, "C_%N.zip", 0,
                             "R_%T.zip", 1, 1, 1, 2);
       },
       commonSettings, "|30|0|0||0|1|0|0|0|0|10|", "Anna|41|1|0|Bench car|1|0|1|1|0|1|17|"},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.name);
    IClientProperties* properties = createNewClientProperties();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(c.read(properties), c.defaults);
    c.set(properties);
    EXPECT_EQ(c.read(properties), c.afterSet);
    freeClientPropertiesMemory(properties);
  }
}

// A text handed out stays where it is until the same setting is set again; texts the settings
// file could not give back are refused and the setting keeps its value.
TEST(SettingsExports, TextsStayUntilSetAgainAndUnstorableTextsAreRefused) {
  IClientProperties* p = createNewClientProperties();
  ASSERT_NE(p, nullptr);
  std::string name = "Anna";
  setCommonProperties(p, name.c_str(), 41, 0, 0, "Car", 1, 1, 0, 0, 0, 0, 3891, 10, 0, "C.zip", 1, "R.zip", 0, 0, 0, 0);
  // The object copied the text: the host's buffer is its own again.
  name.assign("Otto");
  const char* tester = getNameOfTester(p);
  setIsochronousMost150Channels(p, "2");
  setCANPseudoMsgTriggerProperties(p, 1, 0, 8, 0x10, 0);
  const char* channels = getIsochronousMost150Channels(p);
  EXPECT_EQ(getNameOfTester(p), tester);
  EXPECT_STREQ(tester, "Anna");

  LogLines log;
  setIsochronousMost150Channels(p, "1\n3");
  setIsochronousMost150Channels(p, " 1");
  EXPECT_STREQ(getIsochronousMost150Channels(p), "2");
  EXPECT_STREQ(channels, "2");
  // The group setter keeps the refused text's setting and stores the rest.
  setCommonProperties(p, "Anna\r\nBerta", 42, 0, 0, "Car", 1, 1, 0, 0, 0, 0, 3891, 10, 0, "C.zip", 1, "R.zip", 0, 0, 0,
                      0);
  EXPECT_STREQ(getNameOfTester(p), "Anna");
  EXPECT_EQ(getMaxOutputSize(p), 42);
  EXPECT_EQ(log.take().size(), 3u);
  freeClientPropertiesMemory(p);
}

// ---- conversion sets

// Channels go out as a formats file, which Python's INI reader reads as we wrote them; loaded
// into a new set and saved again they give the same bytes.
TEST(ConversionSetExports, ChannelsRoundTripThroughTheFormatsFile) {
  TempDir dir;
  IConversionSet* set = createNewConversionSet();
  ASSERT_NE(set, nullptr);
  // Channel-type codes: 2 CAN, 3 LIN, 5 Ethernet, 10 MOST150 control; numbers from 1 are index
  // plus offset.
  addChannelByType(set, 2, 0, "BLF", 1, 1, 0, 0, 0);
  addChannelByType(set, 2, 1, "BLF", 1, 1, 0, 0, 0);
  addChannelByType(set, 3, 0, "ASC", -1, 1, 0, 0, 0);
  addChannelByType(set, 5, 2, "PCAPNG", 4, 1, 0, 1, 7);
  addChannelByType(set, 10, 0, "MOST150_ASCII", 2, 1, 0, 0, 0);
  addTimeSpan(set, kSecondStart, kSecondStart + 60000000, 3);
  addRdbIdRange(set, 10, 20);
  const std::string first = dir.file("first.ini");
  ASSERT_EQ(saveFormats(set, first.c_str()), 1);

  const std::string script = dir.file("ini.py");
  testsupport::writeFile(script,
                         "import configparser, sys\n"
                         "c = configparser.ConfigParser(interpolation=None)\n"
                         "c.optionxform = str\n"
                         "c.read(sys.argv[1])\n"
                         "for s in c.sections():\n"
                         "    print(s, dict(c[s]))\n");
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, "'" + script + "' '" + first + "'", &output), 0) << output;
  EXPECT_EQ(linesOf(output), (std::vector<std::string>{
                                 "CAN #1 {'format': 'BLF', 'fileId': '1'}",
                                 "CAN #2 {'format': 'BLF', 'fileId': '1'}",
                                 "LIN #1 {'format': 'ASC', 'fileId': '-1'}",
                                 "Ethernet #3 {'format': 'PCAPNG', 'fileId': '4'}",
                                 "MOST150 CTRL {'format': 'MOST150_ASCII', 'fileId': '2'}",
                             }));

  IConversionSet* loaded = createNewConversionSet();
  ASSERT_EQ(loadFormats(loaded, first.c_str()), 1);
  const std::string second = dir.file("second.ini");
  ASSERT_EQ(saveFormats(loaded, second.c_str()), 1);
  EXPECT_EQ(testsupport::readFile(second), testsupport::readFile(first));
  freeConversionSetMemory(loaded);
  freeConversionSetMemory(set);
}

// What the formats file cannot carry back is refused whole: no file is left behind.
TEST(ConversionSetExports, FormatsTheFileCannotCarryAreRefused) {
  TempDir dir;
  const struct {
    const char* name;
    std::function<void(IConversionSet*)> fill;
  } cases[] = {
      {"one channel in two formats",
       [](IConversionSet* s) {
         addChannelByType(s, 2, 0, "BLF", 1, 1, 0, 0, 0);
         addChannelByType(s, 2, 0, "ASC", 1, 1, 0, 0, 0);
       }},
      {"a line break in the format id",
       [](IConversionSet* s) { addChannelByType(s, 2, 0, "BLF\nfileId=9", 1, 1, 0, 0, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IConversionSet* set = createNewConversionSet();
    c.fill(set);
    const std::string path = dir.file("formats.ini");
    EXPECT_EQ(saveFormats(set, path.c_str()), 0);
    EXPECT_TRUE(testsupport::treeOf(dir.path()).empty());
    freeConversionSetMemory(set);
  }
  IConversionSet* set = createNewConversionSet();
  EXPECT_EQ(loadFormats(set, dir.file("missing.ini").c_str()), 0);
  freeConversionSetMemory(set);
}

// ---- the format list

// The library's format list, as a client hands it out: ids in byte order, each format with its
// extension, kind, channel types and descriptions by language. The list and its formats are the
// library's: they outlive the client that handed them out.
TEST(FormatExports, TheLibraryListsItsFormats) {
  const KRNXClientInterfaces views = getKRNXClient3("formats", "");
  IFormatList* list = getAvailableFormats(views.client);
  ASSERT_NE(list, nullptr);
  const uint64_t size = formatsListGetSize(list);
  ASSERT_GT(size, 20u);
  std::string previous;
  const IFormatInfo* blf = nullptr;
  const IFormatInfo* video = nullptr;
  for (uint64_t i = 0; i < size; ++i) {
    const IFormatInfo* format = formatListGetFormat(list, static_cast<int>(i));
    ASSERT_NE(format, nullptr) << i;
    const std::string id = formatGetId(format);
    EXPECT_LT(previous, id);
    previous = id;
    if (id == "BLF") blf = format;
    if (id == "MPEG4_JOINED") video = format;
  }
  EXPECT_EQ(formatListGetFormat(list, -1), nullptr);
  EXPECT_EQ(formatListGetFormat(list, static_cast<int>(size)), nullptr);
  ASSERT_NE(blf, nullptr);
  ASSERT_NE(video, nullptr);
  release(views.client);

  EXPECT_STREQ(formatGetId(blf), "BLF");
  EXPECT_STREQ(formatGetExtension(blf), ".blf");
  EXPECT_EQ(formatIsBinary(blf), 1);
  EXPECT_EQ(formatIsMultiChannelSupport(blf), 1);
  std::set<int> types;
  const int count = formatGetNumSupportedChannelTypes(blf);
  for (int i = 0; i < count; ++i) types.insert(formatGetChannelType(blf, i));
  // Channel-type codes: 2 CAN, 3 LIN, 5 Ethernet, 6 FlexRay.
  EXPECT_TRUE(types.count(2) && types.count(3) && types.count(5) && types.count(6)) << ::testing::PrintToString(types);
  EXPECT_EQ(formatGetChannelType(blf, count), 0);
  EXPECT_STREQ(formatGetName(video, "en"), "MPEG4 - Video format, one file");
  EXPECT_STREQ(formatGetName(video, "de"), "MPEG4 - Video Format, eine Datei");
  EXPECT_STREQ(formatGetName(video, "fr"), "MPEG4 - Video Format, eine Datei");
  EXPECT_STREQ(formatGetName(video, nullptr), "MPEG4 - Video Format, eine Datei");
  EXPECT_EQ(formatIsMultiChannelSupport(video), 0);
  EXPECT_EQ(formatsListGetSize(list), size);
}

// ---- messages and the converter

// A message made from a record writes the same record back, and its time stamp and channel are
// the record's; a record of an unknown ID is kept with its bytes.
TEST(MessageConverterExports, MessagesMadeFromRecordsGiveTheirRecordBack) {
  const struct {
    const char* name;
    Bytes record;
    int64_t channel;
  } cases[] = {
      // Channel key: bus type (CAN 1) times 256 plus the channel.
      {"received CAN frame on the second channel", canRecord(1, 0x123, {0x01, 0x02}), 257},
      {"extended CAN FD frame of 12 bytes", canRecord(0, 0xC0012345, Bytes(12, 0x5A), kStamp + 7), 256},
      {"logging started, without payload", record(0x84, kStamp, {}), -1},
  };
  IMessageConverter* converter = getMessageConverter();
  ASSERT_NE(converter, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBase* message = messageOf(c.record);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(getQDLibMsgRawDataSize(message), static_cast<int>(c.record.size()));
    EXPECT_EQ(recordOf(message), c.record);
    // Asked twice: the buffer is written anew, not appended to.
    EXPECT_EQ(recordOf(message), c.record);
    const uint64_t time = (uint64_t{c.record[6]} << 56) | (uint64_t{c.record[7]} << 48) |
                          (uint64_t{c.record[8]} << 40) | (uint64_t{c.record[9]} << 32) |
                          (uint64_t{c.record[10]} << 24) | (uint64_t{c.record[11]} << 16) |
                          (uint64_t{c.record[12]} << 8) | c.record[13];
    EXPECT_EQ(getMsgTimeStamp(converter, message), time);
    EXPECT_EQ(getSourceChannelID(converter, message), c.channel);
    releaseQDLibMsgBase(message);
  }
  // Records the library cannot decode still give a message, also one too short for its header;
  // nothing is read beyond the bytes given.
  for (const Bytes& bad : {record(0x7A7A, kStamp, {1, 2, 3}), Bytes{0x00, 0x0F, 0x00}}) {
    MessageBase* kept = getQDLibMsgBase(bad.data(), static_cast<int>(bad.size()));
    EXPECT_NE(kept, nullptr);
    releaseQDLibMsgBase(kept);
  }
  const Bytes frame = canRecord(0, 0x10, {});
  EXPECT_EQ(getQDLibMsgBase(frame.data(), -1), nullptr);
  EXPECT_EQ(getQDLibMsgBase(nullptr, 10), nullptr);
  EXPECT_EQ(getMsgTimeStamp(converter, nullptr), 0u);
  EXPECT_EQ(getSourceChannelID(converter, nullptr), 0);
  releaseQDLibMsgBase(nullptr);
  releaseMessageConverter(nullptr);
  releaseMessageConverter(converter);
}

// The text line and the ASC line of a frame, and its columns, which the host reads entry by
// entry and releases once.
TEST(MessageConverterExports, TextLinesAndColumnsOfAFrame) {
  IMessageConverter* converter = getMessageConverter();
  MessageBase* frame = messageOf(canRecord(1, 0x123, {0x01, 0x02}));
  ASSERT_NE(frame, nullptr);
  const char* line = convertMessage(converter, frame, "ASCII");
  EXPECT_STREQ(line, "05.03.2021 14:07:09.0421  CAN #2      | Rx   123  2 01 02");
  // Calls of other kinds leave the text where it is.
  getMsgTimeStamp(converter, frame);
  IKeyValueList* columns = columnizeMessage(converter, frame);
  EXPECT_STREQ(line, "05.03.2021 14:07:09.0421  CAN #2      | Rx   123  2 01 02");
  EXPECT_STREQ(convertMessage(converter, nullptr, "ASCII"), "");

  setTimeZoneToConverter(converter, "UTC0");
  setMeasurementStart(converter, kStamp - 1500000);
  EXPECT_STREQ(convertMessage(converter, frame, "CANOE"),
               "   1.500000   2             123 Rx   d 2 01 02 Length = 0 Bitcount = 0 ID = 291  ");

  ASSERT_NE(columns, nullptr);
  std::vector<std::pair<std::string, std::string>> read;
  const int size = keyValueListGetSize(columns);
  for (int i = 0; i < size; ++i) {
    const IKeyValue* entry = keyValueListGetEntry(columns, static_cast<unsigned>(i));
    ASSERT_NE(entry, nullptr);
    read.emplace_back(keyValueGetKey(entry), keyValueGetVal(entry));
  }
  const std::vector<std::pair<std::string, std::string>> expected = {{"TimeStamp", "05.03.2021 14:07:09.042199"},
                                                                     {"ChannelIndex", "2"},
                                                                     {"FilterId", "291"},
                                                                     {"FrameType", "STANDARD"},
                                                                     {"Direction", "Rx"},
                                                                     {"CanId", "123"},
                                                                     {"DLC", "2"},
                                                                     {"Data", "01 02"}};
  // In this order among the columns.
  size_t next = 0;
  for (const auto& column : read)
    if (next < expected.size() && column == expected[next]) ++next;
  EXPECT_EQ(next, expected.size()) << "missing from " << ::testing::PrintToString(read);
  EXPECT_EQ(keyValueListGetEntry(columns, static_cast<unsigned>(size)), nullptr);
  EXPECT_EQ(keyValueListGetEntry(columns, 0x80000000u), nullptr);
  EXPECT_EQ(keyValueListGetEntry(columns, 0xFFFFFFFFu), nullptr);

  LogLines log;
  keyValueListRelease(columns);
  EXPECT_TRUE(log.take().empty());
  keyValueListRelease(columns);
  EXPECT_EQ(log.take().size(), 1u) << "a second release is refused";
  keyValueListRelease(nullptr);
  EXPECT_EQ(columnizeMessage(converter, nullptr), nullptr);
  releaseQDLibMsgBase(frame);
  releaseMessageConverter(converter);
}

// The PDUs of a frame come in a list the host owns; each entry writes its own record, belongs
// to the list (the host cannot free it) and is refused once the list is released.
TEST(MessageConverterExports, TokenizedPdusBelongToTheirList) {
  IMessageConverter* converter = getMessageConverter();
  // One PDU: 24-bit identifier 1, length 7... in a classic frame with one byte left over.
  const Bytes pdu{0x00, 0x01, 0x07, 0x03, 0x11, 0x22, 0x33};
  Bytes data = pdu;
  data.push_back(0x00);
  MessageBase* frame = messageOf(canRecord(0, 0x100, data));
  IMessageList* pdus = tokenizeMessage(converter, frame);
  ASSERT_NE(pdus, nullptr);
  ASSERT_EQ(messageListGetSize(pdus), 1u);
  EXPECT_EQ(messageListGetMessage(pdus, 1), nullptr);
  EXPECT_EQ(messageListGetMessage(pdus, -1), nullptr);
  MessageBase* entry = messageListGetMessage(pdus, 0);
  ASSERT_NE(entry, nullptr);
  // The PDU's record: ID 0x09 with the frame's time stamp.
  EXPECT_EQ(recordOf(entry), record(0x09, kStamp, pdu));
  EXPECT_EQ(getMsgTimeStamp(converter, entry), kStamp);

  LogLines log;
  releaseQDLibMsgBase(entry);
  EXPECT_EQ(log.take().size(), 1u);
  EXPECT_EQ(recordOf(entry), record(0x09, kStamp, pdu)) << "still the list's";
  releaseIMessageList(pdus);
  EXPECT_EQ(getQDLibMsgRawDataSize(entry), 0);
  EXPECT_EQ(messageListGetSize(pdus), 0u);
  EXPECT_EQ(log.take().size(), 2u);

  // Any other message gives an empty list.
  MessageBase* started = messageOf(record(0x84, kStamp, {}));
  IMessageList* none = tokenizeMessage(converter, started);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(messageListGetSize(none), 0u);
  releaseIMessageList(none);
  releaseIMessageList(nullptr);
  releaseQDLibMsgBase(started);
  releaseQDLibMsgBase(frame);
  releaseMessageConverter(converter);
}

// Frames written into the converter's BLF file are what python-can reads from it; the same
// frames in its extended trace file are what the layout reader finds there, behind the header
// version the host set.
TEST(MessageConverterExports, FilesOfTheConverterHoldTheFrames) {
  TempDir dir;
  const std::vector<Bytes> records = {canRecord(0, 0x123, {0x01, 0x02}, kSecondStart + 250000),
                                      canRecord(1, 0x80001ABC, {0xAA, 0xBB, 0xCC}, kSecondStart + 500000),
                                      canRecord(0, 0x7FF, {}, kSecondStart + 2000000)};
  IMessageConverter* converter = getMessageConverter();
  setMeasurementStart(converter, kSecondStart);
  const uint8_t version[4] = {3, 9, 3, 0};
  setQdtVersion(converter, version);
  const std::string blf = dir.file("out.blf");
  const std::string xqdt = dir.file("out.xqdt");
  openBLFFile(converter, blf.c_str());
  openXQDTFile(converter, xqdt.c_str());
  for (const Bytes& r : records) {
    MessageBase* message = messageOf(r);
    convertMessageToBLF(converter, message);
    convertMessageToXQDT(converter, message);
    releaseQDLibMsgBase(message);
  }
  convertMessageToBLF(converter, nullptr);
  convertMessageToXQDT(converter, nullptr);
  EXPECT_GT(getXQDTFileSize(converter), 0);
  closeBLFFile(converter);
  closeXQDTFile(converter);
  releaseMessageConverter(converter);

  std::vector<std::string> frames = pythonLines(dir, "blfcanread.py", "'" + blf + "'");
  ASSERT_FALSE(frames.empty());
  frames.erase(frames.begin());  // the header line
  EXPECT_EQ(frames, (std::vector<std::string>{"frame 1614953229250000 0 123 0 0 0 0 0 0 1 2 0102",
                                              "frame 1614953229500000 1 1ABC 1 0 0 0 0 0 1 3 aabbcc",
                                              "frame 1614953231000000 0 7FF 0 0 0 0 0 0 1 0 -"}));

  std::vector<std::string> found;
  for (const std::string& line : pythonLines(dir, "qdtread.py", "'" + xqdt + "'")) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "variant" || kind == "qdtversion" || kind == "status" || kind == "error") found.push_back(line);
    if (kind != "record") continue;
    std::string offset, id, flags, rel, abs, payload;
    fields >> offset >> id >> flags >> rel >> abs >> payload;
    if (id == "000b") found.push_back(abs + " " + payload);
  }
  EXPECT_EQ(found,
            (std::vector<std::string>{"variant XQDT", "qdtversion 3.9.3.0", "1614953229250000 00000002000001230102",
                                      "1614953229500000 01000003"
                                      "80001abc"
                                      "aabbcc",
                                      "1614953231000000 00000000000007ff"}));
}

// A converter released with its files open finishes them: what was written is kept.
TEST(MessageConverterExports, ReleaseFinishesTheOpenFiles) {
  TempDir dir;
  IMessageConverter* converter = getMessageConverter();
  setMeasurementStart(converter, kSecondStart);
  const std::string blf = dir.file("kept.blf");
  openBLFFile(converter, blf.c_str());
  MessageBase* message = messageOf(canRecord(2, 0x321, {0x09}, kSecondStart + 1000));
  convertMessageToBLF(converter, message);
  releaseQDLibMsgBase(message);
  releaseMessageConverter(converter);
  std::vector<std::string> frames = pythonLines(dir, "blfcanread.py", "'" + blf + "'");
  ASSERT_EQ(frames.size(), 2u) << ::testing::PrintToString(frames);
  EXPECT_EQ(frames[1], "frame 1614953229001000 2 321 0 0 0 0 0 0 1 1 09");
}

// A converter released by one thread while another thread's calls use it: the call under way
// finishes on the converter, every later one is refused; nothing is read after its end.
TEST(MessageConverterExports, ReleaseWhileAnotherThreadCallsEndsTheConverterAfterThatCall) {
  for (int round = 0; round < 20; ++round) {
    IMessageConverter* converter = getMessageConverter();
    MessageBase* frame = messageOf(canRecord(0, 0x123, {0x01}));
    uint64_t answered = 0;
    uint64_t refused = 0;
    std::thread caller([&] {
      for (int i = 0; i < 2000; ++i) (getMsgTimeStamp(converter, frame) == kStamp ? answered : refused) += 1;
    });
    std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
    releaseMessageConverter(converter);
    caller.join();
    EXPECT_EQ(answered + refused, 2000u);
    EXPECT_EQ(getMsgTimeStamp(converter, frame), 0u);
    releaseQDLibMsgBase(frame);
  }
}

// ---- a C host

// The C host (built as C99, warnings as errors) fills and reads settings, saves and reloads a
// formats file and turns a frame into text, columns and PDUs.
TEST(AccessorCHost, BuildsLinksAndRuns) {
  TempDir dir;
  const std::string out = dir.file("host.out");
  std::string program = KRNX_ACCESSOR_C_HOST;
  std::string folder = dir.str();
  std::vector<char*> argv{program.data(), folder.data(), nullptr};
  std::string tmp = "TMPDIR=" + dir.str();
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) envp.push_back(*e);
  envp.push_back(tmp.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << testsupport::readFile(out);
  EXPECT_EQ(testsupport::readFile(out),
            testsupport::readFile(std::string(KRNX_SOURCE_TREE) + "/tests/public/accessor_host.expected"));
  EXPECT_EQ(testsupport::readFile(dir.file("second.ini")), testsupport::readFile(dir.file("first.ini")));
}

// ---- handles the library did not hand out, or took back

// What a refused call returned, as a text.
using Call = std::function<std::string(const void* handle)>;

template <typename T>
std::string shown(T value) {
  std::ostringstream out;
  if constexpr (std::is_pointer_v<T>) {
    if constexpr (std::is_same_v<T, const char*>)
      out << '"' << (value ? value : "(null)") << '"';
    else
      out << (value == nullptr ? "null" : "pointer");
  } else {
    out << +value;
  }
  return out.str();
}

struct RefusalCase {
  const char* exportName;
  // Handles of the kind: a live one made and freed again, beside null and foreign ones.
  std::function<const void*()> deadHandle;
  Call call;
  std::string failed;
};

template <typename H>
H* as(const void* handle) {
  return static_cast<H*>(const_cast<void*>(handle));
}

// Every export refuses a null handle, one that it never handed out and one it took back: the
// failure result and one ERROR line naming the export, never a read of the handle (the sanitizer
// would stop the program).
TEST(AccessorExports, DeadHandlesAreRefusedWithALogLine) {
  IMessageConverter* converter = getMessageConverter();
  IClientProperties* liveSettings = createNewClientProperties();
  const Bytes can = canRecord(0, 0x100, {0x00, 0x01, 0x07, 0x03, 0x11, 0x22, 0x33, 0x00});

  const auto freedSettings = [] {
    IClientProperties* p = createNewClientProperties();
    freeClientPropertiesMemory(p);
    return static_cast<const void*>(p);
  };
  const auto freedSet = [] {
    IConversionSet* s = createNewConversionSet();
    freeConversionSetMemory(s);
    return static_cast<const void*>(s);
  };
  const auto freedConverter = [] {
    IMessageConverter* c = getMessageConverter();
    releaseMessageConverter(c);
    return static_cast<const void*>(c);
  };
  const auto freedMessage = [&] {
    MessageBase* m = messageOf(can);
    releaseQDLibMsgBase(m);
    return static_cast<const void*>(m);
  };
  const auto freedMessageList = [&] {
    MessageBase* m = messageOf(can);
    IMessageList* l = tokenizeMessage(converter, m);
    releaseIMessageList(l);
    releaseQDLibMsgBase(m);
    return static_cast<const void*>(l);
  };
  const auto freedListEntry = [&] {
    MessageBase* m = messageOf(can);
    IMessageList* l = tokenizeMessage(converter, m);
    MessageBase* entry = messageListGetMessage(l, 0);
    releaseIMessageList(l);
    releaseQDLibMsgBase(m);
    return static_cast<const void*>(entry);
  };
  const auto freedColumns = [&] {
    MessageBase* m = messageOf(can);
    IKeyValueList* l = columnizeMessage(converter, m);
    keyValueListRelease(l);
    releaseQDLibMsgBase(m);
    return static_cast<const void*>(l);
  };
  const auto freedColumn = [&] {
    MessageBase* m = messageOf(can);
    IKeyValueList* l = columnizeMessage(converter, m);
    const IKeyValue* entry = keyValueListGetEntry(l, 0);
    keyValueListRelease(l);
    releaseQDLibMsgBase(m);
    return static_cast<const void*>(entry);
  };
  const auto none = []() -> const void* { return nullptr; };
  const auto releasedClientsFalseSignals = [] {
    IKRNXClient* client = getKRNXClient("gone");
    const IFalseMeasureSignalList* list = getFalseMeasureSignals(client);
    release(client);
    return static_cast<const void*>(list);
  };
  const auto releasedClient = [] {
    KRNXClientInterfaces views = getKRNXClient3("gone", "");
    release(views.client);
    return static_cast<const void*>(views.functions);
  };

  const RefusalCase cases[] = {
      {"getNameOfTester", freedSettings, [](const void* h) { return shown(getNameOfTester(as<IClientProperties>(h))); },
       "\"\""},
      {"getMaxOutputSize", freedSettings,
       [](const void* h) { return shown(getMaxOutputSize(as<IClientProperties>(h))); }, "0"},
      {"isSatelliteTimeForGPSFormats", freedSettings,
       [](const void* h) { return shown(isSatelliteTimeForGPSFormats(as<IClientProperties>(h))); }, "0"},
      {"getFlexRayPseudoMsgChannel", freedSettings,
       [](const void* h) { return shown(getFlexRayPseudoMsgChannel(as<IClientProperties>(h))); }, "0"},
      {"setCommonProperties", freedSettings,
       [](const void* h) {
         setCommonProperties(as<IClientProperties>(h), "x", 1, 1, 1, "y", 1, 1, 1, 1, 1, 1, 1, 1, 1, "a", 1, "b", 1, 1,
                             1, 1);
         return std::string("done");
       },
       "done"},
      {"addAnalogPortSettings", freedSettings,
       [](const void* h) {
         addAnalogPortSettings(as<IClientProperties>(h), 3, 1, 0, 0x100, "a.dbc");
         return std::string("done");
       },
       "done"},
      {"addChannelByType", freedSet,
       [](const void* h) {
         addChannelByType(as<IConversionSet>(h), 2, 0, "BLF", 1, 1, 0, 0, 0);
         return std::string("done");
       },
       "done"},
      {"addTimeSpan", freedSet,
       [](const void* h) {
         addTimeSpan(as<IConversionSet>(h), 1, 2, 3);
         return std::string("done");
       },
       "done"},
      {"saveFormats", freedSet,
       [](const void* h) { return shown(saveFormats(as<IConversionSet>(h), "/nonexistent/f")); }, "0"},
      {"channelListGetSize", none, [](const void* h) { return shown(channelListGetSize(as<IChannelList>(h))); }, "0"},
      {"channelListGetChannel", none,
       [](const void* h) { return shown(channelListGetChannel(as<IChannelList>(h), 0)); }, "null"},
      {"channelGetName", none, [](const void* h) { return shown(channelGetName(as<IChannel>(h))); }, "\"\""},
      {"formatsListGetSize", none, [](const void* h) { return shown(formatsListGetSize(as<IFormatList>(h))); }, "0"},
      {"formatGetId", none, [](const void* h) { return shown(formatGetId(as<IFormatInfo>(h))); }, "\"\""},
      {"eventListGetEvent", none, [](const void* h) { return shown(eventListGetEvent(as<IRdbEventList>(h), 0)); },
       "null"},
      {"rdbEventGetTimeStamp", none, [](const void* h) { return shown(rdbEventGetTimeStamp(as<IRdbEvent>(h))); }, "0"},
      {"falseMeasureSignalListGetSize", releasedClientsFalseSignals,
       [](const void* h) { return shown(falseMeasureSignalListGetSize(as<IFalseMeasureSignalList>(h))); }, "0"},
      {"falseMeasureSignalListGetSignal", releasedClientsFalseSignals,
       [](const void* h) { return shown(falseMeasureSignalListGetSignal(as<IFalseMeasureSignalList>(h), 0)); }, "null"},
      {"falseMeasureSignalGetDeviceId", none,
       [](const void* h) { return shown(falseMeasureSignalGetDeviceId(as<IFalseMeasureSignal>(h))); }, "0"},
      {"falseMeasureSignalGetSignalNumber", none,
       [](const void* h) { return shown(falseMeasureSignalGetSignalNumber(as<IFalseMeasureSignal>(h))); }, "0"},
      {"falseMeasureSignalGetReason", none,
       [](const void* h) { return shown(falseMeasureSignalGetReason(as<IFalseMeasureSignal>(h))); }, "0"},
      {"setTimeZoneToConverter", freedConverter,
       [](const void* h) {
         setTimeZoneToConverter(as<IMessageConverter>(h), "UTC0");
         return std::string("done");
       },
       "done"},
      {"convertMessage", freedConverter,
       [&](const void* h) {
         MessageBase* m = messageOf(can);
         const std::string text = shown(convertMessage(as<IMessageConverter>(h), m, "ASCII"));
         releaseQDLibMsgBase(m);
         return text;
       },
       "\"\""},
      {"getBLFFileSize", freedConverter, [](const void* h) { return shown(getBLFFileSize(as<IMessageConverter>(h))); },
       "0"},
      {"releaseMessageConverter", freedConverter,
       [](const void* h) {
         releaseMessageConverter(as<IMessageConverter>(h));
         return std::string("done");
       },
       "done"},
      {"getQDLibMsgRawDataSize", freedMessage,
       [](const void* h) { return shown(getQDLibMsgRawDataSize(as<MessageBase>(h))); }, "0"},
      {"createQDLibMsgByteArray", freedListEntry,
       [](const void* h) { return shown(createQDLibMsgByteArray(as<MessageBase>(h))); }, "null"},
      {"getMsgTimeStamp", freedMessage,
       [&](const void* h) { return shown(getMsgTimeStamp(converter, as<MessageBase>(h))); }, "0"},
      {"columnizeMessage", freedListEntry,
       [&](const void* h) { return shown(columnizeMessage(converter, as<MessageBase>(h))); }, "null"},
      {"tokenizeMessage", freedMessage,
       [&](const void* h) { return shown(tokenizeMessage(converter, as<MessageBase>(h))); }, "null"},
      {"releaseQDLibMsgBase", freedMessage,
       [](const void* h) {
         releaseQDLibMsgBase(as<MessageBase>(h));
         return std::string("done");
       },
       "done"},
      {"messageListGetSize", freedMessageList,
       [](const void* h) { return shown(messageListGetSize(as<IMessageList>(h))); }, "0"},
      {"messageListGetMessage", freedMessageList,
       [](const void* h) { return shown(messageListGetMessage(as<IMessageList>(h), 0)); }, "null"},
      {"releaseIMessageList", freedMessageList,
       [](const void* h) {
         releaseIMessageList(as<IMessageList>(h));
         return std::string("done");
       },
       "done"},
      {"keyValueListGetSize", freedColumns,
       [](const void* h) { return shown(keyValueListGetSize(as<IKeyValueList>(h))); }, "0"},
      {"keyValueListGetEntry", freedColumns,
       [](const void* h) { return shown(keyValueListGetEntry(as<IKeyValueList>(h), 0)); }, "null"},
      {"keyValueGetKey", freedColumn, [](const void* h) { return shown(keyValueGetKey(as<IKeyValue>(h))); }, "\"\""},
      {"keyValueGetVal", freedColumn, [](const void* h) { return shown(keyValueGetVal(as<IKeyValue>(h))); }, "\"\""},
      {"setClientPropertiesToConverter", freedSettings,
       [&](const void* h) {
         setClientPropertiesToConverter(converter, as<IClientProperties>(h));
         return std::string("done");
       },
       "done"},
      {"gatherConversionInformationFromClient", releasedClient,
       [&](const void* h) {
         gatherConversionInformationFromClient(converter, as<IKRNXFunctions>(h));
         return std::string("done");
       },
       "done"},
  };

  // Foreign: memory of the host's that no export handed out.
  alignas(16) static unsigned char foreign[512];
  std::memset(foreign, 0xA5, sizeof foreign);
  for (const RefusalCase& c : cases) {
    const std::string method = std::string("[") + c.exportName + "]";
    std::vector<const void*> handles = {foreign};
    if (const void* dead = c.deadHandle()) handles.push_back(dead);
    // Null is no handle but an answer of its own where a function takes it as "nothing": the
    // release functions, a converter told about no client, a message operation given no message.
    const std::set<std::string> nullIsNothing = {"releaseMessageConverter", "releaseQDLibMsgBase",
                                                 "releaseIMessageList",     "gatherConversionInformationFromClient",
                                                 "getMsgTimeStamp",         "columnizeMessage",
                                                 "tokenizeMessage"};
    if (nullIsNothing.count(c.exportName) == 0) handles.push_back(nullptr);
    for (const void* handle : handles) {
      SCOPED_TRACE(std::string(c.exportName) + (handle == nullptr   ? " null"
                                                : handle == foreign ? " foreign"
                                                                    : " dead"));
      LogLines log;
      EXPECT_EQ(c.call(handle), c.failed);
      const std::vector<std::string> lines = log.take();
      const auto named = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("[ERROR]") != std::string::npos && line.find(method) != std::string::npos;
      });
      EXPECT_EQ(named, 1) << ::testing::PrintToString(lines);
    }
  }
  freeClientPropertiesMemory(liveSettings);
  releaseMessageConverter(converter);
}

// A handle kept past its object's end is refused even when the next object of its kind takes
// the freed memory, as it does at once in an optimised build; the next object gets a handle of
// its own.
TEST(AccessorExports, AHandleKeptPastItsObjectIsNotTakenForTheNextOne) {
  IMessageConverter* converter = getMessageConverter();
  MessageBase* frame = messageOf(canRecord(0, 0x100, {0x00, 0x01, 0x07, 0x03, 0x11, 0x22, 0x33, 0x00}));
  // The list each entry came from, which its release gives back.
  std::map<const void*, const void*> listOf;
  const auto pdu = [&] {
    IMessageList* list = tokenizeMessage(converter, frame);
    MessageBase* entry = messageListGetMessage(list, 0);
    listOf[entry] = list;
    return static_cast<const void*>(entry);
  };
  const auto column = [&] {
    IKeyValueList* list = columnizeMessage(converter, frame);
    const IKeyValue* entry = keyValueListGetEntry(list, 0);
    listOf[entry] = list;
    return static_cast<const void*>(entry);
  };
  // A size as the answer of a call: none is the refused answer.
  const auto answered = [](int64_t size) { return size == 0 ? std::string() : std::to_string(size); };
  const auto rawSize = [&](const void* h) { return answered(getQDLibMsgRawDataSize(as<MessageBase>(h))); };
  const struct {
    const char* kind;
    std::function<const void*()> make;
    std::function<void(const void*)> release;
    // What a call with the handle answers; the refused answer is the empty text.
    std::function<std::string(const void*)> read;
  } cases[] = {
      {"converter", [] { return static_cast<const void*>(getMessageConverter()); },
       [](const void* h) { releaseMessageConverter(as<IMessageConverter>(h)); },
       [&](const void* h) { return std::string(convertMessage(as<IMessageConverter>(h), frame, "ASCII")); }},
      {"message", [&] { return static_cast<const void*>(messageOf(canRecord(1, 0x200, {1, 2}))); },
       [](const void* h) { releaseQDLibMsgBase(as<MessageBase>(h)); }, rawSize},
      {"message list", [&] { return static_cast<const void*>(tokenizeMessage(converter, frame)); },
       [](const void* h) { releaseIMessageList(as<IMessageList>(h)); },
       [&](const void* h) { return answered(static_cast<int64_t>(messageListGetSize(as<IMessageList>(h)))); }},
      {"message of a list", pdu, [&](const void* h) { releaseIMessageList(as<IMessageList>(listOf.at(h))); },
       rawSize},
      {"key/value list", [&] { return static_cast<const void*>(columnizeMessage(converter, frame)); },
       [](const void* h) { keyValueListRelease(as<IKeyValueList>(h)); },
       [&](const void* h) { return answered(keyValueListGetSize(as<IKeyValueList>(h))); }},
      {"key/value entry", column, [&](const void* h) { keyValueListRelease(as<IKeyValueList>(listOf.at(h))); },
       [](const void* h) { return std::string(keyValueGetKey(as<IKeyValue>(h))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const void* first = c.make();
    ASSERT_NE(first, nullptr);
    const std::string answer = c.read(first);
    ASSERT_NE(answer, "");
    c.release(first);
    const void* next = c.make();
    EXPECT_NE(next, first);
    {
      LogLines log;
      EXPECT_EQ(c.read(first), "");
      EXPECT_EQ(log.take().size(), 1u);
    }
    EXPECT_EQ(c.read(next), answer);
    c.release(next);
  }
  releaseQDLibMsgBase(frame);
  releaseMessageConverter(converter);
}

}  // namespace
}  // namespace accessor_export_test
