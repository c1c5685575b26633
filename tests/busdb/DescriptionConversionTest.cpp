// A FIBEX or AUTOSAR file assigned to a CAN channel converts to "MDF_CAN_SIG" as the DBC file it
// was made from does: the MDF 3.3 signal writer gets the test DBC database once as DBC and once as
// the description our independent writer makes of it (tests/support/fibexpeer.py,
// tests/support/arxmlpeer.py), takes the same frames, and the independent MDF reader
// (tests/support/mdf3read.py) reads the same channels, conversions, sources and values from both
// files. The multiplexer switch is the one difference: FIBEX describes it as a switch and AUTOSAR
// as a multiplexed PDU's selector field, not as a signal, and the database names it after the
// switch (FIBEX) or the message (AUTOSAR) with "_multiplexer" appended; named after its message it
// sorts elsewhere among the message's signals, so the AUTOSAR channels are compared by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "busdb/CanmatrixPeerSupport.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf33/MDFCANSignalFile.h"
#include "mdf/mdf33/Mdf33TestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace descriptionconversiontest {

using mdf33test::Bytes;
using mdf33test::frame;
using mdf33test::kStamp;

constexpr uint64_t kMs = 1000;

// The reader's lines of a file written with the database file on channel 0.
std::vector<std::string> convert(const testsupport::TempDir& dir, const std::string& database,
                                 const std::string& name) {
  MDFCANSignalFile writer;
  mdf33test::Events events;
  EXPECT_TRUE(writer.addDatabase(CH_CAN, 0, database)) << database;
  writer.setTimeZone("UTC0");
  writer.addListener(&events);
  const std::string path = dir.file(name);
  EXPECT_TRUE(writer.open(path));
  const std::vector<Bytes> engines = {{0x90, 0x01, 0x50, 0xA3, 0xFF, 0x38, 0, 0}, {1, 0, 0xD8, 0xA0, 0x00, 0x04, 0, 0}};
  uint64_t t = kStamp;
  for (const Bytes& data : engines) writer.write(frame(t += 10 * kMs, 0, 0x100, data));
  writer.write(frame(t += 10 * kMs, 0, 0x12345, {0x12, 0x34, 0x01, 0x00}, true));
  writer.write(frame(t += 10 * kMs, 0, 0x200, {5, 0x9C, 0xFF, 0, 0, 0, 0, 7}));
  writer.write(frame(t += 10 * kMs, 0, 0x200, {0, 0x34, 0x12, 0, 0, 0, 0, 9}));
  writer.write(frame(t += 10 * kMs, 0, 0x300, {1, 2}));  // in neither database
  EXPECT_TRUE(writer.close());
  return mdf33test::readMdf(dir, path);
}

// The reader's lines with channels known by their group and name rather than their place in the
// group, in sorted order.
std::vector<std::string> byChannelName(std::vector<std::string> lines) {
  std::map<std::string, std::string> names;  // "dg.cg.cn" -> "dg.cg name"
  for (const std::string& line : lines) {
    if (line.rfind("cn ", 0) != 0) continue;
    const size_t space = line.find(' ', 3);
    const std::string channel = line.substr(3, space - 3);
    const size_t name = line.find("name=") + 5;
    names[channel] = channel.substr(0, channel.rfind('.')) + " " + line.substr(name, line.find(' ', name) - name);
  }
  for (std::string& line : lines) {
    for (const char* kind : {"cn ", "values "}) {
      if (line.rfind(kind, 0) != 0) continue;
      const size_t begin = std::string(kind).size();
      const size_t end = line.find(' ', begin);
      const auto found = names.find(line.substr(begin, end - begin));
      if (found != names.end()) line = kind + found->second + line.substr(end);
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

struct Description {
  const char* kind;
  const char* script;       // the independent writer
  const char* file;         // what it writes
  const char* multiplexer;  // the name the database gives the multiplexer switch
  bool sameChannelOrder;    // the channels stand where the DBC file's do
};

class DescriptionConversion : public ::testing::TestWithParam<Description> {};

TEST_P(DescriptionConversion, AFileOnACanChannelGivesTheSignalsOfItsDbcFile) {
  const Description& d = GetParam();
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("test.dbc"), mdf33test::testDbc());
  std::string output;
  ASSERT_EQ(0, testsupport::runPython(dir, canmatrixpeer::peerArguments(d.script, dir, "test.dbc"), &output)) << output;
  testsupport::LogCapture log;
  const std::vector<std::string> fromDbc = convert(dir, dir.file("test.dbc"), "dbc.mdf");
  std::vector<std::string> fromDescription = convert(dir, dir.file(d.file), "description.mdf");
  EXPECT_EQ(0u, log.count("[ERROR]")) << ::testing::PrintToString(log.lines());
  const std::string multiplexer = std::string("name=") + d.multiplexer + " ";
  for (std::string& line : fromDescription) {
    const size_t at = line.find(multiplexer);
    if (at != std::string::npos) line.replace(at, multiplexer.size(), "name=Sel ");
  }
  // Every message of the database, the multiplexed one with two groups, and its signals' values.
  EXPECT_EQ(4u, mdf33test::linesWith(fromDbc, "dg ").size()) << mdf33test::joined(fromDbc);
  EXPECT_EQ(1u, mdf33test::linesWith(fromDbc, "cn 0.0.1 name=Gear").size()) << mdf33test::joined(fromDbc);
  EXPECT_TRUE(mdf33test::linesWith(fromDbc, "error").empty()) << mdf33test::joined(fromDbc);
  if (d.sameChannelOrder) {
    EXPECT_EQ(mdf33test::joined(fromDbc), mdf33test::joined(fromDescription));
  } else {
    EXPECT_EQ(mdf33test::joined(byChannelName(fromDbc)), mdf33test::joined(byChannelName(fromDescription)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DescriptionConversion,
    ::testing::Values(Description{"Fibex", KRNX_FIBEXPEER_SCRIPT, "layout.xml", "Sel_multiplexer", true},
                      Description{"Autosar", KRNX_ARXMLPEER_SCRIPT, "layout.arxml", "Message_Mux_multiplexer", false}),
    [](const ::testing::TestParamInfo<Description>& info) { return info.param.kind; });

}  // namespace descriptionconversiontest
