/*
 * Fills TraceFileMetaInfo through its setters, through merge() and through
 * initFromConfiguration(), then checks both what the object holds and the TraceFileMetaInfoMessage
 * records that toMessages() makes from it. The record tests follow one path: setters,
 * toMessages(), serialize() into bytes and, in one of them, createMessage() back into a message
 * whose text must match. createMessage() relies on registerAllMessageFactories() having run
 * before. Each test builds its own info objects, so only that registration outlives a test.
 */
#include "tracefiles/TraceFileMetaInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/system/SystemNgEventMessage.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

namespace TraceFileMetaInfoTest {

namespace {

using Meta = TraceFileMetaInfoMessage;

std::vector<int32_t> kindsOf(const std::vector<Meta>& messages) {
  std::vector<int32_t> kinds;
  for (const Meta& m : messages) kinds.push_back(m.getMetaType());
  return kinds;
}

TEST(TraceFileMetaInfo, NewInfoGivesTheTimeSpanAlone) {
  TraceFileMetaInfo info;
  info.setStartTime(5);
  info.setEndTime(9);
  const std::vector<Meta> messages = info.toMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].getMetaType(), Meta::META_TIME_SPAN);
  EXPECT_EQ(messages[0].getStartTime(), 5u);
  EXPECT_EQ(messages[0].getEndTime(), 9u);
  EXPECT_EQ(messages[0].getTimeStamp(), 9u);
}

TEST(TraceFileMetaInfo, EveryItemInOrderStampedWithTheEndTime) {
  TraceFileMetaInfo info;
  info.setStartTime(1'000'000);
  info.setEndTime(2'000'000);
  info.setTimeZone("Europe/Berlin");
  // The mainboard numbers form a set but travel as one 32-bit sum: 4294967295 + 3 = 4294967298,
  // and less 4294967296 that leaves 2. Were the second 3 counted, the sum would be 5.
  info.addMainboard(0xFFFFFFFF);
  info.addMainboard(3);
  info.addMainboard(3);  // held once
  info.addCfgBackup("b.zip");
  info.addCfgBackup("a.zip");
  info.addCfgBackup("b.zip");
  info.setCascadingType(metaCascading_t::MASTER);
  info.setCascadingOffset(77);
  info.setDataMixMode(Meta::FILTERED_DATA);
  // Added as CAN 2 before CAN 1, yet the records come out by channel key, so CAN 1 leads. Likewise
  // b.zip and a.zip come out by name.
  info.setChannel(makeChannelKey(1, 1, 0), metaChannel_t{1, 1, 0, false, "CAN 2"});
  info.setChannel(makeChannelKey(1, 0, 0), metaChannel_t{1, 0, 0, false, "CAN 1"});
  info.markChannelHasData(makeChannelKey(1, 1, 0));
  info.markChannelHasData(makeChannelKey(5, 0, 0));  // no such channel: nothing happens
  // Events keep the order in which they were added, even against time: 1'500'000 goes in first and
  // stays first.
  info.addEvent(SystemNgEventMessage(0, 3, 1'500'000, "CET", "lap", 7, ""));
  info.addEvent(SystemNgEventMessage(0, 1, 1'000'000, "", "", 0, ""));

  const std::vector<Meta> messages = info.toMessages();
  // The order is fixed by toMessages() and is not numeric: 0 time span, 1 time zone, 2 mainboard
  // sum, 3 backup names, 4 cascading, then 7 data mix mode ahead of the 5s for channels and the 6s
  // for events.
  EXPECT_EQ(kindsOf(messages), (std::vector<int32_t>{0, 1, 2, 3, 3, 4, 7, 5, 5, 6, 6}));
  for (const Meta& m : messages) EXPECT_EQ(m.getTimeStamp(), 2'000'000u);
  EXPECT_EQ(messages[1].getTimeZone(), "Europe/Berlin");
  EXPECT_EQ(messages[2].getMainboard(), 2u);  // 0xFFFFFFFF + 3 in 32 bits
  EXPECT_EQ(messages[3].getConfigBackup(), "a.zip");
  EXPECT_EQ(messages[4].getConfigBackup(), "b.zip");
  EXPECT_EQ(messages[5].getCascading().type, metaCascading_t::MASTER);
  EXPECT_EQ(messages[5].getCascading().offset, 77u);
  EXPECT_EQ(messages[6].getDataMixMode(), Meta::FILTERED_DATA);
  EXPECT_EQ(messages[7].getChannel().name, "CAN 1");
  EXPECT_FALSE(messages[7].getChannel().hasData);
  EXPECT_EQ(messages[8].getChannel().name, "CAN 2");
  EXPECT_TRUE(messages[8].getChannel().hasData);
  EXPECT_EQ(messages[9].getEvent().type, 3);
  EXPECT_EQ(messages[9].getEvent().time, 1'500'000u);
  EXPECT_EQ(messages[9].getEvent().index, 7u);
  EXPECT_EQ(messages[9].getEvent().text, "lap");
  EXPECT_EQ(messages[10].getEvent().type, 1);

  // Each record reads back as the item it carries.
  registerAllMessageFactories();
  for (const Meta& m : messages) {
    std::vector<uint8_t> bytes;
    ASSERT_EQ(m.serialize(bytes, false, false), m.getLength());
    const std::unique_ptr<MessageBase> back = createMessage(bytes.data(), bytes.size());
    ASSERT_NE(dynamic_cast<const Meta*>(back.get()), nullptr) << m.toString();
    EXPECT_EQ(back->toString(), m.toString());
  }
}

