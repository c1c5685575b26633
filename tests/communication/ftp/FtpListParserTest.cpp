/*
 * Feeds single directory-listing lines to parseFtpListLine and compares the entry it fills with a
 * table of expected values. The table is grouped by listing style, from UNIX long form through
 * EPLF, VMS and MS-DOS to lines of no known style, and one parameterized body runs its rows. A
 * separate test passes a null line, which a row cannot hold because its line is a std::string.
 */
#include "communication/ftp/FtpListParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace FtpListParserTest {

namespace {

// What a line should give; `accepted` false means result 0 and nothing else is checked.
struct ListLineCase {
  const char* label;
  std::string line;
  bool accepted;
  std::string name;
  // Both flags are 1 or 0 where the line settles the kind of entry: 1 and 0 for a directory, 0 and
  // 1 for a file, 0 and 0 for the device node. The link row expects 2 in both, since its line does
  // not tell what the target is.
  int32_t tryCwd;
  int32_t tryRetr;
  // With 1 the size is compared. Rows with 0 leave it unchecked, so their size of 0 is only a
  // filler.
  int32_t sizeType;
  int64_t size;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label instead of a
// raw byte dump of the struct.
void PrintTo(const ListLineCase& c, std::ostream* os) { *os << c.label; }

class ListLineTest : public ::testing::TestWithParam<ListLineCase> {};

TEST_P(ListLineTest, ParsesAsExpected) {
  const ListLineCase& c = GetParam();
  // The line lives in a buffer of exactly its length, so ASan sees any read past its end.
  std::unique_ptr<char[]> buffer(new char[c.line.size()]);
  // For the empty row this copies nothing, yet the buffer pointer is still not null, so that row
  // tests a length of zero and not a missing line.
  std::memcpy(buffer.get(), c.line.data(), c.line.size());
  FtpListEntry e;
  // No row expects 99, so an accepted line whose parse left this field alone would fail below.
  e.tryCwd = 99;  // every field is cleared by the parse
  const int result = parseFtpListLine(e, buffer.get(), c.line.size());
  ASSERT_EQ(result, c.accepted ? 1 : 0);
  if (!c.accepted) return;
  ASSERT_NE(e.name, nullptr);
  // The name points into the caller's buffer and is not a copy. It has no terminating zero, so
  // nameLength must bound each use, and the buffer must outlive the entry.
  EXPECT_GE(e.name, buffer.get());
  EXPECT_LE(e.name + e.nameLength, buffer.get() + c.line.size());
  EXPECT_EQ(std::string(e.name, static_cast<size_t>(e.nameLength)), c.name);
  EXPECT_EQ(e.tryCwd, c.tryCwd);
  EXPECT_EQ(e.tryRetr, c.tryRetr);
  EXPECT_EQ(e.sizeType, c.sizeType);
  if (c.sizeType == 1) {
    EXPECT_EQ(e.size, c.size);
  }
}

// How much of a line becomes the name depends on the style. In UNIX lines one blank ends the time,
// so "09:05  two" gives " two", while NetWare lines lose all leading blanks. VMS names lose the
// version, and directories also ".DIR": "CORE.DIR;1" gives "CORE", but "00README.TXT;1" keeps
// ".TXT". The size of a UNIX line is the number just before the month, hence 64 for the device
// node's "4,  64".
const ListLineCase kCases[] = {
    // UNIX long form
    {"unix_directory", "drwxr-xr-x    2 root     root         4096 Jan 10 12:30 data", true, "data", 1, 0, 1, 4096},
    {"unix_file_with_year_and_inner_blank", "-rw-r--r--   1 krnx  users   123456 Mar  3  2019 trace 1.bin", true,
     "trace 1.bin", 0, 1, 1, 123456},
    {"unix_link_cut_before_arrow", "lrwxrwxrwx   1 root  root  11 Feb 29 08:05 current -> data/run42", true, "current",
     2, 2, 1, 11},
    {"unix_time_with_one_digit_hour", "-rw-r--r--   1 u g 7 jAN 1 9:05 a", true, "a", 0, 1, 1, 7},
    {"unix_blanks_before_name_belong_to_it", "-rw-r--r--   1 u g 7 Jan 1 09:05  two", true, " two", 0, 1, 1, 7},
    {"unix_field_after_day_too_short", "-rw-r--r--   1 u g 7 Jan 1 12 name", false, "", 0, 0, 0, 0},
    {"unix_no_month", "-rw-r--r--   1 u g 7 Foo 1 12:00 name", false, "", 0, 0, 0, 0},
    {"unix_size_is_last_number_before_month", "-rw-r--r-- 1 owner group extra 77 Dec 31 23:59 x.log", true, "x.log",
     0, 1, 1, 77},
    {"unix_group_missing", "-rw-r--r-- 1 owner 77 Dec 31 23:59 x.log", true, "x.log", 0, 1, 1, 77},
    {"unix_size_of_4_gib", "-rw-r--r-- 1 u g 4294967296 Jan 1 2020 big.bin", true, "big.bin", 0, 1, 1,
     4294967296LL},
    {"unix_size_not_a_number", "-rw-r--r-- 1 u g 12x Jan 1 2020 odd", true, "odd", 0, 1, 0, 0},
    {"unix_device_node", "crw-rw----   1 root  tty   4,  64 Jan 10 12:30 ttyS0", true, "ttyS0", 0, 0, 1, 64},
    {"unix_no_name_after_year", "-rw-r--r-- 1 u g 7 Jan 1 2020 ", false, "", 0, 0, 0, 0},
    {"unix_line_ends_in_time", "-rw-r--r-- 1 u g 7 Jan 1 2020", false, "", 0, 0, 0, 0},
    {"macintosh_folder", "drwxrwxr-x               folder        2 May 10  1996 network", true, "network", 1, 0, 1,
     2},
    {"netware_leading_blanks_removed", "d [RWCEAFMS] owner                512 Jan 10 12:30    Projects", true,
     "Projects", 1, 0, 1, 512},
    {"netware_blank_second_character", "- [RWCEAFMS] owner  1024 Jan 10 12:30    notes.txt", true, "notes.txt", 0, 1,
     1, 1024},
    {"summary_line", "total 24", false, "", 0, 0, 0, 0},

    // EPLF
    {"eplf_directory", "+i8388621.29609,m824255902,/,\tdev", true, "dev", 1, 0, 0, 0},
    {"eplf_file", "+i8388621.44468,m839956783,r,s10376,\tRFCEPLF", true, "RFCEPLF", 0, 1, 1, 10376},
    {"eplf_without_tab", "+i8388621.44468,m839956783,r,s10376,", false, "", 0, 0, 0, 0},
    {"eplf_empty_name", "+r,s3,\t", false, "", 0, 0, 0, 0},

    // MultiNet/VMS
    {"vms_directory", "CORE.DIR;1      1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)", true, "CORE", 1, 0, 0, 0},
    {"vms_file", "00README.TXT;1      2 30-DEC-1996 17:44 [SYSTEM] (RWED,RWED,RE,RE)", true, "00README.TXT", 0, 1, 0,
     0},
    {"vms_bad_month", "CORE.DIR;1      1  8-XYZ-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)", false, "", 0, 0, 0, 0},
    {"vms_cut_after_date", "CORE.DIR;1      1  8-SEP-1996", false, "", 0, 0, 0, 0},
    {"vms_empty_name", ";1      1  8-SEP-1996 16:09 [SYSTEM]", false, "", 0, 0, 0, 0},

    // MS-DOS
    {"msdos_directory", "04-27-00  09:09PM       <DIR>          archive", true, "archive", 1, 0, 0, 0},
    {"msdos_file", "04-14-00  03:47PM                  589 readme.htm", true, "readme.htm", 0, 1, 1, 589},
    {"msdos_name_with_blanks", "04-14-00  03:47AM                  5 two words.txt", true, "two words.txt", 0, 1, 1,
     5},
    {"msdos_24_hour_time", "04-14-00  15:47                  589 readme.htm", false, "", 0, 0, 0, 0},
    {"msdos_no_name", "04-14-00  03:47PM                  589", false, "", 0, 0, 0, 0},

    // Neither
    {"empty", "", false, "", 0, 0, 0, 0},
    {"one_character", "d", false, "", 0, 0, 0, 0},
    {"plain_text", "hello world", false, "", 0, 0, 0, 0},
};

// The label becomes the last part of the test name, so a new row needs a unique one made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Styles, ListLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The length of 10 matters: with 0 the line could be refused for being empty, and the null check
// would go untested.
TEST(FtpListParser, NullLineIsRejected) {
  FtpListEntry e;
  EXPECT_EQ(parseFtpListLine(e, nullptr, 10), 0);
}

}  // namespace

}  // namespace FtpListParserTest
