/*
 * Checks the plain record types of the reference database without a database: defaults, printed
 * form, lookup by column name, copying, and the rules by which a trace block counts as an LSS
 * block and gets its file id. Printed texts are compared literally, so a new, renamed or moved
 * field also needs a change here.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "messages/system/SystemFileMessage.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbTraceSummary.h"

namespace {

// Goes through the stream operator of the type, so the tests see exactly what a log line would
// contain.
template <typename T>
std::string printed(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// The line breaks inside the expected text belong to the format: they close groups of fields, and
// the next group starts with a comma.
TEST(RdbTraceBlockTest, DefaultBlockPrintsNaAndZeros) {
  const RdbTraceBlock block;
  EXPECT_EQ(printed(block),
            "TraceEntryId=0, DataBaseEntryId=0, LoggerModuleName=n/a\n, FilePath=n/a\n, FileName=n/a\n"
            ", DataFileSize=0, DataSize=0\n, DataStartTimeUTC=0, DataEndTimeUTC=0\n"
            ", DataStartGPS=n/a, DataEndTimeGPS=n/a\n, BlockNr=0, TimeZone=n/a, CfgBUFile=n/a\n"
            ", CAN_CANextData=n/a, MOST25Data=n/a, SerialData=n/a\n, EthernetData=n/a, FlexRayData=n/a, LINData=n/a\n"
            ", ApixData=n/a, MOST150Data=n/a, CameraData=n/a\n, AnalogData=n/a, GpioData=n/a, AudioData=n/a\n"
            ", CCPXCP=n/a, Diag=n/a, GPS=n/a\n, ECL=n/a, CLASS=n/a, ComplexFilter=n/a\n"
            ", TTY=n/a, MIIData=n/a, Comment=n/a");
}

TEST(RdbTraceBlockTest, BusTextByExactColumnName) {
  RdbTraceBlock block;
  block.MIIData = "1,2";
  block.CAN_CANextData = "3";
  // The lookup wants the full column name in its exact case. A prefix such as CAN, a lower-case
  // name and a null pointer all give the text n/a, never a null pointer.
  EXPECT_STREQ(block.getDataByBusName("MIIData"), "1,2");
  EXPECT_STREQ(block.getDataByBusName("CAN_CANextData"), "3");
  EXPECT_STREQ(block.getDataByBusName("miidata"), "n/a");
  EXPECT_STREQ(block.getDataByBusName("CAN"), "n/a");
  EXPECT_STREQ(block.getDataByBusName(nullptr), "n/a");
}

struct LssCase {
  bool flag;
  const char* path;
  const char* comment;
  bool isLss;
  const char* fileId;
};

TEST(RdbTraceBlockTest, LssRulesAndFileIds) {
  // Three things must come together: the flag, a path ending in a slash, and a comment with lss0x
  // and hex digits. The id is then the number in decimal, 0x2A giving 42 and 0x1A giving 26, even
  // in the middle of a comment. If one is missing, the id is root, path and name simply joined,
  // which is why "lss" without a slash gives /root/lssname.qdt.
  const LssCase cases[] = {
      {true, "lss/", "lss0x0000002A", true, "42"},
      {true, "lss/", "x lss0x1A tail", true, "26"},
      {true, "lss", "lss0x2A", false, "/root/lssname.qdt"},
      {false, "lss/", "lss0x2A", false, "/root/lss/name.qdt"},
      {true, "lss/", "no marker", false, "/root/lss/name.qdt"},
  };
  for (const LssCase& c : cases) {
    RdbTraceBlock block;
    block.setLssFlag(c.flag);
    block.FilePath = c.path;
    block.FileName = "name.qdt";
    block.Comment = c.comment;
    block.setDataRootPath("/root/");
    EXPECT_EQ(block.isLssBlock(), c.isLss) << c.path << " " << c.comment;
    EXPECT_EQ(block.getLssFileId(), c.fileId) << c.path << " " << c.comment;
  }
}

TEST(RdbTraceBlockTest, LssFileIdFailsClearly) {
  RdbTraceBlock block;
  block.setLssFlag(true);
  block.FilePath = "lss/";
  // Nine hex digits starting with 1 need 33 bits and so exceed a 32-bit id. The exception type
  // also shows that the first marker is used: the bare lss0x at the end would give
  // invalid_argument, as in the next case.
  block.Comment = "lss0x123456789 and lss0x";
  EXPECT_THROW(block.getLssFileId(), std::out_of_range);
  block.Comment = "lssZZ lss0x";
  EXPECT_THROW(block.getLssFileId(), std::invalid_argument);
}

TEST(RdbTraceBlockTest, EffectiveNameAndCopyKeepMemoryFields) {
  RdbTraceBlock block;
  block.FileName = "a.qdt";
  EXPECT_EQ(block.getEffectiveFileName(), "a.qdt");
  // The alternative name changes only the effective name; getFileName keeps answering with the
  // stored a.qdt, in the copy as well.
  block.setAlternativeFileName("b.qdt");
  block.setDataRootPath("/r/");
  block.setQlxTimeOffset(-5);
  block.setMemberIndex(3);
  block.setLssFlag(true);
  const RdbTraceBlock copy = block;
  EXPECT_EQ(copy.getEffectiveFileName(), "b.qdt");
  EXPECT_STREQ(copy.getFileName(), "a.qdt");
  EXPECT_EQ(copy.getDataRootPath(), "/r/");
  EXPECT_EQ(copy.getQlxTimeOffset(), -5);
  EXPECT_EQ(copy.getMemberIndex(), 3);
  EXPECT_TRUE(copy.getLssFlag());
}

// The path keeps its closing separator, so path and name joined give the original text again. Both
// slash and backslash separate, and a bare file name leaves the path empty.
TEST(RdbTraceBlockTest, BuiltFromFileRecordSplitsPath) {
  const struct {
    const char* dataFile;
    const char* path;
    const char* name;
  } cases[] = {{"data/x/b1.qdt", "data/x/", "b1.qdt"}, {"d\\b2.qdt", "d\\", "b2.qdt"}, {"b3.qdt", "", "b3.qdt"}};
  for (const auto& c : cases) {
    SystemFileMessage record(1, "CAN_1", c.dataFile, 100, 90, 5, 6, 7, "UTC", "cfg.zip");
    const RdbTraceBlock block(record, 42);
    EXPECT_EQ(block.FilePath, c.path);
    EXPECT_EQ(block.FileName, c.name);
    EXPECT_EQ(block.DataBaseEntryId, 42u);
    EXPECT_EQ(block.LoggerModuleName, "CAN_1");
    EXPECT_EQ(block.DataFileSize, 100u);
    EXPECT_EQ(block.BlockNumber, 7u);
    EXPECT_EQ(block.CfgBackupFile, "cfg.zip");
  }
}

TEST(RdbEventTest, DefaultAndUnknownTypePrint) {
  RdbEvent event;
  EXPECT_STREQ(event.getComment(), "");
  EXPECT_EQ(printed(event),
            "EventEntryId=0, DataBaseEntryId=0\n, Type=NOT_SET\n, EventTimeUTC=0, EventTimeZone=, GPSPos=, Index=0\n"
            ", Comment=");
  // A number outside the known event types must still be printable, since a record can carry a
  // type that this program has no name for.
  event.Type = static_cast<eventid_t>(99);
  EXPECT_NE(printed(event).find("Type=INVALID"), std::string::npos);
}

TEST(RdbListsTest, OutOfRangeAndStableSort) {
  RdbEventTbl events(2);
  EXPECT_THROW(events.getEvent(2), std::out_of_range);
  RdbTraceBlockTbl blocks;
  for (uint64_t id : {5, 3, 4, 3}) {
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    // The name records the position before sorting, so the two blocks with id 3 can be told apart:
    // 3:1 must stay ahead of 3:3.
    b.FileName = std::to_string(blocks.size());
    blocks.push_back(b);
  }
  EXPECT_THROW(blocks.getTraceBlock(4), std::out_of_range);
  blocks.sortByDataBaseEntryId();
  std::string order;
  for (const auto& b : blocks) order += std::to_string(b.DataBaseEntryId) + ":" + b.FileName + " ";
  EXPECT_EQ(order, "3:1 3:3 4:2 5:0 ");
}

TEST(RdbTraceSummaryTest, ResetAndPrint) {
  RdbTraceSummary s;
  s.Valid = 0;
  s.DataBaseEntryId = 9;
  s.reset();
  // A reset summary is valid, so Valid returns to 1 and not to 0 like the ids.
  EXPECT_EQ(s.Valid, 1);
  EXPECT_EQ(printed(s).substr(0, 50), ", DataBaseEntryId=0; StartUpDbIdLink=0; Valid=1; A");
}

}  // namespace
