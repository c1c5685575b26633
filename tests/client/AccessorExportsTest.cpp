// The accessor exports where a host cannot see their effect through the exports alone: the
// settings and conversion-set fields without an exported getter, and the lists of an
// initialised client, whose handles die with the client's loggers. The exports are called as a
// host calls them; the objects are looked at from inside.
#include <gtest/gtest.h>

#include <KRNXClientLib/KRNXClientLib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LibraryStartOnce.h"
#include "client/IKRNXClient.h"
#include "client/base/LibraryTempFolder.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "config/ConfigTestSupport.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/OfflineSetSupport.h"
#include "device/base/ChannelTypeCodes.h"
#include "device/base/IChannelList.h"
#include "messages/core/BusTypeNames.h"
#include "rdb/IRdbEventList.h"
#include "support/TempDir.h"

namespace accessor_exports_test {
namespace {

using testsupport::TempDir;

class AccessorExports : public ::testing::Test {
 protected:
  void SetUp() override {
    clienttest::startLibraryOnce();
    LibraryTempFolder::set(dir.str());
  }
  void TearDown() override { LibraryTempFolder::set(""); }

  // An offline data set of one logger: two events, one trace block, the small whole
  // configuration with the given files replaced.
  std::string offlineSet(const std::string& name, const std::map<std::string, std::string>& changes = {}) {
    const std::string folder = dir.str() + "/" + name + "/";
    offlineset::makeRdb(folder + "rdb/rdb.sqlite", 1, {{2, "b2.qdt"}}, 3);
    std::map<std::string, std::string> files = configtest::wholeConfigurationFiles();
    for (const auto& [file, text] : changes) files[file] = text;
    for (const auto& [file, text] : files) testsupport::writeFile(folder + "etc/" + file, text);
    testsupport::writeFile(folder + "versions.txt", "mb SN=77\nSystem SW=4.2.0.901\n");
    testsupport::writeFile(folder + "data/b2.qdt", "trace");
    return folder;
  }

  // A client made through the exports and initialised from the set.
  KRNXClientInterfaces initialisedClient(const std::string& set) {
    const KRNXClientInterfaces views = getKRNXClient3("accessors", "");
    EXPECT_EQ(setOfflineData(views.client, set.c_str()), 1);
    EXPECT_EQ(initialize(views.client), 1) << getLastError(views.client).text;
    return views;
  }

