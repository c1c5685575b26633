// Variable-length channels: value layout in the signal data, offsets, and the links of the
// channel placed first, last, with its data in memory or written out in blocks.

#include "MDF41GroupBaseFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace mdf41test {

std::unique_ptr<mdf41::MDFStreamVLSDChannel> vlsdChannel(std::ostream* sink, std::size_t limit) {
  auto channel = std::make_unique<mdf41::MDFStreamVLSDChannel>(sink, limit);
  channel->setCNBlock(std::make_unique<mdf_v4_10::CNBLOCK>(1, 0, 10, 0, 0, 0));
  channel->setNameBlock(std::make_unique<mdf_v4_10::TXBLOCK>("P", 1));
  channel->setCommentBlock(std::make_unique<mdf_v4_10::MDBLOCK>("<CNcomment><TX>p</TX></CNcomment>", 33));
  return channel;
}

TEST(MDFVLSDChannelStream, ValuesAreLengthPrefixedAndOffsetsGrowByLengthPlusFour) {
  auto channel = vlsdChannel(nullptr, 1);
  const std::vector<std::pair<std::vector<uint8_t>, uint64_t>> steps = {
      {{}, 0}, {{0xAB, 0xCD}, 4}, {{}, 10}, {{0x01}, 14}};
  for (const auto& [value, offset] : steps) {
    EXPECT_EQ(channel->getSignalDataSize(), offset);
    channel->appendSignalData(value.data(), static_cast<uint32_t>(value.size()));
  }
  EXPECT_EQ(channel->getSignalDataSize(), 19u);
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xCD, 0, 0, 0, 0, 1, 0, 0, 0, 0x01};
  EXPECT_EQ(channel->getSignalData().buffered(), expected);
}

// Values taken by one copy of 64 bytes: only their own bytes reach the data, in memory and in
// the blocks written out, whatever the source holds behind them.
TEST(MDFVLSDChannelStream, FixedSizeCopiesStoreOnlyTheValuesBytes) {
  std::vector<uint8_t> source(64);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(0xA0 + i);
  const uint32_t lengths[] = {0, 1, 8, 12, 63, 64, 3, 0, 64, 48};
  for (const std::size_t limit : {std::size_t{1}, std::size_t{50}, std::size_t{1} << 20}) {
    SCOPED_TRACE(limit);
    std::ostringstream fixedSink;
    std::ostringstream plainSink;
    auto fixed = vlsdChannel(&fixedSink, limit);
    auto plain = vlsdChannel(&plainSink, limit);
    for (const uint32_t length : lengths) {
      ASSERT_EQ(fixed->getSignalDataSize(), plain->getSignalDataSize());
      fixed->appendSignalDataFrom64(source.data(), length);
      plain->appendSignalData(source.data(), length);
    }
    EXPECT_EQ(fixed->getSignalDataSize(), plain->getSignalDataSize());
    EXPECT_EQ(fixed->getSignalData().buffered(), plain->getSignalData().buffered());
    EXPECT_EQ(fixedSink.str(), plainSink.str());
  }
}

// CN (160) at 0, name 160 (26 -> 32), comment 192 (58 -> 64), then the signal data at 256.
TEST(MDFVLSDChannelStream, DataLinkNamesTheSignalDataAndTheNextLinkFollowsIt) {
  struct Case {
    const char* name;
    bool last;
    bool streamed;
    const char* dataId;
    uint64_t end;
  };
  // In memory: SD of 24 + 9 bytes (33 -> 40). Streamed with limit 1: the first value went out,
  // the list (40 + 16 * 2) and the tail SD (24 + 1 -> 32) lie behind the comment.
  const Case cases[] = {
      {"in memory, not last", false, false, "##SD", 296},
      {"in memory, last", true, false, "##SD", 296},
      {"written out, not last", false, true, "##DL", 256 + 72 + 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file's identification block lies before any data block.
    std::ostringstream sink;
    sink << std::string(64, '\0');
    auto channel = vlsdChannel(c.streamed ? &sink : nullptr, 1);
    const uint8_t a = 0x11;
    channel->appendSignalData(nullptr, 0);
    channel->appendSignalData(&a, 1);
    channel->setLastChannel(c.last);
    int64_t position = 0;
    channel->calcFilePositionsVLSD(position);
    EXPECT_EQ(position, static_cast<int64_t>(c.end));
    std::ostringstream out;
    out << *channel;
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), c.end);
    EXPECT_EQ(linkAt(bytes, 0, 5), 256u);
    EXPECT_EQ(blockId(bytes, 256), c.dataId);
    EXPECT_EQ(linkAt(bytes, 0, 0), c.last ? 0u : c.end);
    if (c.streamed) {
      EXPECT_EQ(blockId(sink.str(), 64), "##SD");
      EXPECT_EQ(readU64(sink.str(), 64 + 8), 28u) << "the first value alone";
      EXPECT_EQ(linkAt(bytes, 256, 1), 64u) << "written at the sink's end";
      EXPECT_EQ(linkAt(bytes, 256, 2), 328u) << "tail behind the list";
    }
  }
}

} // namespace mdf41test
