#include "tracefiles/TraceFileMetaInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "messages/ChannelKey.h"
#include "messages/MessageFactory.h"
#include "messages/MessageFactoryRegistration.h"
#include "messages/SystemNgEventMessage.h"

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
  info.addMainboard(0xFFFFFFFF);
  info.addMainboard(3);
  info.addMainboard(3);  // held once
  info.addCfgBackup("b.zip");
  info.addCfgBackup("a.zip");
  info.addCfgBackup("b.zip");
  info.setCascadingType(metaCascading_t::MASTER);
  info.setCascadingOffset(77);
  info.setDataMixMode(Meta::FILTERED_DATA);
  info.setChannel(makeChannelKey(1, 1, 0), metaChannel_t{1, 1, 0, false, "CAN 2"});
  info.setChannel(makeChannelKey(1, 0, 0), metaChannel_t{1, 0, 0, false, "CAN 1"});
  info.markChannelHasData(makeChannelKey(1, 1, 0));
  info.markChannelHasData(makeChannelKey(5, 0, 0));  // no such channel: nothing happens
  info.addEvent(SystemNgEventMessage(0, 3, 1'500'000, "CET", "lap", 7, ""));
  info.addEvent(SystemNgEventMessage(0, 1, 1'000'000, "", "", 0, ""));

  const std::vector<Meta> messages = info.toMessages();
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
  EXPECT_EQ(kindsOf(info.toMessages()), (std::vector<int32_t>{0, 7, 5}));
}

}  // namespace
