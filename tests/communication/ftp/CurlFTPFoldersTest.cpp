/*
 * Runs the folder side of CurlFTP (listing, counting, existence checks, making and removing)
 * against a test server that the FtpServerTest fixture provides. A test prepares the server first,
 * either with real files under server().local() or with an FtpFaults object holding canned
 * listings and stalls, and then calls the client. What came back is judged by the return value, by
 * the output arguments, by the error code and text, and often by the captured log or the commands
 * the server received. The parameterised suites feed tables of listing texts through the same few
 * test bodies, so a new listing style needs a table row and no new test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FtpTestSupport.h"
#include "communication/ftp/CurlFTP.h"

namespace CurlFTPFoldersTest {

namespace {

using ftptest::FtpServerTest;
using testsupport::FtpFaults;

struct Item {
  std::string name;
  bool isDir;
  bool isLink;
  uint32_t size;

  // All four fields take part, so a listing test fails on a wrong type flag or size as well as on
  // a wrong name.
  bool operator==(const Item& o) const {
    return name == o.name && isDir == o.isDir && isLink == o.isLink && size == o.size;
  }
};

// GoogleTest finds this overload through the argument's namespace and uses it when a comparison
// fails. It must therefore stay in the same namespace as Item.
void PrintTo(const Item& i, std::ostream* os) {
  *os << "{" << i.name << (i.isDir ? " dir" : "") << (i.isLink ? " link" : "") << " size " << i.size << "}";
}

// The size expected where a listing gives no usable byte count, and where the count does not fit
// 32 bits: 5000000000 is above 4294967295, so it is reported this way and not cut down.
constexpr uint32_t kNone = DirItem::kNoSize;

// The count must be the one readDirectory wrote back, so that only filled slots are read.
std::vector<Item> toItems(const DirItem* items, uint64_t count) {
  std::vector<Item> out;
  for (uint64_t i = 0; i < count; ++i) out.push_back({items[i].name, items[i].isDir, items[i].isLink, items[i].size});
  return out;
}

// ---------------------------------------------------------------- listings as servers write them

struct ListingCase {
  // The label becomes part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  const char* label;
  std::string listing;
  std::vector<Item> items;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.label; }

// Both test bodies below run for every row, because the client has to agree with itself: what
// readDirectory reports, fileExists must find.
class ServedListingTest : public FtpServerTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ServedListingTest, ReadDirectoryGivesTheEntries) {
  FtpFaults f;
  // The key carries the trailing slash, just like the path given to readDirectory. The test makes
  // no such folder; the canned text stands in for one.
  f.listings["/fmt/"] = GetParam().listing;
  server().setFaults(f);
  auto ftp = client();
  DirItem items[8];
  // The count goes in as the capacity and comes out as the number of entries. Eight is more than
  // any row of the table yields.
  uint64_t count = 8;
  ASSERT_TRUE(ftp->readDirectory("/fmt/", items, count));
  EXPECT_EQ(toItems(items, count), GetParam().items);
}

TEST_P(ServedListingTest, FileExistsFindsEveryEntry) {
  FtpFaults f;
  f.listings["/fmt/"] = GetParam().listing;
  server().setFaults(f);
  auto ftp = client();
  // Folders and links have to be found like files, and names holding a blank or 513 characters
  // must survive the lookup too.
  for (const Item& item : GetParam().items) {
    bool found = false;
    ASSERT_TRUE(ftp->fileExists("/fmt/" + item.name, found));
    EXPECT_TRUE(found) << item.name;
  }
  // Starting from the opposite of the expected answer makes a call that succeeds without setting
  // the flag fail the test.
  bool found = true;
  ASSERT_TRUE(ftp->fileExists("/fmt/not-listed", found));
  EXPECT_FALSE(found);
}

// Well above the 513 characters that a later row shows to fit. It has to be defined ahead of the
// table, whose initialiser builds a line from it.
const std::string kLongName(600, 'n');

// The expected items also fix what is dropped from a line. The unix row loses its total line, both
// dot entries and the link's " -> data/run42"; the vms row loses ";1" and turns "CORE.DIR" into
// the folder "CORE", while its numbers 1 and 2 are not taken as byte sizes. In the size row,
// 3000000000 is above the signed limit 2147483647 but still fits uint32_t, so it must come back
// unchanged.
const ListingCase kListings[] = {
    {"unix",
     "total 12\r\n"
     "drwxr-xr-x    2 root     root         4096 Jan 10 12:30 .\r\n"
     "drwxr-xr-x    2 root     root         4096 Jan 10 12:30 ..\r\n"
     "drwxr-xr-x    2 root     root         4096 Jan 10 12:30 data\r\n"
     "-rw-r--r--    1 krnx     users      123456 Mar  3  2019 trace 1.bin\r\n"
     "lrwxrwxrwx    1 root     root           11 Feb 29 08:05 current -> data/run42\r\n",
     {{"data", true, false, 4096}, {"trace 1.bin", false, false, 123456}, {"current", false, true, 11}}},
    {"macintosh", "drwxrwxr-x               folder        2 May 10  1996 network\r\n", {{"network", true, false, 2}}},
    {"netware", "d [RWCEAFMS] owner                512 Jan 10 12:30    Projects\r\n", {{"Projects", true, false, 512}}},
    {"eplf",
     "+i8388621.29609,m824255902,/,\tdev\r\n"
     "+i8388621.44468,m839956783,r,s10376,\tRFCEPLF\r\n",
     {{"dev", true, false, kNone}, {"RFCEPLF", false, false, 10376}}},
    {"vms",
     "CORE.DIR;1      1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)\r\n"
     "00README.TXT;1      2 30-DEC-1996 17:44 [SYSTEM] (RWED,RWED,RE,RE)\r\n",
     {{"CORE", true, false, kNone}, {"00README.TXT", false, false, kNone}}},
    {"msdos",
     "04-27-00  09:09PM       <DIR>          archive\r\n"
     "04-14-00  03:47PM                  589 readme.htm\r\n",
     {{"archive", true, false, kNone}, {"readme.htm", false, false, 589}}},
    {"last_line_without_line_break",
     "-rw-r--r-- 1 u g 5 Jan 1 2020 a\r\n"
     "-rw-r--r-- 1 u g 6 Jan 1 2020 b",
     {{"a", false, false, 5}, {"b", false, false, 6}}},
    {"lines_ending_in_lf_only",
     "-rw-r--r-- 1 u g 5 Jan 1 2020 a\n"
     "-rw-r--r-- 1 u g 6 Jan 1 2020 b\n",
     {{"a", false, false, 5}, {"b", false, false, 6}}},
    {"sizes_beyond_31_and_32_bits",
     "-rw-r--r-- 1 u g 3000000000 Jan 1 2020 three-gb\r\n"
     "-rw-r--r-- 1 u g 5000000000 Jan 1 2020 five-gb\r\n",
     {{"three-gb", false, false, 3000000000u}, {"five-gb", false, false, kNone}}},
    {"name_too_long_is_left_out",
     "-rw-r--r-- 1 u g 5 Jan 1 2020 " + kLongName + "\r\n"
     "-rw-r--r-- 1 u g 6 Jan 1 2020 short\r\n",
     {{"short", false, false, 6}}},
    {"name_of_513_characters_fits",
     "-rw-r--r-- 1 u g 5 Jan 1 2020 " + std::string(513, 'm') + "\r\n",
     {{std::string(513, 'm'), false, false, 5}}},
    {"lines_of_no_style_are_skipped",
     "hello\r\n\r\n-rw-r--r-- 1 u g 5 Jan 1 2020 a\r\n",
     {{"a", false, false, 5}}},
};

// The generator puts the label into the test name, so one row can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Styles, ServedListingTest, ::testing::ValuesIn(kListings),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FtpServerTest, ReadDirectoryOfTheServersOwnListing) {
  serve("/var/opt/ostrelin/data/b.bin", "12345");
  serve("/var/opt/ostrelin/data/a.bin", "");
  // The folder's name has a blank in it, which must not end the name when the server's own listing
  // is parsed.
  std::filesystem::create_directories(server().local("/var/opt/ostrelin/data/run 7"));
  auto ftp = client();
  DirItem items[8];
  uint64_t count = 8;
  ASSERT_TRUE(ftp->readDirectory("/var/opt/ostrelin/data/", items, count));
  std::vector<Item> got = toItems(items, count);
  // The order in which a server lists a folder is not fixed, so the entries are sorted before they
  // are compared by index.
  std::sort(got.begin(), got.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (Item{"a.bin", false, false, 0}));
  EXPECT_EQ(got[1], (Item{"b.bin", false, false, 5}));
  // Only name and type are compared for the folder, since the size of a directory differs between
  // file systems.
  EXPECT_EQ(got[2].name, "run 7");
  EXPECT_TRUE(got[2].isDir);
}

// Five files meet a capacity of two. That is a success with two entries, not an error, so a
// returned count equal to the capacity does not tell the caller whether more entries exist.
TEST_F(FtpServerTest, ReadDirectoryStopsAtTheCapacity) {
  for (const char* n : {"1", "2", "3", "4", "5"}) serve(std::string("/var/opt/ostrelin/data/") + n, n);
  auto ftp = client();
  // There is one slot more than the capacity passed in, so a write past the end lands in a slot
  // the test can inspect.
  DirItem items[3];
  items[2].size = 77;  // beyond the capacity: untouched
  uint64_t count = 2;
  ASSERT_TRUE(ftp->readDirectory("/var/opt/ostrelin/data/", items, count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(items[2].size, 77u);
  EXPECT_EQ(items[2].name[0], '\0');
}

// After a failure the count still holds the capacity, here 2, and not 0. Callers must look at the
// return value before they read any entries.
TEST_F(FtpServerTest, FailedReadDirectoryLeavesTheCount) {
  auto ftp = client();
  DirItem items[2];
  uint64_t count = 2;
  EXPECT_FALSE(ftp->readDirectory("/var/opt/ostrelin/none/", items, count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_REMOTE_PATH_NOT_FOUND);
  EXPECT_EQ(ftp->getLastErrorText(), "/var/opt/ostrelin/none/");
  EXPECT_TRUE(anyLineHas(takeLog(), "][CurlFTP::readDirectory] Failed to read directory (not found): "
                                    "/var/opt/ostrelin/none/ - CURL returned "));
}

// The existence check works by listing the parent folder. That is why stalling LIST stops it, and
// why the log names the folder and not the file x. The flag keeps its earlier value, so it means
// nothing after a false return.
TEST_F(FtpServerTest, ListingThatNeverComesIsATimeOut) {
  FtpFaults f;
  f.stall.push_back("LIST");
  server().setFaults(f);
  fastTimeOuts();
  auto ftp = client();
  bool found = true;
  EXPECT_FALSE(ftp->fileExists("/var/opt/ostrelin/data/x", found));
  EXPECT_TRUE(found);
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_SERVER_NOT_FOUND);
  EXPECT_TRUE(anyLineHas(takeLog(), "Failed to read directory (timed out): /var/opt/ostrelin/data/"));
}

// ---------------------------------------------------------------- counting

struct CountCase {
  const char* label;
  // The text the server sends for a request for names only. Counting uses this form, so these rows
  // hold bare names and not the long lines of the listing table.
  std::string nameListing;
  uint64_t count;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.label; }

class CountTest : public FtpServerTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountTest, CountsNamesButDotEntries) {
  FtpFaults f;
  f.nameListings["/fmt/"] = GetParam().nameListing;
  server().setFaults(f);
  auto ftp = client();
  EXPECT_EQ(ftp->getNumDirItems("/fmt/"), GetParam().count);
}

// Only a last path part of exactly one or two dots is left out. "/fmt/.." is therefore skipped
// although a folder precedes it, while "a.." counts because the dots merely end a longer name. A
// final name without a line break counts as well.
const CountCase kCounts[] = {
    {"dot_entries_and_three_files", ".\r\n..\r\na\r\nb\r\nc\r\n", 3},
    {"last_line_without_line_break", "a\r\nb\r\nc", 3},
    {"empty", "", 0},
    {"name_ending_in_two_dots_counts", "a..\r\nb\r\n", 2},
    {"dot_entries_with_folder", "/fmt/.\r\n/fmt/..\r\n/fmt/a\r\n", 1},
    {"lf_only", "a\nb\n", 2},
};

INSTANTIATE_TEST_SUITE_P(Listings, CountTest, ::testing::ValuesIn(kCounts),
                         [](const auto& info) { return std::string(info.param.label); });

// A count of 0 can mean an empty folder or a failed call; the error code is what tells the two
// apart.
TEST_F(FtpServerTest, CountOfARealFolderAndOfAMissingOne) {
  for (const char* n : {"x", "y", "z"}) serve(std::string("/var/opt/ostrelin/etc/") + n, n);
  auto ftp = client();
  EXPECT_EQ(ftp->getNumDirItems("/var/opt/ostrelin/etc/"), 3u);
  EXPECT_EQ(ftp->getNumDirItems("/var/opt/ostrelin/none/"), 0u);
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_REMOTE_PATH_NOT_FOUND);
  EXPECT_EQ(ftp->getLastErrorText(), "/var/opt/ostrelin/none/");
}

// ---------------------------------------------------------------- existence

TEST_F(FtpServerTest, FileExistsOnTheServersTree) {
  serve("/var/opt/ostrelin/data/file.bin", "x");
  auto ftp = client();
  struct Case {
    std::string path;
    bool found;
  };
  // The second path is a folder given without a trailing slash, so it is looked up as an entry of
  // its parent. The last one, "file", is the beginning of the existing "file.bin" and guards
  // against matching on a prefix.
  for (const Case& c : {Case{"/var/opt/ostrelin/data/file.bin", true}, Case{"/var/opt/ostrelin/data", true},
                        Case{"/var/opt/ostrelin/data/other.bin", false}, Case{"/var/opt/ostrelin/data/file", false}}) {
    bool found = !c.found;
    ASSERT_TRUE(ftp->fileExists(c.path, found)) << c.path;
    EXPECT_EQ(found, c.found) << c.path;
  }
}

// A missing parent folder is a failure and not the answer "does not exist". The error text names
// the folder with its slash, since the folder is what could not be read.
TEST_F(FtpServerTest, FileExistsInAMissingFolder) {
  auto ftp = client();
  bool found = true;
  EXPECT_FALSE(ftp->fileExists("/var/opt/none/file", found));
  EXPECT_TRUE(found);
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_REMOTE_PATH_NOT_FOUND);
  EXPECT_EQ(ftp->getLastErrorText(), "/var/opt/none/");
}

// A path without any slash leaves no folder to list, so the call is refused with a log line only.
// The code and text stored by the earlier rmFile must still be there afterwards.
TEST_F(FtpServerTest, FileExistsNeedsAFolderPart) {
  auto ftp = client();
  ASSERT_FALSE(ftp->rmFile("/var/opt/ostrelin/data/none"));  // leaves a code and a text
  bool found = true;
  EXPECT_FALSE(ftp->fileExists("file.bin", found));
  EXPECT_TRUE(found);
  EXPECT_TRUE(anyLineHas(takeLog(), "][CurlFTP::fileExists] Failed to check file existance (only absolute paths): "
                                    "file.bin"));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_REMOVE_REMOTE_FILE_ERROR);
  EXPECT_EQ(ftp->getLastErrorText(), "/var/opt/ostrelin/data/none");
}

// ---------------------------------------------------------------- folder commands

TEST_F(FtpServerTest, MkDirCreatesAndRefusesAnExistingFolder) {
  auto ftp = client();
  ASSERT_TRUE(ftp->mkDir("/var/opt/ostrelin/data/new folder"));
  EXPECT_TRUE(std::filesystem::is_directory(server().local("/var/opt/ostrelin/data/new folder")));
  // The second call names a folder that now exists, which is an error here and not a silent
  // success. The 21 in the log is libcurl's code for a command the server refused.
  EXPECT_FALSE(ftp->mkDir("/var/opt/ostrelin/data/new folder"));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_CREATE_REMOTE_DIR_ERROR);
  EXPECT_EQ(ftp->getLastErrorText(), "/var/opt/ostrelin/data/new folder");
  EXPECT_TRUE(anyLineHas(takeLog(), "][CurlFTP::mkDir] Failed to create FTP directory: /var/opt/ostrelin/data/new "
                                    "folder - CURL returned 21"));
}

// An unanswered command gets the time-out code and not FTP_CREATE_REMOTE_DIR_ERROR, so a caller
// can tell a silent server from a refusal.
TEST_F(FtpServerTest, MkDirThatIsNeverAnsweredIsATimeOut) {
  FtpFaults f;
  f.stall.push_back("MKD");
  server().setFaults(f);
  fastTimeOuts();
  auto ftp = client();
  EXPECT_FALSE(ftp->mkDir("/var/opt/ostrelin/data/slow"));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_SERVER_NOT_FOUND);
}

TEST_F(FtpServerTest, RmFileRemovesAndReportsAMissingFile) {
  serve("/var/opt/ostrelin/data/old.bin", "x");
  auto ftp = client();
  ASSERT_TRUE(ftp->rmFile("/var/opt/ostrelin/data/old.bin"));
  EXPECT_FALSE(std::filesystem::exists(server().local("/var/opt/ostrelin/data/old.bin")));
  // The same path again, now gone: removing a missing file is reported as a failure.
  EXPECT_FALSE(ftp->rmFile("/var/opt/ostrelin/data/old.bin"));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_REMOVE_REMOTE_FILE_ERROR);
  const std::vector<std::string> log = takeLog();
  EXPECT_TRUE(anyLineHas(log, "][CurlFTP::rmFile] Failed to remove remote file: /var/opt/ostrelin/data/old.bin CURL "
                              "return: 21"));
  EXPECT_TRUE(anyLineHas(log, "][CurlFTP::rmFile] curl_easy_strerror: "));
}

// Without recursion the outcome depends on the content: the full folder stays with its file, the
// empty one goes.
TEST_F(FtpServerTest, RmDirWithoutRecursionRefusesAFullFolder) {
  serve("/var/opt/ostrelin/data/full/a", "x");
  std::filesystem::create_directories(server().local("/var/opt/ostrelin/data/empty"));
  auto ftp = client();
  EXPECT_FALSE(ftp->rmDir("/var/opt/ostrelin/data/full", false));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_REMOVE_REMOTE_DIR_ERROR);
  EXPECT_EQ(ftp->getLastErrorText(), "/var/opt/ostrelin/data/full");
  EXPECT_TRUE(std::filesystem::exists(server().local("/var/opt/ostrelin/data/full/a")));
  EXPECT_TRUE(ftp->rmDir("/var/opt/ostrelin/data/empty", false));
  EXPECT_FALSE(std::filesystem::exists(server().local("/var/opt/ostrelin/data/empty")));
}

// FTP's RMD normally refuses a folder that still has entries, so each folder's content must be
// removed before the folder. The test checks both the tree left on disk and the order of the
// commands.
TEST_F(FtpServerTest, RmDirRecursiveRemovesTheTreeDepthFirst) {
  const std::string run = "/var/opt/ostrelin/data/run";
  serve(run + "/a.bin", "a");
  serve(run + "/sub/b.bin", "b");
  serve(run + "/sub/deeper/c.bin", "c");
  std::filesystem::create_directories(server().local(run + "/empty"));
  // The link points out of the tree being removed. It has to be deleted as an entry of its own;
  // descending into it would remove the file in etc.
  std::filesystem::create_symlink(server().local("/var/opt/ostrelin/etc"), server().local(run + "/link"));
  serve("/var/opt/ostrelin/etc/kept", "the link's target is not followed");
  auto ftp = client();
  ASSERT_TRUE(ftp->rmDir(run, true));
  EXPECT_FALSE(std::filesystem::exists(server().local(run)));
  EXPECT_TRUE(std::filesystem::exists(server().local("/var/opt/ostrelin/etc/kept")));

  // Keeps just the removal commands, in the order the server received them.
  std::vector<std::string> removals;
  for (const std::string& c : server().commands())
    if (c.rfind("RMD ", 0) == 0 || c.rfind("DELE ", 0) == 0) removals.push_back(c);
  ASSERT_FALSE(removals.empty());
  EXPECT_EQ(removals.back(), "RMD " + run + "/");
  // A command that was never sent gets the index one past the end. A missing DELE therefore cannot
  // compare as earlier than the RMD that should follow it, and the check fails.
  auto position = [&](const std::string& command) {
    return std::find(removals.begin(), removals.end(), command) - removals.begin();
  };
  EXPECT_LT(position("DELE " + run + "/sub/deeper/c.bin"), position("RMD " + run + "/sub/deeper/"));
  EXPECT_LT(position("RMD " + run + "/sub/deeper/"), position("RMD " + run + "/sub/"));
  EXPECT_LT(position("DELE " + run + "/link"), position("RMD " + run + "/"));
  EXPECT_TRUE(anyLineHas(takeLog(), "[INFO][logger7][ftp][TID="));
}

TEST_F(FtpServerTest, RmDirRecursiveFollowsNoNameWithASeparator) {
  // A listing that names an entry outside the folder must not make us remove it.
  serve("/var/opt/ostrelin/data/t/keep", "x");
  FtpFaults f;
  // Joined to the folder, this name resolves to /var/opt/ostrelin/etc: the first ".." leaves t,
  // the second leaves data.
  f.listings["/var/opt/ostrelin/data/t/"] = "drwxr-xr-x 2 u g 0 Jan 1 2020 ../../etc\r\n";
  server().setFaults(f);
  serve("/var/opt/ostrelin/etc/config.xml", "precious");
  auto ftp = client();
  EXPECT_FALSE(ftp->rmDir("/var/opt/ostrelin/data/t", true));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_REMOVE_REMOTE_DIR_ERROR);
  EXPECT_TRUE(std::filesystem::exists(server().local("/var/opt/ostrelin/etc/config.xml")));
  // The folder's own path does not contain "etc", so any command that does must have come from the
  // listed name.
  for (const std::string& c : server().commands()) EXPECT_EQ(c.find("etc"), std::string::npos) << c;
}

}  // namespace

}  // namespace CurlFTPFoldersTest
