/*
 * Opens archives directly under their final name and checks what lies on disk after a refused
 * open, a finished archive and a discarded one. The three writers share one temporary folder, so
 * the listing taken after the close also covers the file that the first open refused to touch.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "platform/ArchiveZipWriter.h"
#include "support/TempDir.h"

namespace ArchiveZipWriterInPlaceTest {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// The seed is fixed, so each run writes the same bytes and a failure can be repeated.
std::string noise(size_t size) {
  std::mt19937 random(3);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(ArchiveZipWriterInPlaceTest, WritesUnderItsNameAndNeverOverAnExistingFile) {
  TempDir dir;
  writeFile(dir.file("taken.zip"), "keep");
  platform::ArchiveZipWriter taken;
  EXPECT_FALSE(taken.openInPlace(dir.file("taken.zip"), true));
  EXPECT_FALSE(taken.isGood());
  EXPECT_EQ(readFile(dir.file("taken.zip")), "keep");

  platform::ArchiveZipWriter writer;
  ASSERT_TRUE(writer.openInPlace(dir.file("a.zip"), true));
  EXPECT_TRUE(fs::exists(dir.file("a.zip"))) << "no name beside it";
  const std::string data = noise(200000);
  ASSERT_TRUE(writer.beginEntry("n.bin", 0));
  ASSERT_TRUE(writer.write(data.data(), data.size()));
  ASSERT_TRUE(writer.endEntry());
  // Incompressible bytes: once the entry is finished the file holds at least all of them.
  EXPECT_GE(writer.position(), data.size());
  // Equal only when nothing of the finished entry is still held in memory after endEntry.
  EXPECT_EQ(writer.position(), fs::file_size(dir.file("a.zip")));
  ASSERT_TRUE(writer.close());
  // Must come before b.zip is opened below, which would add a third name.
  EXPECT_EQ(testsupport::treeOf(dir.path()), (std::set<std::string>{"a.zip", "taken.zip"})) << "nothing left beside";
  std::string out;
  // testzip() gives None when each entry's checksum matches, hence the "None 200000" expected
  // below.
  EXPECT_EQ(testsupport::runPython(dir, "-c 'import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                        "print(z.testzip(), len(z.read(\"n.bin\")))' '" + dir.file("a.zip") + "'",
                                   &out),
            0);
  EXPECT_EQ(out, "None 200000\n");

  platform::ArchiveZipWriter dropped;
  ASSERT_TRUE(dropped.openInPlace(dir.file("b.zip"), false));
  dropped.discard();
  EXPECT_TRUE(fs::exists(dir.file("b.zip"))) << "the owner decides what becomes of it";
}

}  // namespace
}  // namespace ArchiveZipWriterInPlaceTest
