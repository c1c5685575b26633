// DBC test files become FIBEX files twice: written by canmatrix's own FIBEX export, and by our
// independent writer of the public FIBEX layout (tests/support/fibexpeer.py). Each loads into a
// CAN database with what canmatrix reads from the DBC file, as far as the FIBEX file carries it:
// identifiers and their extended mark, lengths, senders, signals with their start bits in the
// DBC numbering, lengths, byte orders, value types, factors, offsets, units, value tables and
// multiplexing. The script says what each file carries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busdb/CanDataBase.h"
#include "busdb/CanmatrixPeerSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fibexpeertest {

using namespace canmatrixpeer;

class FibexCanmatrixPeer : public ::testing::TestWithParam<const char*> {};

TEST_P(FibexCanmatrixPeer, BothFibexFilesLoadWhatCanmatrixReadsFromTheDbcFile) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "source.dbc", GetParam());
  std::string output;
  ASSERT_EQ(0, testsupport::runPython(dir, peerArguments(KRNX_FIBEXPEER_SCRIPT, dir, "source.dbc"), &output)) << output;
  for (const char* writer : {"layout", "canmatrix"}) {
    SCOPED_TRACE(writer);
    testsupport::LogCapture log;
    CanDataBase database;
    ASSERT_TRUE(database.loadFile(dir.file(std::string(writer) + ".xml"))) << ::testing::PrintToString(log.lines());
    const std::vector<std::string> expected = linesOf(dir.file(std::string(writer) + ".expected"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ("", firstDifference(describe(database), expected));
    EXPECT_EQ(0u, log.count("[ERROR]")) << ::testing::PrintToString(log.lines());
  }
}

INSTANTIATE_TEST_SUITE_P(DbcFiles, FibexCanmatrixPeer, ::testing::Values(kPowertrain, kBody));

// canmatrix's FIBEX export of the J1939 database its package holds writes the computation-method
// limits of its longest signals beyond the range of a double (4.4E+481): each such limit is
// named in a warning, and every frame loads. Its signals longer than 64 bits, which no signal
// value holds, are left out.
TEST(FibexCanmatrixPeerJ1939, ALimitBeyondTheRangeOfANumberIsNamedAndEveryFrameLoads) {
  testsupport::TempDir dir;
  std::string output;
  ASSERT_EQ(0, testsupport::runPython(
                   dir, "'" + std::string(KRNX_FIBEXPEER_SCRIPT) + "' packaged:j1939.dbc '" + dir.str() + "'", &output))
      << output;
  testsupport::LogCapture log;
  CanDataBase database;
  ASSERT_TRUE(database.loadFile(dir.file("canmatrix.xml"))) << ::testing::PrintToString(log.lines());
  const auto framesOf = [](const std::vector<std::string>& lines) {
    std::vector<std::string> frames;
    for (const std::string& line : lines) {
      if (line.rfind("frame ", 0) == 0) frames.push_back(line);
    }
    return frames;
  };
  const std::vector<std::string> expected = framesOf(linesOf(dir.file("canmatrix.expected")));
  EXPECT_EQ(357u, expected.size());
  EXPECT_EQ("", firstDifference(framesOf(describe(database)), expected));
  EXPECT_EQ(0u, log.count("[ERROR]")) << ::testing::PrintToString(log.lines());
  EXPECT_LE(1u, log.count("UPPER-LIMIT \"4.446241647709404462001681407E+481\" in "));
  EXPECT_LE(1u, log.count("is beyond the range of a number: read as inf"));
}

}  // namespace fibexpeertest