TEST(TraceFileMetaInfo, OptionalItemsLeftOut) {
  TraceFileMetaInfo info;
  info.setCascadingOffset(5);  // role NONE: no record
  info.setChannel(1, metaChannel_t{});
  info.setDataMixMode(Meta::ALL_DATA);  // set, though 0
  // Three different rules decide here: cascading needs a role, the data mix mode needs only to
  // have been set, and a channel needs only to be in the map, even one with nothing but default
  // values.
  EXPECT_EQ(kindsOf(info.toMessages()), (std::vector<int32_t>{0, 7, 5}));
}

TEST(TraceFileMetaInfo, BackupNamesAsOneText) {
  TraceFileMetaInfo info;
  EXPECT_EQ(info.getCfgBackupsText(), "");
  info.addCfgBackup("b.zip");
  info.addCfgBackup("a.zip");
  info.addCfgBackup("b.zip");
  EXPECT_EQ(info.getCfgBackupsText(), "a.zip;b.zip");
}

// The file carries each text behind a length byte: what it cannot carry whole is refused.
TEST(TraceFileMetaInfo, TextsTooLongForTheFileAreRefused) {
  // 255 is the largest number a length byte holds, so 255 characters are the last that fit and 256
  // the first that do not.
  const std::string longest(255, 'x');
  const std::string tooLong(256, 'y');
  TraceFileMetaInfo info;
  EXPECT_TRUE(info.setTimeZone(longest));
  // A refusal returns false and leaves what was there: the 255-character zone survives. Nothing is
  // shortened to fit.
  EXPECT_FALSE(info.setTimeZone(tooLong));
  EXPECT_EQ(info.getTimeZone(), longest);
  EXPECT_TRUE(info.addCfgBackup(longest));
  EXPECT_FALSE(info.addCfgBackup(tooLong));
  EXPECT_EQ(info.getCfgBackups().size(), 1u);
  EXPECT_TRUE(info.setChannel(1, metaChannel_t{1, 0, 0, false, longest}));
  // Key 2 is new, so a refused name must not leave an entry behind either; the map stays at one.
  EXPECT_FALSE(info.setChannel(2, metaChannel_t{1, 1, 0, false, tooLong}));
  EXPECT_EQ(info.getChannels().size(), 1u);
  EXPECT_TRUE(info.addEvent(SystemNgEventMessage(0, 3, 1, "", longest, 1, "")));
  EXPECT_FALSE(info.addEvent(SystemNgEventMessage(0, 3, 1, "", tooLong, 2, "")));
  EXPECT_EQ(info.getEvents().size(), 1u);
  // Every record of what was kept can be written.
  for (const Meta& m : info.toMessages()) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(m.serialize(bytes, false, false), m.getLength()) << m.getMetaType();
  }
}

