/*
 * Checks ClientPropertiesWrapper in memory, without touching a file: defaults, setters and
 * getters, refused texts, port lists and copies. Settings of the same shape stand in tables that
 * pair a setter with its getter through member pointers of IClientProperties, and the tests loop
 * over these tables, so a new entry is covered by several tests at once. The setters return
 * nothing, so a refusal shows only in the unchanged value and in the log, which LogCapture makes
 * visible. Each test builds its own objects and changes no shared state.
 */
#include "client/settings/ClientPropertiesWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace ClientPropertiesWrapperTest {
namespace {

using Setter = void (IClientProperties::*)(int32_t);
using IntGetter = int32_t (IClientProperties::*)() const;
using ByteGetter = bool (IClientProperties::*)() const;
using TextSetter = void (IClientProperties::*)(const char*);
using TextGetter = const char* (IClientProperties::*)() const;

// One on/off setting whose getter returns an int32_t. The name is printed on failure, since all
// entries are checked by the same line and the line number alone would not tell them apart.
struct Flag {
  const char* name;
  Setter set;
  IntGetter get;
  int32_t initial;
};

// Every single flag of the interface with its default.
const Flag kFlags[] = {
    {"separatedTimeFormat", &IClientProperties::setSeparatedTimeFormat, &IClientProperties::isSeparatedTimeFormat, 0},
    {"separatedTimeFormatInOfflineSet", &IClientProperties::setSeparatedTimeFormatInOfflineSet,
     &IClientProperties::isSeparatedTimeFormatInOfflineSet, 0},
    {"alternativeLoggerNameActive", &IClientProperties::setAlternativeLoggerNameActive,
     &IClientProperties::isAlternativeLoggerNameActive, 0},
    {"convertedFilesInSubDirs", &IClientProperties::setConvertedFilesInSubDirsActive,
     &IClientProperties::isConvertedFilesInSubDirsActive, 1},
    {"midnightSplitting", &IClientProperties::setMidnightSplittingActive, &IClientProperties::isMidnightSplittingActive,
     0},
    {"fileTimeSpansLikeSelection", &IClientProperties::setFileTimeSpansLikeSelection,
     &IClientProperties::isFileTimeSpansLikeSelection, 0},
    {"markerNumbersInFileNames", &IClientProperties::setMarkerNumbersInFileNames,
     &IClientProperties::isMarkerNumbersInFileNames, 0},
    {"subfolderWithLoggerName", &IClientProperties::setSubfolderWithLoggerName,
     &IClientProperties::isSubfolderWithLoggerName, 0},
    {"traceCutterStorage", &IClientProperties::setTraceCutterStorageActive,
     &IClientProperties::isTraceCutterStorageActive, 0},
    {"traceCutterDateMarkerNames", &IClientProperties::setTraceCutterDateMarkerNames,
     &IClientProperties::isTraceCutterDateMarkerNames, 0},
    {"reservedOption", &IClientProperties::setReservedOption, &IClientProperties::isReservedOption, 0},
    {"lss1FilesForGps", &IClientProperties::setLss1FilesForGpsActive, &IClientProperties::isLss1FilesForGpsActive, 0},
    {"use10GLinkSpeed", &IClientProperties::setUse10GLinkSpeed, &IClientProperties::isUse10GLinkSpeed, 0},
};

// Like Flag, but for getters that return bool. Pointers to member functions with different return
// types are different types, so the two kinds cannot share a table.
struct ByteFlag {
  const char* name;
  Setter set;
  ByteGetter get;
  bool initial;
};

// Two of these three settings start as on, so the default has to be given for each entry.
const ByteFlag kByteFlags[] = {
    {"traceCutterRawStorage", &IClientProperties::setTraceCutterRawStorageActive,
     &IClientProperties::isTraceCutterRawStorageActive, true},
    {"stopDataLoggingDuringDownload", &IClientProperties::setStopDataLoggingDuringDownload,
     &IClientProperties::isStopDataLoggingDuringDownload, false},
    {"satelliteTimeForGPSFormats", &IClientProperties::useSatelliteTimeForGPSFormats,
     &IClientProperties::isSatelliteTimeForGPSFormats, true},
};

// A text setting. It has no default field because all entries of the table start empty.
struct Text {
  const char* name;
  TextSetter set;
  TextGetter get;
};

// The texts that the settings file keeps.
const Text kFileTexts[] = {
    {"nameOfTester", &IClientProperties::setNameOfTester, &IClientProperties::getNameOfTester},
    {"alternativeLoggerName", &IClientProperties::setAlternativeLoggerName,
     &IClientProperties::getAlternativeLoggerName},
    {"isochronousMost150Channels", &IClientProperties::setIsochronousMost150Channels,
     &IClientProperties::getIsochronousMost150Channels},
};

// The defaults matter beyond a new object: a key missing from a settings file leaves the current
// value, so a new object that loads such a file ends up with these.
TEST(ClientPropertiesWrapper, ANewObjectHoldsTheDefaults) {
  ClientPropertiesWrapper p;
  for (const Flag& f : kFlags) EXPECT_EQ((p.*f.get)(), f.initial) << f.name;
  for (const ByteFlag& f : kByteFlags) EXPECT_EQ((p.*f.get)(), f.initial) << f.name;
  for (const Text& t : kFileTexts) EXPECT_STREQ((p.*t.get)(), "") << t.name;
  EXPECT_EQ(p.getMaxOutputSize(), 30);
  EXPECT_EQ(p.getMaxOfflineZipSize(), 3891);
  EXPECT_EQ(p.getMaxOutputSizeSortedDownload(), 10);
  EXPECT_STREQ(p.getTraceCutterConvertedZipPattern(), "Converted_Traces_%N_%T.zip");
  EXPECT_STREQ(p.getTraceCutterRawZipPattern(), "Raw_Traces_%N_%T.zip");
  // The groups are compared with default-constructed records, so their defaults are defined in the
  // record types and are not repeated here.
  EXPECT_EQ(p.getCANPseudoMsgSettings(), CANPseudoMsgSettings());
  EXPECT_EQ(p.getMOSTPseudoMsgSettings(), MOSTPseudoMsgSettings());
  EXPECT_EQ(p.getFlexRayPseudoMsgSettings(), FlexRayPseudoMsgSettings());
  EXPECT_EQ(p.isFlexRayPseudoMsgActive(), 0);
  EXPECT_EQ(p.getFlexRayPseudoMsgChannel(), 0);
  EXPECT_FALSE(p.getAnalogToCANPseudoSettings().isAnalogToCANPseudoActive());
  EXPECT_TRUE(p.getAnalogToCANPseudoSettings().getAllPortSettings().empty());
  EXPECT_FALSE(p.getDigitalToCANPseudoSettings().isDigitalToCANPseudoActive());
  EXPECT_TRUE(p.getDigitalToCANPseudoSettings().getAllPortSettings().empty());
}

// The setters take any int32_t, but the getters must give exactly 0 or 1, so that callers can
// compare flags with each other and the file gets only these two values.
TEST(ClientPropertiesWrapper, AnyNonZeroFlagReadsAsOne) {
  // 5 would expose a setter that stores the number as it is, and -1 one that accepts only positive
  // numbers.
  for (const int32_t value : {5, -1, 1}) {
    ClientPropertiesWrapper p;
    for (const Flag& f : kFlags) {
      (p.*f.set)(value);
      EXPECT_EQ((p.*f.get)(), 1) << f.name << " " << value;
      (p.*f.set)(0);
      EXPECT_EQ((p.*f.get)(), 0) << f.name;
    }
    for (const ByteFlag& f : kByteFlags) {
      (p.*f.set)(value);
      EXPECT_TRUE((p.*f.get)()) << f.name << " " << value;
    }
    // In the group setters the first argument is the on/off flag. The FlexRay setter has a second
    // flag as its last argument, which is why the value is passed twice there.
    p.setCANPseudoMsgTimeStampProperties(value, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    p.setCANPseudoMsgTriggerProperties(value, 0, 0, 0, 0);
    p.setMOSTPseudoMsgProperties(value, 0, 0, 0, 0);
    p.setFlexRayPseudoMsgProperties(value, 0, 0, 0, value);
    EXPECT_EQ(p.isCANPseudoMsgTimeStampActive(), 1);
    EXPECT_EQ(p.isCANPseudoMsgTriggerActive(), 1);
    EXPECT_EQ(p.isMOSTPseudoMsgActive(), 1);
    EXPECT_EQ(p.isFlexRayPseudoMsgActive(), 1);
    EXPECT_EQ(p.isFlexRayPseudoMsgDynamicType(), 1);
  }
}

// The arguments of the CAN time stamp call all differ, and so do those of the trigger call. Two
// swapped arguments would therefore put a wrong number into a field.
TEST(ClientPropertiesWrapper, GroupSettersFillTheWritersRecords) {
  ClientPropertiesWrapper p;
  p.setCANPseudoMsgTimeStampProperties(1, 2, 8, 0x7FF, 3, 4, 5, 6, 7, 9);
  p.setCANPseudoMsgTriggerProperties(1, 3, 4, -5, 11);
  p.setMOSTPseudoMsgProperties(1, 0x101, 0x202, 0x52, 0x400);
  p.setFlexRayPseudoMsgProperties(1, 0x83, 17, 63, 0);
  // Filled field by field in the order of the arguments: active, channel, DLC, id, then hour,
  // minute, second, day, month and year, followed by the five trigger values.
  CANPseudoMsgSettings can;
  can.timeStampActive = true;
  can.channelIndexTimeStamp = 2;
  can.dlcTimeStamp = 8;
  can.canIdTimeStamp = 0x7FF;
  can.hourBitPos = 3;
  can.minBitPos = 4;
  can.secBitPos = 5;
  can.dayBitPos = 6;
  can.monthBitPos = 7;
  can.yearBitPos = 9;
  can.triggerActive = true;
  can.channelIndexTrigger = 3;
  can.dlcTrigger = 4;
  can.canIdTrigger = -5;
  can.triggerNumBitPos = 11;
  EXPECT_EQ(p.getCANPseudoMsgSettings(), can);
  // The last member stays empty, as the setter has no argument for it.
  EXPECT_EQ(p.getMOSTPseudoMsgSettings(), (MOSTPseudoMsgSettings{true, 0x101, 0x202, 0x52, 0x400, {}}));
  EXPECT_EQ(p.getFlexRayPseudoMsgSettings(), (FlexRayPseudoMsgSettings{true, 0x83, 17, 63, false}));
  // The single getters have to agree with the records, as both views show the same setting.
  EXPECT_EQ(p.getCANPseudoMsgYearBitPos(), 9);
  EXPECT_EQ(p.getCANPseudoMsgCanIDTrigger(), -5);
  EXPECT_EQ(p.getFlexRayPseudoMsgChannel(), 0x83);
}

TEST(ClientPropertiesWrapper, SetCommonPropertiesSetsAllTwenty) {
  ClientPropertiesWrapper p;
  // Every argument differs from its default. The two zeros stand for the converted-files
  // subfolders and the raw storage, which start as on; the other flags start as off and get a 1.
  p.setCommonProperties("Tester", 4096, 1, 1, "Alt", 1, 0, 1, 1, 1, 1, 100, 25, 1, "C_%N.zip", 0, "R_%N.zip", 1, 1, 1);
  EXPECT_STREQ(p.getNameOfTester(), "Tester");
  EXPECT_EQ(p.getMaxOutputSize(), 4096);
  // 4096 MB times 1048576 is 4294967296, one more than 32 bits can hold. The multiplication has to
  // be done in 64 bits, or the result would be 0.
  EXPECT_EQ(p.getMaxOutputSizeBytes(), 4294967296LL);
  EXPECT_STREQ(p.getAlternativeLoggerName(), "Alt");
  EXPECT_EQ(p.isConvertedFilesInSubDirsActive(), 0);
  EXPECT_EQ(p.getMaxOfflineZipSize(), 100);
  EXPECT_EQ(p.getMaxOutputSizeSortedDownload(), 25);
  EXPECT_STREQ(p.getTraceCutterConvertedZipPattern(), "C_%N.zip");
  EXPECT_FALSE(p.isTraceCutterRawStorageActive());
  EXPECT_STREQ(p.getTraceCutterRawZipPattern(), "R_%N.zip");
  for (const Flag& f : kFlags) {
    // The first two flags are not among the twenty arguments and keep their default 0; the third
    // was set to 0 and is checked above. The names are turned into std::string because == on two
    // char pointers compares addresses.
    if (std::string(f.name) == "lss1FilesForGps" || std::string(f.name) == "use10GLinkSpeed" ||
        std::string(f.name) == "convertedFilesInSubDirs")
      continue;
    EXPECT_EQ((p.*f.get)(), 1) << f.name;
  }
  EXPECT_TRUE(p.isStopDataLoggingDuringDownload());
}

// The file cannot keep a line break, NUL or blanks at either end: such a text is refused, the
// setting keeps its value, and a warning says so. Everything else is kept as given.
TEST(ClientPropertiesWrapper, FileTextsRefuseWhatTheFileCannotGiveBack) {
  testsupport::LogCapture log;
  // The text with the NUL gets its length of 10 explicitly (3 + 1 + 6), as the constructor would
  // otherwise stop at the NUL.
  const std::string refused[] = {"two\nlines", "carriage\rreturn", std::string("nul\0inside", 10), " leading",
                                 "trailing ", "tab\t"};
  // Characters with a meaning in INI files are no reason to refuse a text, and neither are blanks
  // inside it. The empty text is valid too, which is how a setting is cleared.
  const std::string kept[] = {"a=b", "[x]", "#y", "Jürgen Müller", "x ; y", ""};
  for (const Text& t : kFileTexts) {
    SCOPED_TRACE(t.name);
    ClientPropertiesWrapper p;
    (p.*t.set)("before");
    for (const std::string& value : refused) {
      // A NUL cannot come through the C interface; the wrapper's check sees the whole text.
      if (value.find('\0') != std::string::npos) {
        EXPECT_FALSE(ClientPropertiesWrapper::isStorableText(value));
        continue;
      }
      (p.*t.set)(value.c_str());
      // Compared after each refused text, so a setter that cleared the value or kept a shortened
      // text would fail here.
      EXPECT_STREQ((p.*t.get)(), "before") << value;
    }
    for (const std::string& value : kept) {
      (p.*t.set)(value.c_str());
      EXPECT_EQ((p.*t.get)(), value);
    }
    (p.*t.set)(nullptr);
    // A null pointer counts as an empty text and not as a refused one.
    EXPECT_STREQ((p.*t.get)(), "");
  }
  // Three settings times five refused texts make 15 warnings. The text with the NUL is left out of
  // the count because it does not reach a setter. The exact number also shows that the accepted
  // texts and the null pointer log no refusal.
  EXPECT_EQ(log.count("value refused"), std::size(kFileTexts) * (std::size(refused) - 1));

  // Texts the file does not keep are stored as given.
  ClientPropertiesWrapper p;
  p.setTraceCutterConvertedZipPattern(" %N\n.zip");
  EXPECT_STREQ(p.getTraceCutterConvertedZipPattern(), " %N\n.zip");

  // Inside the group setter a refused text leaves the other nineteen settings set.
  p.setCommonProperties("bad\nname", 7, 1, 0, "ok", 0, 1, 0, 0, 0, 0, 3891, 10, 0, "c", 1, "r", 0, 0, 0);
  // This object is new, so the name it keeps is the empty default. The size and the second name
  // come later in the argument list, which shows that the setter went on after the refusal.
  EXPECT_STREQ(p.getNameOfTester(), "");
  EXPECT_EQ(p.getMaxOutputSize(), 7);
  EXPECT_STREQ(p.getAlternativeLoggerName(), "ok");
}

// A port number occurs at most once in a list. Adding it again changes nothing, so replacing an
// entry takes a clear first.
TEST(ClientPropertiesWrapper, PortListsKeepTheFirstEntryOfAPortAndTheirFlagOnClear) {
  testsupport::LogCapture log;
  ClientPropertiesWrapper p;
  p.setAnalogToCANPseudoActive(1);
  p.addAnalogPortSettings(3, 1, 0, 0x100, "first.dbc");
  p.addAnalogPortSettings(3, 0, 1, 0x200, "second.dbc");
  p.addAnalogPortSettings(4, 1, 2, -1, "bad\npath.dbc");
  // A null path is allowed and stored as an empty one, unlike the path with a line break above,
  // which keeps its port out of the list.
  p.addAnalogPortSettings(5, 1, 2, -1, nullptr);
  const AnalogToCANPseudoSettings analog = p.getAnalogToCANPseudoSettings();
  // Four calls leave two entries: the second call for port 3 is a duplicate and port 4 is refused,
  // so ports 3 and 5 remain.
  ASSERT_EQ(analog.getAllPortSettings().size(), 2u);
  EXPECT_EQ(analog.getPortSettings(3)->CANId, 0x100u);
  EXPECT_EQ(analog.getPortSettings(3)->dbcPath, "first.dbc");
  // A port that is not in the list gives a null pointer, so callers have to check the result
  // before they use it.
  EXPECT_EQ(analog.getPortSettings(4), nullptr) << "a DBC path the file cannot keep is refused";
  EXPECT_EQ(analog.getPortSettings(5)->dbcPath, "");
  // The id comes in as a signed number and is kept as an unsigned one, which turns -1 into
  // 0xFFFFFFFF.
  EXPECT_EQ(analog.getPortSettings(5)->CANId, 0xFFFFFFFFu);
  EXPECT_TRUE(log.contains("port 4 not added"));

  p.setDigitalToCANPseudoActive(1);
  p.addDigitalPortSettings(65535, 1, 255, 0x1FFFFFFF, 7);
  p.addDigitalPortSettings(65535, 0, 0, 1, 0);
  const DigitalToCANPseudoSettings digital = p.getDigitalToCANPseudoSettings();
  // The last argument is a flag, so the 7 passed in reads as true. The second call for port 65535,
  // with other values, has left no trace.
  EXPECT_EQ(*digital.getPortSettings(65535), DigitalPortSettings(true, 255, 0x1FFFFFFF, 65535, true));

  // Clearing removes the ports but leaves the switch of the group alone, so a caller can refill a
  // list without having to switch the group on again.
  p.clearAnalogPortSettings();
  p.clearDigitalPortSettings();
  EXPECT_TRUE(p.getAnalogToCANPseudoSettings().getAllPortSettings().empty());
  EXPECT_TRUE(p.getAnalogToCANPseudoSettings().isAnalogToCANPseudoActive());
  EXPECT_TRUE(p.getDigitalToCANPseudoSettings().getAllPortSettings().empty());
  EXPECT_TRUE(p.getDigitalToCANPseudoSettings().isDigitalToCANPseudoActive());
}

// Copy construction and copy assignment are both covered, as each can go wrong alone. The changes
// made to the copies touch a text, a list and a flag, and none of them may reach the source.
TEST(ClientPropertiesWrapper, CopiesAreIndependentOfTheirSource) {
  ClientPropertiesWrapper source;
  source.setNameOfTester("source");
  source.addAnalogPortSettings(1, 1, 0, 1, "a.dbc");
  source.setDigitalToCANPseudoActive(1);
  // Keeps the address of the text and not just its content, for the check at the end.
  const char* sourceName = source.getNameOfTester();

  ClientPropertiesWrapper constructed(source);
  ClientPropertiesWrapper assigned;
  assigned = source;
  // The loop runs over pointers, so the changes below reach the two copies themselves and not
  // further copies of them.
  for (ClientPropertiesWrapper* copy : {&constructed, &assigned}) {
    EXPECT_STREQ(copy->getNameOfTester(), "source");
    EXPECT_TRUE(copy->getDigitalToCANPseudoSettings().isDigitalToCANPseudoActive());
    copy->setNameOfTester("copy");
    copy->addAnalogPortSettings(2, 1, 0, 2, "b.dbc");
    copy->clearDigitalPortSettings();
    copy->setDigitalToCANPseudoActive(0);
  }
  EXPECT_STREQ(source.getNameOfTester(), "source");
  // On two char pointers EXPECT_EQ compares the addresses, not the characters. A pointer returned
  // by the getter thus has to stay valid while copies are made and changed.
  EXPECT_EQ(source.getNameOfTester(), sourceName) << "the source's text stays where it was";
  EXPECT_EQ(source.getAnalogToCANPseudoSettings().getAllPortSettings().size(), 1u);
  EXPECT_TRUE(source.getDigitalToCANPseudoSettings().isDigitalToCANPseudoActive());
  // Two ports, the copied one and the added one, show that the copy took over the list and then
  // grew on its own.
  EXPECT_EQ(constructed.getAnalogToCANPseudoSettings().getAllPortSettings().size(), 2u);
}

}  // namespace
}  // namespace ClientPropertiesWrapperTest
