// A FIBEX file assigned to a CAN channel converts to "MDF_CAN_SIG" as the DBC file it was made
// from does: the MDF 3.3 signal writer gets the test DBC database once as DBC and once as the
// FIBEX file our independent writer makes of it (tests/support/fibexpeer.py), takes the same
// frames, and the independent MDF reader (tests/support/mdf3read.py) reads the same channels,
// conversions, sources and values from both files. The multiplexer switch is the one difference:
// FIBEX describes it as a switch, not as a signal, and the database names it after the switch
// with "_multiplexer" appended.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busdb/CanmatrixPeerSupport.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf33/MDFCANSignalFile.h"
#include "mdf/mdf33/Mdf33TestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fibexconversiontest {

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

TEST(FibexConversion, AFibexFileOnACanChannelGivesTheSignalsOfItsDbcFile) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("test.dbc"), mdf33test::testDbc());
  std::string output;
  ASSERT_EQ(0,
            testsupport::runPython(dir, canmatrixpeer::peerArguments(KRNX_FIBEXPEER_SCRIPT, dir, "test.dbc"), &output))
      << output;
  testsupport::LogCapture log;
  const std::vector<std::string> fromDbc = convert(dir, dir.file("test.dbc"), "dbc.mdf");
  std::vector<std::string> fromFibex = convert(dir, dir.file("layout.xml"), "fibex.mdf");
  EXPECT_EQ(0u, log.count("[ERROR]")) << ::testing::PrintToString(log.lines());
  for (std::string& line : fromFibex) {
    const size_t at = line.find("name=Sel_multiplexer ");
    if (at != std::string::npos) line.replace(at, 21, "name=Sel ");
  }
  // Every message of the database, the multiplexed one with two groups, and its signals' values.
  EXPECT_EQ(4u, mdf33test::linesWith(fromDbc, "dg ").size()) << mdf33test::joined(fromDbc);
  EXPECT_EQ(1u, mdf33test::linesWith(fromDbc, "cn 0.0.1 name=Gear").size()) << mdf33test::joined(fromDbc);
  EXPECT_TRUE(mdf33test::linesWith(fromDbc, "error").empty()) << mdf33test::joined(fromDbc);
  EXPECT_EQ(mdf33test::joined(fromDbc), mdf33test::joined(fromFibex));
}

}  // namespace fibexconversiontest
