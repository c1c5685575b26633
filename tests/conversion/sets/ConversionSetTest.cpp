/*
 * Exercises ConversionSet in memory: how channel codes turn into channels, how lookups and spans
 * behave, how far copies are independent, and how validate compares a set with the channels of a
 * device image. The image tests put channels into the image's list by hand, add requests to a set
 * and then call validate, which drops the requests the image lacks and fills the others from the
 * image. Entries are read by their position, with cameras in a list of their own, so positions
 * move up once validate has dropped something.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/sets/ConversionSet.h"
#include "device/KRNXDeviceImage.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/BusTypeNames.h"
#include "support/LogCapture.h"

// A named namespace: the test programs build in unity mode.
namespace conversionset_test {
namespace {

struct AddCase {
  const char* label;
  int32_t code;
  uint8_t index;
  // Added to the index to give the number shown: index 1 with offset 3 is CAN #4.
  int32_t offset;
  bool camera;
  int32_t busType;
  int32_t subKind;
  // Null skips the checks of the display name and of the log line, as for the unknown code.
  const char* displayName;
};

// Each code gives its bus type and sub-kind; camera channels go to their own list.
TEST(ConversionSetTest, AddChannelBuildsTheChannelFromItsCode) {
  const AddCase cases[] = {
      {"CAN", CH_CAN, 0, 1, false, BUSID_CAN, MOSTKIND_UNDEF, "CAN #1"},
      {"CAN numbered by its offset", CH_CAN, 1, 3, false, BUSID_CAN, MOSTKIND_UNDEF, "CAN #4"},
      {"MOST25 control", CH_MOST25_CTRL, 0, 1, false, BUSID_MOST25, MOSTKIND_CTRL, "MOST25 CTRL"},
      {"MOST150 MDP", CH_MOST150_MDP, 0, 1, false, BUSID_MOST150, MOSTKIND_MDP, "MOST150 MDP"},
      {"MOST150 MEP", CH_MOST150_MEP, 0, 1, false, BUSID_MOST150, MOSTKIND_MEP, "MOST150 MEP"},
      {"MOST150 stream is a sync channel", CH_MOST150_STREAM, 0, 1, false, BUSID_MOST150, MOSTKIND_SYNC,
       "MOST150 SYNC"},
      {"analog input", CH_ANALOG_IN, 2, 1, false, BUSID_ANALOG, MOSTKIND_IN, "Analog #3"},
      {"digital input", CH_DIGITAL_IN, 0, 1, false, BUSID_GPIO, MOSTKIND_IN, "GPIO #1"},
      {"camera", CH_CAMERA, 1, 1, true, BUSID_CAMERA, MOSTKIND_UNDEF, "Camera #2"},
      {"an unknown code gives bus type 0", 99, 0, 1, false, BUSID_UNKNOWN, MOSTKIND_UNDEF, nullptr},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::LogCapture log;
    ConversionSet set;
    // The values 7, 42 and 9 differ from each other and from the indices and offsets in the table,
    // so an argument that lands in the wrong field fails a check below.
    set.addChannel(c.code, c.index, "BLF", 7, c.offset, 42, true, 9);
    ASSERT_EQ(set.getNumChannels(), c.camera ? 0u : 1u);
    ASSERT_EQ(set.getNumCameraChannels(), c.camera ? 1u : 0u);
    std::string format;
    int32_t fileId = 0;
    const Channel* channel = c.camera ? set.getCameraChannel(0, &format, &fileId) : set.getChannel(0, &format, &fileId);
    // Asserted rather than expected, because the lines below dereference the pointer.
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->getChannelType(), c.busType);
    EXPECT_EQ(channel->getSubKind(), c.subKind);
    EXPECT_EQ(channel->getIndex(), c.index);
    EXPECT_EQ(channel->getOffset(), c.offset);
    EXPECT_EQ(channel->getMainboardNumber(), 42u);
    EXPECT_TRUE(channel->getMappingActive());
    EXPECT_EQ(channel->getMappedChannelIndex(), 9);
    // Adding a channel gives it no name text; validate fills that in from the image.
    EXPECT_EQ(channel->getNameText(), "");
    EXPECT_EQ(format, "BLF");
    EXPECT_EQ(fileId, 7);
    if (c.displayName != nullptr) {
      EXPECT_EQ(channel->getDisplayName(), c.displayName);
      EXPECT_TRUE(log.contains(std::string("Add channel: ") + c.displayName + ", formatID: BLF, fileID: 7"));
    }
  }
}

TEST(ConversionSetTest, SameChannelTwiceGivesTwoEntriesAndBothFormats) {
  ConversionSet set;
  set.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
  set.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
  set.addChannel(CH_CAN, 0, "QDASC", -1, 1, 5, false, 0);  // another logger of a cluster
  set.addChannel(CH_CAN, 1, "ASC", -1, 1, 0, false, 0);
  set.addChannel(CH_LIN, 0, "TXT", -1, 1, 0, false, 0);
  set.addChannel(CH_CAMERA, 0, "MPEG4_JOINED", -1, 1, 0, false, 0);
  set.addChannel(CH_CAMERA, 1, "MPEG4_BLOCKS", -1, 1, 0, false, 0);
  // Seven calls, two of them for cameras: equal entries are not merged, so five remain in this
  // list.
  EXPECT_EQ(set.getNumChannels(), 5u);

  struct Case {
    const char* label;
    Channel channel;
    std::vector<std::string> formats;
  };
  // The first case matches three entries and returns their formats in the order they were added,
  // with BLF twice for the identical pair and QDASC from the entry with mainboard number 5.
  const Case cases[] = {
      {"CAN 0, mainboard number not compared", Channel(BUSID_CAN, 0, MOSTKIND_UNDEF, ""), {"BLF", "BLF", "QDASC"}},
      {"CAN 1", Channel(BUSID_CAN, 1, MOSTKIND_UNDEF, ""), {"ASC"}},
      {"same index, other bus", Channel(BUSID_LIN, 0, MOSTKIND_UNDEF, ""), {"TXT"}},
      {"not in the set", Channel(BUSID_FLEXRAY, 0, MOSTKIND_UNDEF, ""), {}},
      {"camera by its index among the cameras", Channel(BUSID_CAMERA, 1, MOSTKIND_UNDEF, ""), {"MPEG4_BLOCKS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(set.getFormatsOfChannel(c.channel), c.formats);
  }
}

TEST(ConversionSetTest, LookupPastTheEndLeavesOutputsUntouched) {
  ConversionSet set;
  set.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
  set.addChannel(CH_CAMERA, 0, "MPEG4_JOINED", 3, 1, 0, false, 0);
  std::string format = "kept";
  int32_t fileId = 77;
  // Each list holds one entry, so position 1 is the first one past the end in both.
  EXPECT_EQ(set.getChannel(1, &format, &fileId), nullptr);
  EXPECT_EQ(set.getCameraChannel(1, &format, &fileId), nullptr);
  EXPECT_EQ(format, "kept");
  EXPECT_EQ(fileId, 77);
  // Outputs are optional.
  EXPECT_NE(set.getChannel(0), nullptr);
  EXPECT_NE(set.getCameraChannel(0, nullptr, &fileId), nullptr);
  EXPECT_EQ(fileId, 3);
}

TEST(ConversionSetTest, SpansKeepOrderAndValues) {
  ConversionSet set;
  set.addTimeSpan(2000, 1000, 4);  // the order of start and end is the caller's
  set.addRdbIdRange(10, 20);
  set.addTimeSpan(0, UINT64_MAX, 0);
  const std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].type, ConversionSpan::TIME);
  EXPECT_EQ(spans[0].start, 2000u);
  EXPECT_EQ(spans[0].end, 1000u);
  EXPECT_EQ(spans[0].markerNumber, 4u);
  EXPECT_EQ(spans[1].type, ConversionSpan::ID);
  EXPECT_STREQ(spans[1].typeName(), "ID");
  EXPECT_EQ(spans[1].start, 10u);
  EXPECT_EQ(spans[1].end, 20u);
  // An id range is added without a marker number and reports 0.
  EXPECT_EQ(spans[1].markerNumber, 0u);
  EXPECT_STREQ(spans[2].typeName(), "TIME");
  EXPECT_EQ(spans[2].end, UINT64_MAX);
  // The selection writes adjusted bounds into the set's own list.
  set.getDataSelectionSpans()[1].start = 11;
  // With a returned copy of the list the write would be lost and this would still read 10.
  EXPECT_EQ(set.getDataSelectionSpans()[1].start, 11u);
}

// An image with channels of its own, without reading any data set.
class ImageFixture : public ::testing::Test {
 protected:
  void addImageChannel(int32_t busType, uint8_t index, int32_t subKind, const char* name, uint32_t mainboard) {
    // The mainboard number has to be set before push_back, which stores a copy: a later change to
    // the local channel would not reach the image.
    Channel channel(busType, index, subKind, name);
    channel.setMainboardNumber(mainboard, false);
    image_.getChannelList().push_back(channel);
  }
  // GoogleTest builds a new fixture for each test, so channels added in one test are not seen by
  // the next.
  KRNXDeviceImage image_{nullptr};
};

TEST_F(ImageFixture, ValidateDropsWhatTheImageLacksAndNamesTheRest) {
  addImageChannel(BUSID_CAN, 0, MOSTKIND_UNDEF, "Powertrain", 7);
  addImageChannel(BUSID_CAN, 3, MOSTKIND_UNDEF, "", 7);
  addImageChannel(BUSID_MOST150, 0, MOSTKIND_CTRL, "Infotainment", 7);

  ConversionSet set;
  set.addChannel(CH_CAN, 0, "BLF", 0, 1, 7, false, 0);
  set.addChannel(CH_CAN, 1, "BLF", 0, 1, 7, false, 0);          // no CAN 2 in the image
  set.addChannel(CH_CAN, 0, "ASC", -1, 1, 8, false, 0);         // another mainboard number
  set.addChannel(CH_CAN, 3, "ASC", -1, 1, 7, false, 0);         // found, without a name
  set.addChannel(CH_MOST150_CTRL, 0, "BLF", 0, 1, 7, false, 0);
  set.addChannel(CH_MOST150_MDP, 0, "BLF", 0, 1, 7, false, 0);  // other sub-kind
  set.addChannel(CH_CAMERA, 5, "MPEG4_JOINED", -1, 1, 7, false, 0);

  testsupport::LogCapture log;
  // False means that at least one entry was dropped, not that the set has become unusable: the
  // matching entries stay.
  EXPECT_FALSE(set.validate(image_));
  // Of the six entries the first, fourth and fifth remain. They keep their order and move up to
  // the positions 0, 1 and 2.
  ASSERT_EQ(set.getNumChannels(), 3u);
  std::string format;
  EXPECT_EQ(set.getChannel(0, &format)->getNameText(), "Powertrain");
  EXPECT_EQ(format, "BLF");
  EXPECT_EQ(set.getChannel(1, &format)->getIndex(), 3);
  // The image's channel has an empty name here, so the display name takes its place: index 3 with
  // offset 1 gives CAN #4.
  EXPECT_EQ(set.getChannel(1)->getNameText(), "CAN #4");
  EXPECT_EQ(format, "ASC");
  EXPECT_EQ(set.getChannel(2)->getNameText(), "Infotainment");
  // One line for each dropped entry: CAN with index 1, CAN with index 0 on mainboard 8, and
  // MOST150 MDP, whose bus and index exist in the image only as the control channel.
  EXPECT_EQ(log.count("Channel was removed."), 3u);
  EXPECT_TRUE(log.contains("Invalid conversion channel: CAN #2 - Channel was removed."));
  EXPECT_TRUE(log.contains("Invalid conversion channel: MOST150 MDP - Channel was removed."));
  // Camera channels are not checked.
  EXPECT_EQ(set.getNumCameraChannels(), 1u);

  // Nothing left to drop.
  EXPECT_TRUE(set.validate(image_));
  // A second run drops nothing more, so entries already filled from the image still match it.
  EXPECT_EQ(set.getNumChannels(), 3u);
}

TEST_F(ImageFixture, ValidateRemovesNeighbouringMissingChannels) {
  addImageChannel(BUSID_CAN, 0, MOSTKIND_UNDEF, "first", 0);
  addImageChannel(BUSID_CAN, 3, MOSTKIND_UNDEF, "fourth", 0);
  ConversionSet set;
  // Indices 1 and 2 are missing and lie side by side. A loop that steps on after erasing an entry
  // would pass over the second of them.
  for (uint8_t index = 0; index < 4; ++index) set.addChannel(CH_CAN, index, "BLF", 0, 1, 0, false, 0);
  EXPECT_FALSE(set.validate(image_));
  ASSERT_EQ(set.getNumChannels(), 2u);
  EXPECT_EQ(set.getChannel(0)->getNameText(), "first");
  EXPECT_EQ(set.getChannel(1)->getNameText(), "fourth");
}

// A channel is the one of its number in the client's numbering: index + offset - 1. The set's
// entry becomes the image's own channel, so the writers and the file name speak of the channel
// whose data the routing picks.
TEST_F(ImageFixture, ValidateFindsTheChannelOfTheNumberTheOffsetGives) {
  addImageChannel(BUSID_CAN, 0, MOSTKIND_UNDEF, "Powertrain", 26);
  addImageChannel(BUSID_CAN, 1, MOSTKIND_UNDEF, "Chassis", 26);
  const struct {
    const char* what;
    uint8_t index;
    int32_t offset;
    int32_t mainboard;
    const char* name;  // null: dropped
  } cases[] = {
      {"index 0, offset 1: CAN #1", 0, 1, 26, "Powertrain"},
      {"index 0, offset 2: CAN #2", 0, 2, 26, "Chassis"},
      {"offset 0 counts as 1", 0, 0, 26, "Powertrain"},
      {"index 1, offset 2: CAN #3, which the logger lacks", 1, 2, 26, nullptr},
      {"mainboard 0: the one logger of the image", 1, 1, 0, "Chassis"},
      {"another logger's number", 0, 1, 27, nullptr},
  };
  // The offset takes part in the search: index 0 with offset 2 gives 0 + 2 - 1 = 1, which is
  // Chassis, while index 1 with offset 2 gives 2, and the image has just 0 and 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConversionSet set;
    set.addChannel(CH_CAN, c.index, "BLF", 1, c.offset, c.mainboard, false, 0);
    // Copied before validate runs, since validate changes or drops the entry and the checks at the
    // end compare with the channel as it was requested.
    const Channel requested = *set.getChannel(0);
    // Has to be asked before validate, which removes the missing entries. The query itself leaves
    // the set as it is, so validate still finds the same entry to drop.
    EXPECT_EQ(set.missingChannels(image_).size(), c.name == nullptr ? 1u : 0u);
    EXPECT_EQ(set.validate(image_), c.name != nullptr);
    // A dropped entry leaves the set empty, so there is no channel 0 for the checks below to
    // dereference.
    if (c.name == nullptr) {
      EXPECT_EQ(set.getNumChannels(), 0u);
      continue;
    }
    ASSERT_EQ(set.getNumChannels(), 1u);
    const Channel& kept = *set.getChannel(0);
    EXPECT_EQ(kept.getNameText(), c.name);
    // Holds for the request with mainboard 0 too: the kept entry carries the image's number, not
    // the requested one.
    EXPECT_EQ(kept.getMainboardNumber(), 26u);
    // The display name and the number the selection uses are those of the channel whose key
    // the routing takes.
    EXPECT_EQ(kept.getDisplayName(), requested.getDisplayName());
    // Index and offset may differ from the request as long as they lead to the same number: index
    // 0 with offset 2 and the image's index 1 are both CAN #2.
    EXPECT_EQ(kept.getLogicalIndex(true), requested.getLogicalIndex(true));
  }
}

// Mainboard number 0 stands for the logger only where the image has one.
TEST_F(ImageFixture, MainboardZeroNamesNoMemberOfACluster) {
  // The two channels differ in mainboard number and name but share bus and index, so a request
  // with mainboard 0 could mean either. It is reported as missing instead of being given the first
  // match.
  addImageChannel(BUSID_CAN, 0, MOSTKIND_UNDEF, "first", 26);
  addImageChannel(BUSID_CAN, 0, MOSTKIND_UNDEF, "second", 27);
  ConversionSet set;
  set.addChannel(CH_CAN, 0, "BLF", 1, 1, 0, false, 0);
  ASSERT_EQ(set.missingChannels(image_), std::vector<std::string>{"CAN #1 of mainboard 0"});
  EXPECT_FALSE(set.validate(image_));
}

TEST(ConversionSetTest, CopiesAndCopiedChannelsAreIndependent) {
  ConversionSet source;
  source.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
  source.addChannel(CH_CAMERA, 0, "MPEG4_JOINED", -1, 1, 0, false, 0);
  source.addTimeSpan(1, 2, 0);
  source.getEthernetFilters().addSourceIp("10.0.0.1");

  ConversionSet copy = source;
  copy.addChannel(CH_LIN, 0, "TXT", -1, 1, 0, false, 0);
  copy.getDataSelectionSpans().clear();
  copy.getEthernetFilters().clear();
  // Each check fails if the copy shares that part with its source: there would be two channels, no
  // span or an inactive filter.
  EXPECT_EQ(source.getNumChannels(), 1u);
  EXPECT_EQ(source.getDataSelectionSpans().size(), 1u);
  EXPECT_TRUE(source.getEthernetFilters().isActive());

  // copyChannels replaces both channel lists and nothing else.
  ConversionSet target;
  target.addChannel(CH_FLEXRAY, 0, "ASC", -1, 1, 0, false, 0);
  target.addRdbIdRange(5, 6);
  // The CAN and camera channels take the place of the FlexRay channel, while the target keeps its
  // own id range.
  ConversionSet::copyChannels(target, source);
  ASSERT_EQ(target.getNumChannels(), 1u);
  EXPECT_EQ(target.getChannel(0)->getChannelType(), BUSID_CAN);
  EXPECT_EQ(target.getNumCameraChannels(), 1u);
  EXPECT_EQ(target.getDataSelectionSpans().size(), 1u);
  // The source's filter is active at this point, so an inactive one here shows that filters are
  // not carried over.
  EXPECT_FALSE(target.getEthernetFilters().isActive());

  // Source and target are the same object here: emptying the target's lists before reading the
  // source would lose both channels.
  ConversionSet::copyChannels(target, target);
  EXPECT_EQ(target.getNumChannels(), 1u);
  EXPECT_EQ(target.getNumCameraChannels(), 1u);
}

}  // namespace
}  // namespace conversionset_test
