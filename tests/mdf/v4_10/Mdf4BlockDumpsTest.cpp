// Debug dumps of the MDF 4.10 blocks: the labelled lines of each block, the hex dump of data
// bytes, and the text dumps' line ends.

#include "mdf/v4_10/ATBLOCK.h"
#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CGBLOCK.h"
#include "mdf/v4_10/CHBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "mdf/v4_10/DGBLOCK.h"
#include "mdf/v4_10/DLBLOCK.h"
#include "mdf/v4_10/DTBLOCK.h"
#include "mdf/v4_10/DZBLOCK.h"
#include "mdf/v4_10/EVBLOCK.h"
#include "mdf/v4_10/FHBLOCK.h"
#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/HLBLOCK.h"
#include "mdf/v4_10/HeaderSection.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "mdf/v4_10/MDBLOCK.h"
#include "mdf/v4_10/RDBLOCK.h"
#include "mdf/v4_10/SDBLOCK.h"
#include "mdf/v4_10/SIBLOCK.h"
#include "mdf/v4_10/SRBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"
#include "mdf/v4_10/V4BlockDumps.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

namespace mdf4test {

namespace blockdumps {

// Prints through the free function print, whose overload is chosen by the block type. Each call
// uses a new stream, so no formatting carries over from one dump to the next.
template <typename Block>
std::string dumpOf(const Block& block) {
  std::ostringstream out;
  mdf_v4_10::print(block, out);
  return out.str();
}

// Both lines bring their own line feed but none in front. An expected text therefore has to spell
// out whether the dump ended its last line before the closing one.
std::string begin(const std::string& name) { return "[DEBUG] ==================== " + name + " ===================\n"; }
std::string end(const std::string& name) { return "[DEBUG] ==================== End of " + name + " ===================\n"; }

// Numeric punctuation with a decimal comma and dots between thousands. The grouping string holds
// the character with value 3, not the digit '3', which means groups of three digits.
struct GermanPunctuation : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

} // namespace blockdumps

using blockdumps::begin;
using blockdumps::dumpOf;
using blockdumps::end;

TEST(Mdf4BlockDumps, EachBlockPrintsItsLabelledLines) {
  // The links are given in hex but printed in decimal: 0x1F0 becomes 496 for the file history and
  // 0x2A8 becomes 680 for the first data group. The negative UTC offset has to keep its sign.
  mdf_v4_10::HDBLOCK hd(0x1F0, 0x2A8, 1700000000123456789ull, -90, 10);
  // Shows in the dump as a DST offset of 60.
  hd.setDstOffset(true);
  hd.setFirstEventLink(0x300);
  mdf_v4_10::DLBLOCK list(false, 0x900);
  list.addData(0x100, 0);
  // This offset is 4294967296, one more than 32 bits can hold, so a narrowed offset would print as
  // 0.
  list.addData(0x200, 0x100000000ull);
  mdf_v4_10::EVBLOCK event(6, 1, 0, 2);
  event.setNameLink(0x50);
  event.addScope(0x60);
  // The scope and the two attachments each add an 8-byte link: the size of 120 is 24 header bytes,
  // 5 fixed links, these 3 and 32 bytes of data. Two attachments also show that the pointer line
  // is repeated for each one.
  event.addAttachment(0x70);
  event.addAttachment(0x78);
  event.setSyncFactor(0.5);
  event.setSyncBaseValue(-3);
  mdf_v4_10::CHBLOCK hierarchy(0);
  hierarchy.setFirstChildLink(0x18);
  // One element is three links, for DG, CG and CN. The size of 88 is 24 + 4 * 8 + 3 * 8 + 8.
  hierarchy.addElement(1, 2, 3);
  // The line feed inside the data shows that embedded text is printed as it is. No line feed is
  // added behind it, so the closing line follows the "b" directly.
  mdf_v4_10::ATBLOCK attachment("a\nb", 3);
  attachment.setFileNameLink(0x40);
  attachment.setOriginalSize(3);
  // The data bytes 01 and 2A dump as "12a", since a byte below 0x10 gets no leading zero. The
  // original block type prints as a little-endian number: "DT" is 0x5444, or 21572.
  mdf_v4_10::DZBLOCK zipped("DT", 1, "\x01\x2A", 2);
  zipped.setZipParameter(4);
  zipped.setUnzippedLength(8);
  struct Case {
    std::string name;
    std::string dump;
    std::string expected;
  };
  // The dumps are taken while this array is filled, so the blocks above have to be fully set up
  // before it. The expected texts are whole dumps, which makes a change to any label, spelling,
  // order or line end fail here. A change to the output of print therefore needs the same change
  // in these strings.
  const Case cases[] = {
      {"header section", dumpOf(mdf_v4_10::HeaderSection("DT", 29, 0)),
       begin("HeaderSection") + "mdfID = ##DT\nlength = 29\nlink_count = 0\n" + end("HeaderSection")},
      {"identification", dumpOf(mdf_v4_10::IDBLOCK("PRG 1.0 ")),
       begin("IDBLOCK") + "file identifier = MDF     \nformat identifier = 4.10    \nprogramm identfier = PRG 1.0 \n"
                          "version number = 410\n" + end("IDBLOCK")},
      {"header", dumpOf(hd),
       begin("HDBLOCK") + "block size = 104\nfirst data group block (pointer) = 680\n"
                          "first file history block (pointer) = 496\nfirst channel hierarchy block (pointer) = 0\n"
                          "first attachement block (pointer) = 0\nfirst event block (pointer) = 768\n"
                          "file comment (pointer) = 0\nstart time = 1700000000123456789\nUTC time offset = -90\n"
                          "DST time offset = 60\ntime flags = 2\ntime quality class = 10\nflags = 0\n"
                          "start angle = 0\nstart distance = 0\n" + end("HDBLOCK")},
      {"file history", dumpOf(mdf_v4_10::FHBLOCK(0x400, 1600000000000000000ull, 60, 0)),
       begin("FHBLOCK") + "block size = 56\nnext file history block (pointer) = 0\nfile comment (pointer) = 1024\n"
                          "time = 1600000000000000000\nUTC time offset = 60\nDST time offset = 0\ntime flags = 2\n" +
           end("FHBLOCK")},
      {"data list", dumpOf(list),
       begin("DLBLOCK") + "block size = 72\nnext DL block = 2304\nequal length flag = 0\nequal length value = 0\n"
                          "data + offset pairs:\ndata ptr = 256, offset = 0\ndata ptr = 512, offset = 4294967296\n" +
           end("DLBLOCK")},
      {"header list", dumpOf(mdf_v4_10::HLBLOCK(0x40, true, 1)),
       begin("HLBLOCK") + "block size = 40\nfirst dl block = 64\nequal length = 1\nzip type = 1\n" + end("HLBLOCK")},
      {"zipped data", dumpOf(zipped),
       begin("DZBLOCK") + "block size = 50\norig block type = 21572\nzip type = 1\nzip parameter = 4\n"
                          "original size = 8\nzipped data size = 2\ndata hex dump: 12a" + end("DZBLOCK")},
      {"event", dumpOf(event),
       begin("EVBLOCK") + "block size = 120\nnext event block (pointer) = 0\nparent event (pointer) = 0\n"
                          "event range (pointer) = 0\nevent name tx (pointer) = 80\ncomment md (pointer) = 0\n"
                          "flags = postProcessed(0)\ntype = 6\nsyncType = 1\nrangeType = 0\ncause = 2\n"
                          "creator index = 0\nsyncbaseValue = -3\nsyncbaseFactor = 0.5\nscope cnt = 1\n"
                          "scope pointer = 96\nattachement cnt = 2\nattachement pointer = 112\n"
                          "attachement pointer = 120\n" + end("EVBLOCK")},
      {"hierarchy", dumpOf(hierarchy),
       begin("CHBLOCK") + "block size = 88\nnext file ch history block (pointer) = 0\n"
                          "first (sibling) file ch history block (pointer) = 24\nname text (pointer) = 0\n"
                          "file comment (pointer) = 0\nelement count = 1\nelement DG (pointer) = 1\n"
                          "element CG (pointer) = 2\nelement CN (pointer) = 3\ntype = 0\n" + end("CHBLOCK")},
      {"attachment without checksum", dumpOf(attachment),
       begin("ATBLOCK") + "block size = 99\nnext attached block (pointer) = 0\nfilename text (pointer) = 64\n"
                          "mimetype text (pointer) = 0\ncomment md (pointer) = 0\n"
                          "flags = embedded(1), compressed(0), md5(0)\ncreator index = 0\noriginal size = 3\n"
                          "embedded size = 3\nembedded text data = \na\nb" + end("ATBLOCK")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dump, c.expected) << c.name;
  }
}

TEST(Mdf4BlockDumps, DataBytesAreHexWithoutSeparatorAndNumbersAfterThemStayDecimal) {
  // All four blocks share one stream, so a hex setting left behind by one dump would show in the
  // sizes of the next.
  std::ostringstream out;
  // 0A prints as "a" and FF as "ff", giving "aff" with nothing between the bytes and no line feed
  // behind them.
  mdf_v4_10::print(mdf_v4_10::DTBLOCK("\x0A\xFF", 2), out);
  mdf_v4_10::print(mdf_v4_10::SDBLOCK("\x10", 1), out);
  // Without data the label still appears, followed directly by the closing line.
  mdf_v4_10::print(mdf_v4_10::RDBLOCK(), out);
  // The link 26 is chosen because it looks different in hex: it would print as 1a if the base had
  // not returned to decimal.
  mdf_v4_10::print(mdf_v4_10::HLBLOCK(26, false, 0), out);
  EXPECT_EQ(out.str(), begin("DTBLOCK") + "block size = 26\ndata size = 2\ndata hex dump: aff" + end("DTBLOCK") +
                           begin("SDBLOCK") + "block size = 25\ndata size = 1\ndata hex dump: 10" + end("SDBLOCK") +
                           begin("RDBLOCK") + "block size = 24\ndata size = 0\ndata hex dump: " + end("RDBLOCK") +
                           begin("HLBLOCK") + "block size = 40\nfirst dl block = 26\nequal length = 0\nzip type = 0\n" +
                           end("HLBLOCK"));
  // Whatever state the caller left the stream in.
  std::ostringstream hexStream;
  // With these flags a plain insertion of 26 would print 0x1a. The print function has to set the
  // base it needs and can't rely on the stream's defaults.
  hexStream << std::hex << std::showbase;
  mdf_v4_10::print(mdf_v4_10::HeaderSection("DT", 26, 0), hexStream);
  EXPECT_NE(hexStream.str().find("length = 26\n"), std::string::npos) << hexStream.str();
}

TEST(Mdf4BlockDumps, TextDumpsEndTheirLastLineOnce) {
  // The checksum is set together with its valid flag. The attachment in the first test has
  // neither, and its expected dump has no checksum line.
  mdf_v4_10::ATBLOCK checked;
  checked.setMd5Valid(true);
  // Sixteen characters fill the 16-byte checksum. They come back as the same characters, so the
  // dump writes them as text and not as hex digits.
  checked.setMd5("0123456789abcdef");
  struct Case {
    std::string name;
    std::string dump;
    std::string expected;
  };
  // A TX dump adds a line feed only when the text doesn't end in one, so an empty text gives one
  // blank line. An MD dump adds none, and its closing line follows the text directly. The sizes
  // count a zero byte behind the text: 24 + 10 + 1 = 35, 24 + 3 + 1 = 28 and 24 + 0 + 1 = 25.
  const Case cases[] = {
      {"TX ending in a line feed", dumpOf(mdf_v4_10::TXBLOCK("two\nlines\n", 10)),
       begin("TXBLOCK") + "block size = 35\ntext data = \ntwo\nlines\n" + end("TXBLOCK")},
      {"TX without one", dumpOf(mdf_v4_10::TXBLOCK("rpm", 3)),
       begin("TXBLOCK") + "block size = 28\ntext data = \nrpm\n" + end("TXBLOCK")},
      {"empty TX", dumpOf(mdf_v4_10::TXBLOCK()), begin("TXBLOCK") + "block size = 25\ntext data = \n\n" + end("TXBLOCK")},
      {"MD", dumpOf(mdf_v4_10::MDBLOCK("<TX>x</TX>", 10)),
       begin("MDBLOCK") + "block size = 35\ntext data = \n<TX>x</TX>" + end("MDBLOCK")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dump, c.expected) << c.name;
  }
  const std::string dump = dumpOf(checked);
  // Searching with the neighbouring lines fixes the place of the checksum between creator index
  // and original size.
  EXPECT_NE(dump.find("\ncreator index = 0\nmd5 checksum = 0123456789abcdef\noriginal size = 0\n"), std::string::npos)
      << dump;
}

TEST(Mdf4BlockDumps, ChannelStructureBlocksPrintTheirLabelledLines) {
  // The links 0x100 and 0x108 are the next channel and the name, printed as 256 and 264.
  mdf_v4_10::CNBLOCK channel(2, 1, 4, 0x100, 0x108, 0);
  channel.setBitCount(64);
  channel.setByteOffset(3);
  // These flags come from all three flag lines of the dump. Each prints as 1 among zeros, so a
  // flag printed under the wrong label would be noticed.
  channel.setInvalidationBitFlag(true);
  channel.setLimitRangeValidFlag(true);
  channel.setVirtualFlag(true);
  channel.setMonotonousFlag(true);
  // Setting the limits of the value range doesn't set its valid flag: the dump shows
  // valueRangeValid(0) and still prints -1.5 and 2.5. The limit range is the reverse, with its
  // flag set and both limits 0.
  channel.setValueRangeMin(-1.5);
  channel.setValueRangeMax(2.5);
  mdf_v4_10::CGBLOCK group;
  group.setRecordId(7);
  group.setCycleCount(12);
  group.setBusEventFlag(true);
  group.setPathSeparator(46);
  group.setDataBytes(8);
  mdf_v4_10::CCBLOCK linear(0);
  // setLinear stores two values and the dump shows conversion type 1. They bring the size to 96:
  // 24 header bytes, 4 links, 24 bytes of data and 2 * 8. The second prints as 1e-09, the stream's
  // default form for so small a number.
  linear.setLinear(0, 1e-9);
  linear.setPhysicalRangeValid(true);
  struct Case {
    std::string name;
    std::string dump;
    std::string expected;
  };
  // As the cases hold finished strings, the channel can be changed after this array without
  // affecting its entry.
  const Case cases[] = {
      {"channel without attachments", dumpOf(channel),
       begin("CNBLOCK") + "block size = 160\nnext channel block = 256\ncomposition block = 0\nname tx block = 264\n"
                          "source si block = 0\nchannel conversion block = 0\ndata block = 0\nunit block = 0\n"
                          "comment block = 0\nchannel type = 2\nsync type = 1\ndata type = 4\nbit offset = 0\n"
                          "byte offset = 3\nbit count = 64\n"
                          "flags: invalid(0), invalidationBit(1), precisionValid(0), valueRangeValid(0), limitRangeValid(1)\n"
                          "flags 2: extendedLimitRangeValid(0), discreteValue(0), calibration(0), calculated(0), virtual(1)\n"
                          "flags 3: busEvent(0), monotonous(1), defaultXAxis(0)\ninvalid bit pos = 0\n"
                          "precision = 255\nvalue range min = -1.5 max = 2.5\nlimit min = 0 max = 0\n"
                          "limit extended range min = 0 max = 0\nattachements : 0\n" + end("CNBLOCK")},
      {"channel group", dumpOf(group),
       begin("CGBLOCK") + "block size = 104\nnext channel group block = 0\nfirst channel block = 0\n"
                          "acq name tx block = 0\nacq source si block = 0\nfirst sr block = 0\ncomment block = 0\n"
                          "record id = 7\ncycle cnt = 12\nflags : vlsd(0), busEvent(1), plainBusEventChannel(0)\n"
                          "path separator = 46\nsize of data records = 8\nsize of invalid bytes = 0\n" + end("CGBLOCK")},
      {"linear conversion", dumpOf(linear),
       begin("CCBLOCK") + "block size = 96\nname tx block = 0\nunit tx block = 0\ncomment block = 0\n"
                          "inverse cc block = 0\nconversion type = 1\nprecision valid = 0\nprecision = 255\n"
                          "status string = 0\nphysical value range valid = 1\nminimum physical signal value = 0\n"
                          "maximum physical signal value = 0\nref count = 0\nval count = 2\nValue = 0\nValue = 1e-09\n" +
           end("CCBLOCK")},
      {"data group", dumpOf(mdf_v4_10::DGBLOCK(0, 0x40, 0x80, 1)),
       begin("DGBLOCK") + "block size = 64\nnext data group block = 0\nfirst channel group block = 64\n"
                          "data block = 128\ncomment block = 0\nrecord ID size = 1\n" + end("DGBLOCK")},
      {"source", dumpOf(mdf_v4_10::SIBLOCK(2, 2, true, 0x10, 0x18)),
       begin("SIBLOCK") + "block size = 56\ntx name block = 16\ntx path block = 24\ncomment block = 0\n"
                          "source type = 2\nbus type = 2\nsimulated = 1\n" + end("SIBLOCK")},
      {"sample reduction", dumpOf(mdf_v4_10::SRBLOCK(5, 0.1, 1, 0x20, 0x28)),
       begin("SRBLOCK") + "block size = 64\nnext sr block = 40\ndata block = 32\ncycle count = 5\ninterval = 0.1\n"
                          "sync type = 1\ninvalidationByteFlag = 0\n" + end("SRBLOCK")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dump, c.expected) << c.name;
  }
  // The attachment adds one link and the default x axis three, so the size grows from 160 to 160 +
  // 4 * 8 = 192. The x axis lines are missing from the dump above and appear only once the axis is
  // set.
  channel.addAttachment(0x300);
  channel.setDefaultXAxis(0x400, 0x408, 0x410);
  const std::string dump = dumpOf(channel);
  EXPECT_NE(dump.find("block size = 192\n"), std::string::npos) << dump;
  // Ending the search text with the closing line shows that the x axis links are the last thing
  // printed.
  EXPECT_NE(dump.find("\nattachements : 1\nattachement:768\ndefaultXAxis DG : 1024\ndefaultXAxis CG : 1032\n"
                      "defaultXAxis CN : 1040\n" + end("CNBLOCK")),
            std::string::npos)
      << dump;
}

TEST(Mdf4BlockDumps, NumbersIgnoreTheStreamsLocale) {
  // A stream with German number punctuation would print 1.234.567 and 1.234,5.
  std::ostringstream out;
  // The locale takes ownership of the facet and deletes it with its last copy, so the plain new
  // needs no matching delete.
  out.imbue(std::locale(std::locale::classic(), new blockdumps::GermanPunctuation));
  mdf_v4_10::EVBLOCK event(6, 1, 0, 2);
  // 1234.5 would expose a decimal comma and 1234567 the grouping dots, so both kinds of number are
  // covered by a single dump.
  event.setSyncFactor(1234.5);
  event.setSyncBaseValue(1234567);
  mdf_v4_10::print(event, out);
  EXPECT_NE(out.str().find("syncbaseValue = 1234567\nsyncbaseFactor = 1234.5\n"), std::string::npos) << out.str();
}

} // namespace mdf4test