  TempDir dir;
};

ClientPropertiesWrapper& settingsOf(IClientProperties* properties) {
  return *static_cast<ClientPropertiesWrapper*>(properties);
}

// Twenty-one values, each different from its neighbours and from the default, land each in its
// own setting; the last has a setter of its own.
TEST_F(AccessorExports, CommonPropertiesSetTwentyOneSettings) {
  IClientProperties* p = createNewClientProperties();
  setCommonProperties(p, "Tester", 11, 1, 1, "Alt", 1, 0, 1, 0, 1, 1, 12, 13, 1, "C_%N.zip", 0, "R_%T.zip", 1, 0, 1, 2);
  const ClientPropertiesWrapper& s = settingsOf(p);
  EXPECT_STREQ(s.getNameOfTester(), "Tester");
  EXPECT_EQ(s.getMaxOutputSize(), 11);
  EXPECT_EQ(s.isSeparatedTimeFormat(), 1);
  EXPECT_EQ(s.isSeparatedTimeFormatInOfflineSet(), 1);
  EXPECT_STREQ(s.getAlternativeLoggerName(), "Alt");
  EXPECT_EQ(s.isAlternativeLoggerNameActive(), 1);
  EXPECT_EQ(s.isConvertedFilesInSubDirsActive(), 0);
  EXPECT_EQ(s.isMidnightSplittingActive(), 1);
  EXPECT_EQ(s.isFileTimeSpansLikeSelection(), 0);
  EXPECT_EQ(s.isMarkerNumbersInFileNames(), 1);
  EXPECT_EQ(s.isSubfolderWithLoggerName(), 1);
  EXPECT_EQ(s.getMaxOfflineZipSize(), 12);
  EXPECT_EQ(s.getMaxOutputSizeSortedDownload(), 13);
  EXPECT_EQ(s.isTraceCutterStorageActive(), 1);
  EXPECT_STREQ(s.getTraceCutterConvertedZipPattern(), "C_%N.zip");
  EXPECT_FALSE(s.isTraceCutterRawStorageActive());
  EXPECT_STREQ(s.getTraceCutterRawZipPattern(), "R_%T.zip");
  EXPECT_EQ(s.isTraceCutterDateMarkerNames(), 1);
  EXPECT_FALSE(s.isStopDataLoggingDuringDownload());
  EXPECT_EQ(s.isReservedOption(), 1);
  EXPECT_EQ(s.isLss1FilesForGpsActive(), 1) << "2 is on";
  setCommonProperties(p, "Tester", 11, 1, 1, "Alt", 1, 0, 1, 0, 1, 1, 12, 13, 1, "C_%N.zip", 0, "R_%T.zip", 1, 0, 1, 0);
  EXPECT_EQ(s.isLss1FilesForGpsActive(), 0);
  freeClientPropertiesMemory(p);
}

// The port lists: the CAN channel kept as 8 bits, a port's first entry kept, a DBC path the
// settings file could not give back refused, the on/off flags left by clearing.
TEST_F(AccessorExports, PortSettingsAndLinkSpeed) {
  IClientProperties* p = createNewClientProperties();
  setAnalogToCANPseudoActive(p, 2);
  addAnalogPortSettings(p, 3, 1, 300, 0x100, "a.dbc");
  addAnalogPortSettings(p, 3, 0, 1, 0x200, "b.dbc");
  addAnalogPortSettings(p, 4, 1, 0, 0x300, "c\n.dbc");
  setDigitalToCANPseudoActive(p, -1);
  addDigitalPortSettings(p, 7, 1, 257, 0x18FEF100, 5);
  setUse10GLinkSpeed(p, 3);
  const ClientPropertiesWrapper& s = settingsOf(p);
  const AnalogToCANPseudoSettings analog = s.getAnalogToCANPseudoSettings();
  EXPECT_TRUE(analog.isAnalogToCANPseudoActive());
  EXPECT_EQ(analog.getAllPortSettings(),
            (std::map<uint16_t, AnalogPortSettings>{{3, AnalogPortSettings(true, 44, 0x100, 3, "a.dbc")}}));
  const DigitalToCANPseudoSettings digital = s.getDigitalToCANPseudoSettings();
  EXPECT_TRUE(digital.isDigitalToCANPseudoActive());
  EXPECT_EQ(digital.getAllPortSettings(),
            (std::map<uint16_t, DigitalPortSettings>{{7, DigitalPortSettings(true, 1, 0x18FEF100, 7, true)}}));
  EXPECT_EQ(s.isUse10GLinkSpeed(), 1);

  clearAnalogPortSettings(p);
  clearDigitalPortSettings(p);
  EXPECT_TRUE(s.getAnalogToCANPseudoSettings().getAllPortSettings().empty());
  EXPECT_TRUE(s.getAnalogToCANPseudoSettings().isAnalogToCANPseudoActive());
  EXPECT_TRUE(s.getDigitalToCANPseudoSettings().getAllPortSettings().empty());
  EXPECT_TRUE(s.getDigitalToCANPseudoSettings().isDigitalToCANPseudoActive());
  freeClientPropertiesMemory(p);
}

// Channels by their channel-type code, with the set's bus type and sub-kind, camera channels in
// their own list; spans in the order added, an id range with 0 as its third value.
TEST_F(AccessorExports, ConversionSetBuildersFillTheSet) {
  IConversionSet* handle = createNewConversionSet();
  const ConversionSet& set = *ConversionSetRegistry::find(handle);
  addChannelByType(handle, 2, 1, "BLF", 3, 1, 5, 1, 300);
  addChannelByType(handle, 8, 0, "ASC", -1, 0, 0, 0, 0);
  addChannelByType(handle, 12, 2, "QDASCII", 0, 0, 0, 0, 0);
  addChannelByType(handle, 14, 4, "MDF", 0, 0, 0, 0, 0);
  addChannelByType(handle, 99, 0, "BLF", 0, 0, 0, 0, 0);
  addChannelByType(handle, 16, 1, "MPEG4_JOINED", 2, 0, 0, 0, 0);
  addTimeSpan(handle, 100, 200, 7);
  addRdbIdRange(handle, 10, 20);
  addTimeSpan(handle, 300, 400, 0);

  struct Expected {
    int32_t busType;
    int32_t subKind;
    uint8_t index;
    std::string format;
    int32_t fileId;
  };
  const std::vector<Expected> expected = {{BUSID_CAN, MOSTKIND_UNDEF, 1, "BLF", 3},
                                          {BUSID_MOST25, MOSTKIND_MDP, 0, "ASC", -1},
                                          {BUSID_MOST150, MOSTKIND_MEP, 2, "QDASCII", 0},
                                          {BUSID_ANALOG, MOSTKIND_IN, 4, "MDF", 0},
                                          {BUSID_UNKNOWN, MOSTKIND_UNDEF, 0, "BLF", 0}};
  ASSERT_EQ(set.getChannels().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const ConversionSet::ChannelConvInfo& info = set.getChannels()[i];
    EXPECT_EQ(info.channel.getChannelType(), expected[i].busType);
    EXPECT_EQ(info.channel.getSubKind(), expected[i].subKind);
    EXPECT_EQ(info.channel.getIndex(), expected[i].index);
    EXPECT_EQ(info.formatId, expected[i].format);
    EXPECT_EQ(info.fileId, expected[i].fileId);
  }
  const Channel& first = set.getChannels()[0].channel;
  EXPECT_EQ(first.getOffset(), 1);
  EXPECT_EQ(first.getMainboardNumber(), 5u);
  EXPECT_TRUE(first.getMappingActive());
  EXPECT_EQ(first.getMappedChannelIndex(), 44) << "the mapped index is an 8-bit number";
  ASSERT_EQ(set.getCameraChannels().size(), 1u);
  EXPECT_EQ(set.getCameraChannels()[0].channel.getChannelType(), BUSID_CAMERA);
  EXPECT_EQ(set.getCameraChannels()[0].formatId, "MPEG4_JOINED");

  const std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
  ASSERT_EQ(spans.size(), 3u);
  const auto fields = [](const ConversionSpan& s) {
    return std::vector<uint64_t>{uint64_t(s.type), s.start, s.end, s.markerNumber};
  };
  EXPECT_EQ(fields(spans[0]), (std::vector<uint64_t>{1, 100, 200, 7}));
  EXPECT_EQ(fields(spans[1]), (std::vector<uint64_t>{0, 10, 20, 0}));
  EXPECT_EQ(fields(spans[2]), (std::vector<uint64_t>{1, 300, 400, 0}));
  freeConversionSetMemory(handle);
}

// The channel and event lists of an initialised client read through the exports; once the
// client's loggers are replaced, or the client is released, their handles are refused.
TEST_F(AccessorExports, ListsOfAClientLiveAsLongAsItsLoggers) {
  const std::string set = offlineSet("set");
  const KRNXClientInterfaces views = initialisedClient(set);
  IChannelList* channels = getLoggerChannels(views.client);
  ASSERT_NE(channels, nullptr);
  EXPECT_EQ(getLoggerChannels(views.client), channels) << "the same list keeps its handle";
  const IChannelList* inside = views.client->getLoggerChannels();
  const size_t channelCount = inside->size();
  ASSERT_GT(channelCount, 0u);
  EXPECT_EQ(channelListGetSize(channels), inside->size());
  for (int i = 0; i < static_cast<int>(inside->size()); ++i) {
    SCOPED_TRACE(i);
    const IChannel* c = channelListGetChannel(channels, i);
    const IChannel* expected = inside->getChannel(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(channelListGetChannel(channels, i), c);
    EXPECT_EQ(channelGetType(c), expected->getChType());
    EXPECT_EQ(channelGetIndex(c), expected->getIndex());
    EXPECT_STREQ(channelGetName(c), expected->getName());
    EXPECT_EQ(channelGetMainboardNumber(c), static_cast<int>(expected->getMainboardNumber()));
    EXPECT_EQ(channelGetOffset(c), expected->getOffset());
    EXPECT_EQ(channelGetMappingActive(c), expected->getMappingActive());
    EXPECT_EQ(channelGetMappedChannelIndex(c), expected->getMappedChannelIndex());
  }
  EXPECT_EQ(channelListGetChannel(channels, -1), nullptr);
  EXPECT_EQ(channelListGetChannel(channels, static_cast<int>(inside->size())), nullptr);

  const IRdbEventList* events = getEventList(views.client);
  ASSERT_NE(events, nullptr);
  const IRdbEventList* insideEvents = views.client->getEventList();
  EXPECT_EQ(getEventList(views.client), events) << "the same list keeps its handle";
  ASSERT_EQ(eventListGetSize(events), 2u);
  const IRdbEvent* startUp = eventListGetEvent(events, 0);
  const IRdbEvent* expected = insideEvents->getEvent(0);
  ASSERT_NE(startUp, nullptr);
  EXPECT_EQ(rdbEventGetType(startUp), EVENT_STARTUP);
  EXPECT_EQ(rdbEventGetUniqueId(startUp), expected->getUniqueId());
  EXPECT_EQ(rdbEventGetTimeStamp(startUp), expected->getTimeStamp());
  EXPECT_STREQ(rdbEventGetTimeZone(startUp), expected->getTimeZone());
  EXPECT_EQ(rdbEventGetIndex(startUp), expected->getIndex());
  EXPECT_STREQ(rdbEventGetComment(startUp), expected->getComment());
  EXPECT_EQ(rdbEventGetType(eventListGetEvent(events, 1)), EVENT_SHUTDOWN);
  EXPECT_EQ(eventListGetEvent(events, 2), nullptr);

  // New loggers: the old channel list and its channels went with the old ones, even where the
  // new list took the old one's memory (as it does in an optimised build).
  const IChannel* first = channelListGetChannel(channels, 0);
  ASSERT_EQ(setOfflineData(views.client, set.c_str()), 1);
  ASSERT_EQ(initialize(views.client), 1);
  IChannelList* now = getLoggerChannels(views.client);
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, channels);
  EXPECT_EQ(channelListGetSize(channels), 0u);
  EXPECT_STREQ(channelGetName(first), "");
  EXPECT_EQ(channelListGetSize(now), channelCount);
  EXPECT_STREQ(channelGetName(channelListGetChannel(now, 0)),
               views.client->getLoggerChannels()->getChannel(0)->getName());

  release(views.client);
  EXPECT_EQ(channelListGetSize(now), 0u);
  EXPECT_EQ(eventListGetSize(events), 0u);
  EXPECT_EQ(rdbEventGetType(startUp), 0);
}

// The library's format list as a client hands it out: in the byte order of the ids, each with
// its descriptions by language; a description the test made itself is no format of the list.
TEST_F(AccessorExports, FormatListOfTheLibrary) {
  FormatInfo bare;
  bare.setId("ZZ_BARE");
  bare.setExtension(".zz");
  registerFormat(bare, nullptr);
  const KRNXClientInterfaces views = getKRNXClient3("formats", "");
  IFormatList* list = views.client->getAvailableFormats();
  ASSERT_NE(list, nullptr);
  const uint64_t size = formatsListGetSize(list);
  ASSERT_EQ(size, list->getSize());
  ASSERT_GT(size, 20u);
  std::map<std::string, const IFormatInfo*> byId;
  std::string previous;
  for (uint64_t i = 0; i < size; ++i) {
    const IFormatInfo* format = formatListGetFormat(list, static_cast<int>(i));
    ASSERT_NE(format, nullptr);
    const std::string id = formatGetId(format);
    EXPECT_LT(previous, id);
    previous = id;
    byId[id] = format;
  }
  EXPECT_EQ(formatListGetFormat(list, -1), nullptr);
  EXPECT_EQ(formatListGetFormat(list, static_cast<int>(size)), nullptr);

  const IFormatInfo* blf = byId.at("BLF");
  EXPECT_STREQ(formatGetExtension(blf), ".blf");
  EXPECT_EQ(formatIsBinary(blf), 1);
  EXPECT_EQ(formatIsMultiChannelSupport(blf), 1);
  const int types = formatGetNumSupportedChannelTypes(blf);
  ASSERT_GT(types, 2);
  EXPECT_EQ(formatGetChannelType(blf, 2), CH_CAN);
  EXPECT_EQ(formatGetChannelType(blf, types), 0);
  EXPECT_EQ(formatGetChannelType(blf, -1), 0);
  const IFormatInfo* video = byId.at("MPEG4_JOINED");
  EXPECT_STREQ(formatGetName(video, "en"), "MPEG4 - Video format, one file");
  EXPECT_STREQ(formatGetName(video, "de"), "MPEG4 - Video Format, eine Datei");
  EXPECT_STREQ(formatGetName(video, "fr"), "MPEG4 - Video Format, eine Datei") << "the first description";
  EXPECT_STREQ(formatGetName(byId.at("ZZ_BARE"), "en"), "ZZ_BARE") << "no descriptions: the id";
  EXPECT_EQ(formatIsMultiChannelSupport(video), 0);

  EXPECT_STREQ(formatGetId(&bare), "") << "a copy of a description is not one of the list";
  FormatHandler other;
  EXPECT_EQ(formatsListGetSize(&other), 0u) << "only the list the library hands out";
  release(views.client);
}

// The converter takes a client's ECU byte orders into its text lines; an ECU it knows keeps its
// order when a second client says otherwise.
TEST_F(AccessorExports, ConverterTakesTheEcuByteOrdersOfAClient) {
  const auto ccp = [](const std::string& order) {
    return std::map<std::string, std::string>{
        {"CCPXCPConfiguration.xml",
         configtest::configDocument("qdng:CCPXCPConfiguration", "<CCPDevice><deviceID>3</deviceID><ecuByteOrder>" +
                                                                    order + "</ecuByteOrder></CCPDevice>")}};
  };
  const KRNXClientInterfaces intel = initialisedClient(offlineSet("intel", ccp("Intel")));
  const KRNXClientInterfaces motorola = initialisedClient(offlineSet("motorola", ccp("Motorola")));

  // A CCP command (record 0x17) of ECU 3 on CAN channel 0, identifier 0x6F0: SET_MTA with the
  // address bytes 00 01 02 03.
  const std::vector<uint8_t> record = {0x00, 0x1D, 0x00, 0x17, 0,    0,    0x00, 0x05, 0xBC, 0xCA, 0x99,
                                       0x8B, 0xC2, 0x17, 0x00, 0x08, 0x03, 0x00, 0x00, 0x06, 0xF0, 0x02,
                                       0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00};
  MessageBase* command = getQDLibMsgBase(record.data(), static_cast<int>(record.size()));
  IMessageConverter* converter = getMessageConverter();
  const auto address = [&] {
    const std::string line = convertMessage(converter, command, "ASCII");
    const size_t at = line.find("Address=");
    return at == std::string::npos ? line : line.substr(at);
  };
  EXPECT_EQ(address(), "Address=0x00010203]");
  gatherConversionInformationFromClient(converter, nullptr);
  EXPECT_EQ(address(), "Address=0x00010203]");
  gatherConversionInformationFromClient(converter, intel.functions);
  EXPECT_EQ(address(), "Address=0x03020100]");
  gatherConversionInformationFromClient(converter, motorola.functions);
  EXPECT_EQ(address(), "Address=0x03020100]");

  releaseMessageConverter(converter);
  releaseQDLibMsgBase(command);
  release(intel.client);
  release(motorola.client);
}

}  // namespace
}  // namespace accessor_exports_test
