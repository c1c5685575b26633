/*
 * Writes the column file into temporary folders and compares it byte for byte with one expected
 * text, then has the INI reader and a Python script parse the same file. Further tests cover
 * replacing an earlier file, folders that cannot take the file, and the library's own temporary
 * folder. Two tests change settings that outlive them, the current folder and the library's
 * temporary folder, and put the earlier value back before they end.
 */
#include "conversion/converter/StreamingTableColumns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "client/base/LibraryTempFolder.h"
#include "common/IniFile.h"
#include "support/TempDir.h"

namespace tablecolumns_test {
namespace {

using testsupport::TempDir;

// The file as hosts find it: sections sorted by name, one key per line, an empty line after each
// section, CR LF line ends.
const std::string kExpectedFile =
    "[ANALOG]\r\nMsgType\r\nTimeStamp\r\nChannelIndex\r\nData\r\n\r\n"
    "[CAN]\r\nMsgType\r\nTimeStamp\r\nChannelIndex\r\nFrameType\r\nDirection\r\nStatus\r\nCanId\r\nDLC\r\n"
    "CANPayloadLen\r\nData\r\n\r\n"
    "[CCPXCP]\r\nMsgType\r\nTimeStamp\r\nChannelIndex\r\nDirection\r\nProtocol\r\nPacketType\r\nDAQ\r\nODT\r\nData\r\n\r\n"
    "[DIGITAL-IN]\r\nMsgType\r\nTimeStamp\r\nStatus\r\nChannelIndex\r\nDirection\r\nData\r\n\r\n"
    "[ETHERNET]\r\nMsgType\r\nTimeStamp\r\nDirection\r\nChannelIndex\r\nProtocol\r\nEthSrcMac\r\nEthDstMac\r\n"
    "EthSrcIp\r\nEthDstIp\r\nEthSrcPort\r\nEthDstPort\r\nEthIPProtocol\r\nVLanId/C-TAG\r\nS-TAG\r\nData\r\n\r\n"
    "[FLEXRAY]\r\nMsgType\r\nTimeStamp\r\nChannelIndex\r\nSlot\r\nCycleCount\r\nFrameType\r\nData\r\n\r\n"
    "[LIN]\r\nMsgType\r\nTimeStamp\r\nStatus\r\nChannelIndex\r\nLinId\r\nDLC\r\nData\r\n\r\n"
    "[SERIAL]\r\nMsgType\r\nTimeStamp\r\nChannelIndex\r\nStatus\r\nProtocol\r\nEcuId\r\nData\r\n\r\n";

// Cuts at each LF and leaves a CR in place: "a\r\n\r\n" gives "a\r" and "\r". A final LF adds no
// empty line after it, and a last line without LF is still returned.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Without a further LF, end is npos; npos - start is at least the length that is left, so
    // substr takes the rest of the text.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(StreamingTableColumnsTest, TheFileListsEachBusKindsColumnsInNameOrder) {
  TempDir dir;
  ASSERT_TRUE(streamingtablecolumns::writeInto(dir.str() + "/"));
  const std::string path = dir.file("streamingTableColumns.ini");
  EXPECT_EQ(testsupport::readFile(path), kExpectedFile);

  // Our INI reader sees the sections in byte order of their names.
  IniFile ini;
  ASSERT_TRUE(ini.loadFile(path, true));
  std::vector<std::string> sections;
  for (const auto& section : ini) {
    // A section without a name stands for no bus kind and stays out of the comparison.
    if (!section.name.empty()) sections.push_back(section.name);
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"ANALOG", "CAN", "CCPXCP", "DIGITAL-IN", "ETHERNET", "FLEXRAY", "LIN",
                                                "SERIAL"}));

  // Python's parser reads the same sections and keys, each line ended by CR LF.
  const char* source = std::getenv("KRNX_SOURCE_DIR");
  // Without the variable the script is looked up from the current folder, which must then be the
  // source root.
  const std::string script = std::string(source != nullptr ? source : ".") + "/tests/conversion/converter/column_file_reader.py";
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, "'" + script + "' '" + path + "'", &output), 0) << output;
  std::vector<std::string> expected;
  for (std::string line : splitLines(kExpectedFile)) {
    // The CR goes first: the separator line "\r" only becomes empty, and is only dropped below,
    // once it is removed. "[CAN]\r" is kept as "[CAN]".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) expected.push_back(line);
  }
  EXPECT_EQ(splitLines(output), expected);
}

TEST(StreamingTableColumnsTest, AnEarlierFileIsReplacedWholeAndNoTemporaryFileStays) {
  TempDir dir;
  // Writing over this file in place without cutting it would leave part of the x run behind the
  // new text, and the comparison of the whole file would fail.
  testsupport::writeFile(dir.path() / "streamingTableColumns.ini", "[CAN]\r\nCanId\r\n[OWN]\r\nchanged by a host, and longer than the file we write" + std::string(2000, 'x'));
  ASSERT_TRUE(streamingtablecolumns::writeInto(dir.str() + "/"));
  EXPECT_EQ(testsupport::readFile(dir.path() / "streamingTableColumns.ini"), kExpectedFile);
  EXPECT_EQ(testsupport::treeOf(dir.path()), (std::set<std::string>{"streamingTableColumns.ini"}));
}

TEST(StreamingTableColumnsTest, AFolderThatCannotTakeTheFileLeavesItUnwritten) {
  TempDir dir;
  const struct {
    const char* name;
    std::string folder;
  } cases[] = {
      {"missing folder", dir.file("missing") + "/"},
      // The library's refused temporary folder reads as an empty text: nothing may land in the
      // current folder.
      {"refused temporary folder", ""},
  };
  const std::filesystem::path before = std::filesystem::current_path();
  // With the watched folder as current folder, a file written under a bare relative name would
  // land in it and show up in the check at the end.
  std::filesystem::current_path(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is true although no file is written, so only the look into the folder tells that
    // nothing landed there. EXPECT keeps the loop going, so the current folder is put back even
    // after a failure.
    EXPECT_TRUE(streamingtablecolumns::writeInto(c.folder));
  }
  std::filesystem::current_path(before);
  EXPECT_EQ(testsupport::treeOf(dir.path()), std::set<std::string>{});
}

TEST(StreamingTableColumnsTest, WritesIntoTheLibrarysTemporaryFolder) {
  TempDir dir;
  // The folder is a setting shared with other code, so the earlier one is kept and put back before
  // the file is checked.
  const std::string previous = LibraryTempFolder::get();
  LibraryTempFolder::set(dir.str());
  EXPECT_TRUE(streamingtablecolumns::writeStreamingTableColumns());
  LibraryTempFolder::set(previous);
  EXPECT_EQ(testsupport::readFile(dir.path() / "streamingTableColumns.ini"), kExpectedFile);
}

}  // namespace
}  // namespace tablecolumns_test
