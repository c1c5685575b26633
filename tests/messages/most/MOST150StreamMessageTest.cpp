#include <gtest/gtest.h>

#include "MOST150TestSupport.h"
#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"

namespace MOST150StreamMessageTest {

using namespace msgtest;

namespace {

// Stream data body: first word, d, table size, channel words, padding, data.
Bytes syncBody(uint16_t first, uint16_t dataCount, uint16_t tableSize, const std::vector<uint16_t>& words,
               size_t padding, const Bytes& data) {
  Bytes body;
  append16(body, first);
  append16(body, dataCount);
  append16(body, tableSize);
  for (uint16_t w : words) append16(body, w);
  body.insert(body.end(), padding, 0);
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

struct SyncCase {
  const char* name;
  Bytes body;
  std::vector<MostStreamChannel> channels;
  Bytes data;
  const char* line;   // behind date and time
};

class Most150Sync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(Most150Sync, ChannelsDataTextAndBytesBack) {
  const SyncCase& c = GetParam();
  const Bytes record = most150Record(3, 0, c.body);
  const auto message = decode(&MOST150TraceMessageBase::create, record);
  const auto& sync = dynamic_cast<const MOST150TraceSyncMessage&>(*message);
  EXPECT_EQ(sync.getChannels(), c.channels);
  EXPECT_EQ(Bytes(sync.getData(), sync.getData() + sync.getDataLength()), c.data);
  EXPECT_EQ(sync.getData() == nullptr, c.data.empty());
  EXPECT_EQ(lineBody(sync), c.line);
  EXPECT_EQ(written(sync), record);  // as it came
}

INSTANTIATE_TEST_SUITE_P(
    Records, Most150Sync,
    ::testing::Values(
        SyncCase{"OneChannelNoPadding", syncBody(0, 4, 2, {0x0A05}, 0, {1, 2, 3, 4}), {{5, 5}}, {1, 2, 3, 4},
                 "  M150 STREAM | channels(05[5]), data(01.02.03.04)"},
        SyncCase{"TwoChannelsPadded", syncBody(0, 2, 4, {0x0A05, 0xFFFF}, 2, {0xAB, 0xCD}), {{5, 5}, {511, 127}},
                 {0xAB, 0xCD}, "  M150 STREAM | channels(05[5],1ff[127]), data(ab.cd)"},
        SyncCase{"NoChannels", syncBody(0, 1, 0, {}, 2, {0x0F}), {}, {0x0F}, "  M150 STREAM | channels(-), data(0f)"},
        SyncCase{"NothingAtAll", syncBody(0, 0, 0, {}, 2, {}), {}, {}, "  M150 STREAM | channels(-), data(-)"},
        // the first word is not read, but written back as it came
        SyncCase{"FirstWordWrittenAsZero", syncBody(0xBEEF, 1, 2, {0x0201}, 0, {9}), {{0x1, 1}}, {9},
                 "  M150 STREAM | channels(01[1]), data(09)"},
        // an odd table size counts whole words only
        SyncCase{"OddTableSize", syncBody(0, 1, 3, {0x0201}, 0, {9}), {{0x1, 1}}, {9},
                 "  M150 STREAM | channels(01[1]), data(09)"},
        // four bytes behind the data are trailer words: not shown, written back
        SyncCase{"TrailerWords", syncBody(0, 1, 2, {0x0201}, 0, {9, 0xA1, 0xA2, 0xB1, 0xB2}), {{0x1, 1}}, {9},
                 "  M150 STREAM | channels(01[1]), data(09)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MOST150TraceSyncMessage, TableOrDataBeyondTheRecordIsRefused) {
  const char* text = "MOST150TraceSyncMessage:ctor message too short";
  const Bytes bodies[] = {
      Bytes{0, 0, 0, 0, 0},                                  // no room for the three words
      syncBody(0, 5, 2, {0x0A05}, 0, {1, 2, 3, 4}),          // one data byte missing
      syncBody(0, 0, 8, {0x0A05, 0x0A06}, 2, {}),            // table of four words, two present
      syncBody(0, 0, 0, {}, 1, {}),                          // padding missing
      syncBody(0, 0xFFFF, 0xFFFE, {}, 0, Bytes(100, 0xFD)),  // hostile counts
  };
  for (const Bytes& body : bodies) {
    const Failure f = failure(&MOST150TraceMessageBase::create, most150Record(3, 0, body));
    EXPECT_EQ(f.code, 3);
    EXPECT_EQ(f.text, text);
  }
}

TEST(MOST150TraceSyncAllocMessage, FieldsTextAndTrailer) {
  const Bytes body{0x0C, 0x01, 0x02, 0x00, 0x04, 0x01, 0x23, 0, 0, 0, 0, 0};
  const auto message = decode(&MOST150TraceMessageBase::create, most150Record(32, 0, body));
  const auto& alloc = dynamic_cast<const MOST150TraceSyncAllocMessage&>(*message);
  EXPECT_EQ(alloc.getAllocState(), 12);
  EXPECT_EQ(alloc.getFreeBytes(), 0x0102);
  EXPECT_EQ(alloc.getChannelWidth(), 4);
  EXPECT_EQ(alloc.getChannelLabel(), 0x123);
  EXPECT_EQ(lineBody(alloc),
            "  M150 ALLOC  | AllocState(0c), freeBytes(102), channelWidth(04), channelLabel(123)");
  EXPECT_EQ(alloc.getChannelName(), "MOST150 STREAM");
  EXPECT_EQ(alloc.getChannelKey(), makeChannelKey(8, 2, 0));

  // Sixteen bytes: trailer words, not shown; they and the reserved bytes are written back as read.
  Bytes longer = body;
  longer[8] = 0x55;
  longer.insert(longer.end(), {0xA1, 0xA2, 0xB1, 0xB2});
  const auto withTrailer = decode(&MOST150TraceMessageBase::create, most150Record(32, 0, longer));
  EXPECT_EQ(dynamic_cast<const MOST150TraceMessageBase&>(*withTrailer).getTrailerWord1(), 0xA1A2);
  EXPECT_EQ(lineBody(*withTrailer), lineBody(alloc));
  EXPECT_EQ(written(*withTrailer), most150Record(32, 0, longer));
  EXPECT_TRUE(withTrailer->equals(alloc));

  const Failure f = failure(&MOST150TraceMessageBase::create, most150Record(32, 0, Bytes(11, 0)));
  EXPECT_EQ(f.code, 3);
  EXPECT_EQ(f.text, "MOST150TraceSyncAllocMessage:ctor message too short");
}

TEST(MOST150TraceSyncMessage, EqualityAndChannel) {
  const auto a = decode(&MOST150TraceMessageBase::create, most150Record(3, 0, syncBody(0, 1, 2, {0x0201}, 0, {9})));
  const auto sameData = decode(&MOST150TraceMessageBase::create, most150Record(3, 3, syncBody(7, 1, 2, {0x0201}, 0, {9})));
  const auto otherWidth = decode(&MOST150TraceMessageBase::create, most150Record(3, 0, syncBody(0, 1, 2, {0x0401}, 0, {9})));
  const auto otherData = decode(&MOST150TraceMessageBase::create, most150Record(3, 0, syncBody(0, 1, 2, {0x0201}, 0, {8})));
  EXPECT_TRUE(a->equals(*sameData));
  EXPECT_FALSE(a->equals(*otherWidth));
  EXPECT_FALSE(a->equals(*otherData));
  EXPECT_EQ(a->getChannelName(), "MOST150 STREAM");
  EXPECT_EQ(a->getChannelKey(), makeChannelKey(8, 2, 0));
}

}  // namespace

}  // namespace MOST150StreamMessageTest