// The rules differ by item: mainboards and backup names are united, channels are replaced key by
// key, cascading and time zone are overwritten, the data mix mode is taken only if the receiver
// has none set, and time span and events stay as they were.
TEST(TraceFileMetaInfo, MergeTakesOverAllButTimeSpanAndEvents) {
  TraceFileMetaInfo into;
  into.setStartTime(10);
  into.setEndTime(20);
  into.setTimeZone("CET");
  into.addMainboard(1);
  into.addCfgBackup("mine.zip");
  into.setChannel(makeChannelKey(1, 0, 0), metaChannel_t{1, 0, 0, true, "mine"});
  into.setChannel(makeChannelKey(1, 1, 0), metaChannel_t{1, 1, 0, true, "kept"});
  into.addEvent(SystemNgEventMessage(0, 3, 15, "", "mine", 1, ""));

  TraceFileMetaInfo other;
  other.setStartTime(1);
  other.setEndTime(2);
  other.addMainboard(4);
  other.addCfgBackup("other.zip");
  // Same key as the receiver's "mine": the whole entry is replaced, so hasData falls from true to
  // false along with the name. Key (1, 1, 0) is missing here and the receiver's entry for it
  // stays.
  other.setChannel(makeChannelKey(1, 0, 0), metaChannel_t{1, 0, 0, false, "theirs"});
  other.setCascadingType(metaCascading_t::SLAVE);
  other.setCascadingOffset(99);
  other.setDataMixMode(Meta::FILTERED_DATA);
  other.addEvent(SystemNgEventMessage(0, 3, 1, "", "other", 2, ""));

  into.merge(other);
  EXPECT_EQ(into.getMainboards(), (std::set<uint32_t>{1, 4}));
  EXPECT_EQ(into.getCfgBackupsText(), "mine.zip;other.zip");
  ASSERT_EQ(into.getChannels().size(), 2u);
  EXPECT_EQ(into.getChannels().at(makeChannelKey(1, 0, 0)).name, "theirs");
  EXPECT_FALSE(into.getChannels().at(makeChannelKey(1, 0, 0)).hasData);
  EXPECT_EQ(into.getChannels().at(makeChannelKey(1, 1, 0)).name, "kept");
  EXPECT_EQ(into.getCascading().type, metaCascading_t::SLAVE);
  EXPECT_EQ(into.getCascading().offset, 99u);
  EXPECT_TRUE(into.isDataMixModeSet());
  EXPECT_EQ(into.getDataMixMode(), Meta::FILTERED_DATA);
  EXPECT_EQ(into.getTimeZone(), "");  // taken over, empty as it is
  EXPECT_EQ(into.getStartTime(), 10u);
  EXPECT_EQ(into.getEndTime(), 20u);
  ASSERT_EQ(into.getEvents().size(), 1u);
  EXPECT_EQ(into.getEvents()[0].text, "mine");

  // A mode set on both sides stays the receiver's.
  TraceFileMetaInfo all;
  all.setDataMixMode(Meta::ALL_DATA);
  all.merge(other);
  EXPECT_EQ(all.getDataMixMode(), Meta::ALL_DATA);
}

TEST(TraceFileMetaInfo, FilledFromALoggerConfiguration) {
  testsupport::TempDir dir;
  const auto files = configtest::wholeConfigurationFiles();
  // The same files are laid out twice, directly under the folder and below etc/ in the archive,
  // and both have to give the same number of channels.
  for (const auto& [name, text] : files) testsupport::writeFile(dir.path() / "cfg" / name, text);
  std::map<std::string, std::string> zipped;
  for (const auto& [name, text] : files) zipped["etc/" + name] = text;
  const std::string zip = dir.file("cfg_backup.ZIP");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(zip, "zip", "", zipped));

  TraceFileMetaInfo folder;
  // Leftovers that a successful call has to clear away: the backup name goes, and the old CAN 0
  // entry gives way to HS1, which is why no channel may have hasData set afterwards.
  folder.addCfgBackup("earlier.zip");
  folder.setChannel(makeChannelKey(BUSID_CAN, 0, 0), metaChannel_t{BUSID_CAN, 0, 0, true, "old"});
  ASSERT_TRUE(folder.initFromConfiguration(dir.file("cfg")));
  EXPECT_EQ(folder.getCfgBackupsText(), "");  // a folder adds no backup name
  EXPECT_EQ(folder.getTimeZone(), "XXX-1YYY-2");
  std::map<std::string, std::pair<int, int>> byName;  // name -> bus, number
  for (const auto& [key, channel] : folder.getChannels()) {
    EXPECT_FALSE(channel.hasData) << channel.name;
    byName[channel.name] = {channel.busType, channel.channel};
  }
  EXPECT_EQ(byName["HS1"], std::make_pair(int{BUSID_CAN}, 0));
  EXPECT_EQ(byName["HS2"], std::make_pair(int{BUSID_CAN}, 1));
  EXPECT_EQ(byName["Tool"], std::make_pair(int{BUSID_SERIAL}, 2));

  TraceFileMetaInfo archive;
  ASSERT_TRUE(archive.initFromConfiguration(zip));
  EXPECT_EQ(archive.getCfgBackupsText(), "cfg_backup.ZIP");
  EXPECT_EQ(archive.getChannels().size(), folder.getChannels().size());

  TraceFileMetaInfo missing;
  missing.addCfgBackup("earlier.zip");
  missing.setChannel(5, metaChannel_t{});
  // On failure the earlier backup names are gone while the channels stay.
  EXPECT_FALSE(missing.initFromConfiguration(dir.file("nothing.zip")));
  EXPECT_EQ(missing.getCfgBackupsText(), "");
  EXPECT_EQ(missing.getChannels().size(), 1u);
}

}  // namespace

}  // namespace TraceFileMetaInfoTest
