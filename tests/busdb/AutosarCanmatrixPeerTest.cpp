// DBC test files become AUTOSAR system descriptions three times: canmatrix's own ARXML exports of
// releases 3.2.3 and 4.1.0, and our independent writer of the public AUTOSAR 4 layout
// (tests/support/arxmlpeer.py), each well-formed to xmllint. Each loads into a CAN database with
// what canmatrix reads from the DBC file, as far as the file carries it; the script says what
// each file carries. canmatrix's own reading of its ARXML is not asked: the truth is the DBC.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busdb/CanDataBase.h"
#include "busdb/CanmatrixPeerSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace autosarpeertest {

using namespace canmatrixpeer;

class AutosarCanmatrixPeer : public ::testing::TestWithParam<const char*> {};

TEST_P(AutosarCanmatrixPeer, EveryArxmlFileLoadsWhatCanmatrixReadsFromTheDbcFile) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "source.dbc", GetParam());
  std::string output;
  ASSERT_EQ(
      0, testsupport::runPython(dir, canmatrixpeer::peerArguments(KRNX_ARXMLPEER_SCRIPT, dir, "source.dbc"), &output))
      << output;
  for (const char* writer : {"canmatrix_3.2.3", "canmatrix_4.1.0", "layout", "base_types"}) {
    SCOPED_TRACE(writer);
    const std::string file = dir.file(std::string(writer) + ".arxml");
    ASSERT_EQ(0, testsupport::runCommand("xmllint --noout '" + file + "'")) << file;
    testsupport::LogCapture log;
    CanDataBase database;
    ASSERT_TRUE(database.loadFile(file)) << ::testing::PrintToString(log.lines());
    const std::vector<std::string> expected = linesOf(dir.file(std::string(writer) + ".expected"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ("", firstDifference(describe(database), expected));
    EXPECT_EQ(0u, log.count("[ERROR]")) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(0u, log.count("[WARNING]")) << ::testing::PrintToString(log.lines());
  }
}

INSTANTIATE_TEST_SUITE_P(DbcFiles, AutosarCanmatrixPeer, ::testing::Values(kPowertrain, kBody));

}  // namespace autosarpeertest
