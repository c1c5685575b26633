#include "tracefiles/UnsortedBlockTarget.h"

#include <gtest/gtest.h>

#include <string>

#include "download/DownloadParameter.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/TraceBlockNaming.h"

namespace UnsortedBlockTargetTest {
namespace {

RdbTraceBlock blockAt(const std::string& folder, const std::string& name) {
  RdbTraceBlock b;
  b.FilePath = folder;
  b.FileName = name;
  return b;
}

struct NameCase {
  const char* label;
  std::string folder;
  std::string name;
  bool accepted;
  std::string entry;  // when accepted
};

// The folder and name come from the logger's database: only names that stay below "data/"
// may become a path or an entry name.
TEST(UnsortedBlockTarget, EntryNamesStayInsideTheDataFolder) {
  const NameCase cases[] = {
      {"plain lss block", "lss/", "f.qdt", true, "data/lss/f.qdt"},
      {"backslash folder", "can\\sub\\", "f.qdt", true, "data/can/sub/f.qdt"},
      {"dot parts dropped", "./can/./", "f.qdt", true, "data/can/f.qdt"},
      {"folder climbs out", "../", "f.qdt", false, ""},
      {"folder climbs out later", "can/../../", "f.qdt", false, ""},
      {"absolute folder", "/etc/", "passwd", false, ""},
      {"absolute backslash folder", "\\etc\\", "passwd", false, ""},
      {"name climbs out", "can/", "..", false, ""},
      {"name with a folder", "can/", "../x.qdt", false, ""},
      {"name with a backslash", "can/", "a\\b.qdt", false, ""},
      {"empty name", "can/", "", false, ""},
      {"NUL in the name", "can/", std::string("f.qdt\0x", 7), false, ""},
  };
  for (const NameCase& c : cases) {
    std::string entry;
    std::string reason;
    EXPECT_EQ(UnsortedBlockTarget::entryName(blockAt(c.folder, c.name), entry, reason), c.accepted) << c.label;
    if (c.accepted) {
      EXPECT_EQ(entry, c.entry) << c.label;
    } else {
      EXPECT_FALSE(reason.empty()) << c.label;
      EXPECT_TRUE(entry.empty()) << c.label;
    }
  }
}

// A cluster's members name their blocks alike: a member's block goes below the member's folder,
// and the fetched-blocks list names it with the member. The number comes from the module name,
// outside input too: only a plain number makes a folder.
TEST(UnsortedBlockTarget, ClusterMembersBlocksLieInTheirMembersFolders) {
  const struct {
    const char* module;
    const char* folder;
    const char* placed;   // FilePath afterwards
    const char* fetched;  // the name the status files give the block
  } cases[] = {
      {"can0Logger0|101", "can0/", "101/can0/", "101/f.qdt"},
      {"can0Logger0|101|x", "can0/", "101/can0/", "101/f.qdt"},
      {"can0Logger0|101", "101/can0/", "101/can0/", "101/f.qdt"},  // copied from a cluster's set
      {"can0Logger0", "can0/", "can0/", "f.qdt"},
      {"can0Logger0|", "can0/", "can0/", "f.qdt"},
      {"can0Logger0|../..", "can0/", "can0/", "f.qdt"},
      {"can0Logger0|1234567890", "can0/", "can0/", "f.qdt"},
  };
  for (const auto& c : cases) {
    RdbTraceBlock block = blockAt(c.folder, "f.qdt");
    block.LoggerModuleName = c.module;
    TraceBlockNaming::placeInMemberFolder(block);
    EXPECT_EQ(block.FilePath.str(), c.placed) << c.module << " " << c.folder;
    EXPECT_EQ(TraceBlockNaming::fetchedName(block), c.fetched) << c.module;
  }
}

TEST(UnsortedBlockTarget, CompressedEntriesMustStartBelowTheLimit) {
  const uint64_t limit = UnsortedBlockTarget::kCompressedEntryPartLimit;
  struct Case {
    const char* name;
    uint64_t position;
    bool fits;
  } cases[] = {
      {"video.MPEG4", limit - 100 - 1, true},
      {"video.MPEG4", limit - 100, false},
      {"pic.jpeg", limit - 100, false},
      {"a.zip", limit - 100, false},
      {"a.tar.gz", limit, false},
      {"block.qdt", limit * 2, true},
      {"zipper.txt", limit, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnsortedBlockTarget::fitsIntoZipPart(c.name, 100, c.position), c.fits) << c.name << " at " << c.position;
}

TEST(UnsortedBlockTarget, PartIsFullFromTheMaximumOn) {
  EXPECT_FALSE(UnsortedBlockTarget::isZipPartFull(1048575, 1048576));
  EXPECT_TRUE(UnsortedBlockTarget::isZipPartFull(1048576, 1048576));
}

TEST(UnsortedBlockTarget, ErrorTextNamesTheLssPlaceOrTheFetchedPath) {
  RdbTraceBlock lss = blockAt("lss/", "lss7.qdt");
  lss.setLssFlag(true);
  lss.Comment = "lss0x7";
  lss.setDataRootPath("/data/");
  EXPECT_EQ(UnsortedBlockTarget::errorText(DownloadParameter("7", lss, {})), "/data/lss/lss7.qdt, File-ID 7");
  const RdbTraceBlock other = blockAt("can/", "c.qdt");
  EXPECT_EQ(UnsortedBlockTarget::errorText(DownloadParameter("/data/can/c.qdt", other, {})), "/data/can/c.qdt");
}

}  // namespace
}  // namespace UnsortedBlockTargetTest
