#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rdb/MergedTraceSummary.h"
#include "rdb/RdbTraceBlock.h"

namespace MergedTraceSummaryTest {
namespace {

RdbTraceBlock block(const std::string& module, const std::string& can, uint64_t fileSize = 0, uint64_t dataSize = 0) {
  RdbTraceBlock b;
  b.LoggerModuleName = module;
  b.CAN_CANextData = can;
  b.DataFileSize = fileSize;
  b.DataSize = dataSize;
  return b;
}

TEST(MergedTraceSummary, MemberNumberOfModuleNames) {
  const struct {
    const char* module;
    int32_t member;
  } cases[] = {
      {"fpga", -1},          // no "|"
      {"fpga|2", 2},         //
      {"fpga|  7x|9", 7},    // blanks skipped, stops at the first non-digit
      {"fpga|-3", -3},       //
      {"fpga|+4", 4},        //
      {"fpga|", 0},          // no digits
      {"fpga|abc", 0},       //
      {"fpga|99999999999", INT32_MAX},  // held to the 32-bit range
      {"fpga|-99999999999", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(MergedTraceSummary::memberNumberOf(c.module), c.member) << c.module;
}

TEST(MergedTraceSummary, ValuesSplitAtCommasKeepBlanksAndDropDuplicates) {
  const struct {
    const char* text;
    const char* rendered;
  } cases[] = {
      {"b,a", "2|a, b; "},
      {"a,a", "2|a; "},
      {"a, b", "2| b, a; "},  // the blank stays and sorts before letters
      {"a,", "2|a; "},        // no empty last piece
      {",a", "2|, a; "},      // an empty first piece counts
      {"a,,b", "2|, a, b; "},
      {"n/a", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    MergedTraceSummary::MemberValues values;
    MergedTraceSummary::addValues(c.text, 2, values);
    EXPECT_EQ(MergedTraceSummary::formatValues(values), c.rendered) << c.text;
  }
}

TEST(MergedTraceSummary, BuildsOneTextPerColumnAcrossMembers) {
  MergedTraceSummary merged;
  merged.setStartUpDbIdLink(42);
  merged.addTraceBlock(block("fpga|3", "x", 10, 1));
  merged.addTraceBlock(block("fpga|1", "y,x", 20, 2));
  merged.addTraceBlock(block("fpga|1", "x", 30, 4));
  merged.addTraceBlock(block("lone", "z", 40, 8));  // no member number: filed under -1, first
  RdbTraceBlock withLin = block("fpga|2", "n/a");
  withLin.LINData = "b,a";
  merged.addTraceBlock(withLin);
  RdbTraceBlock moreLin = block("fpga|2", "");
  moreLin.LINData = "a";
  moreLin.ApixData = "1";
  merged.addTraceBlock(moreLin);

  const RdbTraceSummary s = merged.build();
  EXPECT_EQ(s.StartUpDbIdLink, 42u);
  EXPECT_EQ(s.Valid, 1);
  EXPECT_EQ(s.AllDataFileSize, 100u);
  EXPECT_EQ(s.AllDataSize, 15u);
  EXPECT_EQ(s.CAN_CANextData, "-1|z; 1|x, y; 3|x; ");
  EXPECT_EQ(s.LINData, "2|a, b; ");
  EXPECT_EQ(s.EthernetData, "");  // nothing but "n/a" met: empty, not "n/a"
  EXPECT_EQ(s.MIIData, "");
  EXPECT_EQ(s.ApixData, "n/a");  // never merged
}

TEST(MergedTraceSummary, ResetForgetsTheLastStartUpAndNoResetKeepsIt) {
  MergedTraceSummary merged;
  merged.addTraceBlock(block("m|1", "a", 5, 5));
  merged.build();
  merged.addTraceBlock(block("m|1", "b", 5, 5));
  EXPECT_EQ(merged.build().CAN_CANextData, "1|a, b; ");  // two builds without reset: both start-ups

  merged.reset();
  EXPECT_EQ(merged.CAN_CANextData, "n/a");
  EXPECT_EQ(merged.AllDataFileSize, 0u);
  merged.addTraceBlock(block("m|2", "c", 1, 1));
  const RdbTraceSummary s = merged.build();
  EXPECT_EQ(s.CAN_CANextData, "2|c; ");
  EXPECT_EQ(s.AllDataFileSize, 1u);
  EXPECT_EQ(s.StartUpDbIdLink, 0u);
}

}  // namespace
}  // namespace MergedTraceSummaryTest
