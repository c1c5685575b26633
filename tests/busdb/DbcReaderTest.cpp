/*
 * Runs DBC texts through the reader along two paths and compares what comes out. Texts held in
 * memory go through readDbc, which hands back the messages and a report of problems; files written
 * to a temporary folder go through CanDataBase::loadFile, whose problems are looked up in the
 * captured log. Most checks compare two renderings: describe turns messages into lines of text,
 * and problemLines reduces the report to levels and line numbers such as "W3 E5". describe lists
 * signals by name, while a message straight from the reader holds them in file order, so expected
 * texts and index accesses can name signals in different orders. Larger tests cover references
 * across a big file, texts shared between signals, and signals that outlive their messages.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DbcTestSupport.h"
#include "busdb/CanDataBase.h"
#include "busdb/CanPositionField.h"
#include "busdb/DbcParser.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using dbctest::describe;
using dbctest::problemLines;
using dbctest::problemTexts;
using dbctest::readDbc;

// The file the CCP/XCP set-up writes for a command and a data message, line ends CR LF.
const char* const kCcpFile =
    "VERSION \"\"\r\n\r\n\r\nNS_ :\r\n\tNS_DESC_\r\n\tCM_\r\n\tBA_DEF_\r\n\tBA_\r\n\tVAL_\r\n\tCAT_DEF_\r\n"
    "\tCAT_\r\n\tFILTER\r\n\tBA_DEF_DEF_\r\n\tEV_DATA_\r\n\tENVVAR_DATA_\r\n\tSGTYPE_\r\n\tSGTYPE_VAL_\r\n"
    "\tBA_DEF_SGTYPE_\r\n\tBA_SGTYPE_\r\n\tSIG_TYPE_REF_\r\n\tVAL_TABLE_\r\n\tSIG_GROUP_\r\n\tSIG_VALTYPE_\r\n"
    "\tSIGTYPE_VALTYPE_\r\n\tBO_TX_BU_\r\n\tBA_DEF_REL_\r\n\tBA_REL_\r\n\tBA_DEF_DEF_REL_\r\n\tBU_SG_REL_\r\n"
    "\tBU_EV_REL_\r\n\tBU_BO_REL_\r\n\r\nBS_:\r\n\r\nBU_: \r\n\r\n"
    "BO_ 1792 CRO_Demo: 8 Vector__XXX\r\n"
    " SG_ CTR : 8|8@1+ (1,0) [0|0] \"\" Vector__XXX\r\n"
    " SG_ CMD : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\r\n\r\n"
    "BO_ 1793 DTO_Demo: 8 Vector__XXX\r\n"
    " SG_ Speed m2 : 40|16@1+ (0.01,0) [0|655.35] \"km/h\" Vector__XXX\r\n"
    " SG_ Ratio m1 : 8|32@1+ (1,0) [0|0] \"\" Vector__XXX\r\n"
    " SG_ PID M : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\r\n\r\n\r\n\r\n"
    "CM_ BO_ 1792 \"Command Receive Object\";\r\n"
    "CM_ SG_ 1792 CTR \"command counter\";\r\n"
    "CM_ SG_ 1792 CMD \"command code\";\r\n"
    "VAL_ 1792 CMD 254 \"DISCONNECT\" 255 \"CONNECT\";\r\n"
    "SIG_VALTYPE_ 1793 Ratio : 1;\r\n";

TEST(DbcReaderTest, ReadsTheFileOfTheMeasurementSetUp) {
  const dbctest::Read read = readDbc(kCcpFile);
  // The indented list under NS_ holds words such as CM_ and VAL_ that also begin statements. An
  // empty problem text shows that they are passed over as names and not reported as broken
  // statements.
  EXPECT_EQ(problemTexts(read.report), "");
  // The placeholder Vector__XXX comes out as an empty tx and rx. Ratio is written as unsigned (1+)
  // and turns into type f only through the SIG_VALTYPE_ line at the end of the text. The maximum
  // 655.35000000000002 is the double nearest to 655.35, printed with 17 digits.
  EXPECT_EQ(describe(read.messages),
            "frame 1792 ext=0 name=CRO_Demo size=8 tx= comment=Command Receive Object\n"
            "signal CMD start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx= comment=command code\n"
            "value CMD 254 DISCONNECT\n"
            "value CMD 255 CONNECT\n"
            "signal CTR start=8 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx= "
            "comment=command counter\n"
            "frame 1793 ext=0 name=DTO_Demo size=8 tx= comment=\n"
            "signal PID start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=M rx= comment=\n"
            "signal Ratio start=8 size=32 le=1 type=f factor=1 offset=0 min=0 max=0 unit= mux=m1 rx= comment=\n"
            "signal Speed start=40 size=16 le=1 type=u factor=0.01 offset=0 min=0 max=655.35000000000002 unit=km/h "
            "mux=m2 rx= comment=\n");
  // Signals keep the order of the file until the database sorts them.
  ASSERT_EQ(read.messages.size(), 2u);
  // Speed is the first SG_ line of its message although the rendering above lists it last, so this
  // index depends on file order.
  EXPECT_EQ(read.messages[1]->getSignals()[0]->getName(), "Speed");
  // PID stands last in its message and is found by its M mark, not by its position.
  EXPECT_EQ(read.messages[1]->getMultiplexerSignal()->getName(), "PID");
}

// CR, LF and CR LF each end a line, in statements, in texts and in the line numbers of problems;
// a line break inside a text reads as LF whichever form the file has.
TEST(DbcReaderTest, LineEndsOfEveryFormReadAlike) {
  // The comment of signal g is split over two entries, so the line end under test also falls
  // inside a quoted text. "!bad" is the one broken statement, and statements follow it to show
  // that the line count and the reading both carry on.
  const std::string lines[] = {"BO_ 9 Good: 8 N",
                               " SG_ g : 0|8@1+ (1,0) [0|0] \"\" N",
                               " SG_ h : 8|8@1+ (1,0) [0|0] \"\" N",
                               "BA_ \"GenMsgCycleTime\" BO_ 9 100;",
                               "!bad",
                               "CM_ SG_ 9 g \"two",
                               "lines\";",
                               "VAL_ 9 h 0 \"Off\" 1 \"On\" ;",
                               "BO_ 10 Next: 8 N",
                               " SG_ n : 0|8@1+ (1,0) [0|0] \"\" N"};
  // Only the comment of g depends on the line ends; everything else must come out the same for
  // each form, so it is the only parameter.
  const auto expected = [](const std::string& comment) {
    return "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
           "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=" +
           comment +
           "\n"
           "signal h start=8 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"
      "value h 0 Off\n"
      "value h 1 On\n"
      "frame 10 ext=0 name=Next size=8 tx=N comment=\n"
           "signal n start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n";
  };
  // The last form is a CR followed by CR LF. It catches a reader that would fold a run of carriage
  // returns into a single line end.
  for (const char* end : {"\n", "\r\n", "\r", "\r\r\n"}) {
    SCOPED_TRACE(dbctest::visible(end));
    std::string text;
    for (const std::string& line : lines) text += line + end;
    const dbctest::Read read = readDbc(text);
    // "\r\r\n" is two line ends: two line breaks in the text, every line number doubled.
    const bool doubled = std::string(end) == "\r\r\n";
    EXPECT_EQ(describe(read.messages), expected(doubled ? "two\\n\\nlines" : "two\\nlines"));
    EXPECT_EQ(problemLines(read.report), doubled ? "E9" : "E5");
  }
}

// The forms of the grammar, one small file each, with what the model holds afterwards.
TEST(DbcReaderTest, StatementForms) {
  // All three members are plain pointers, so a text built at run time has to live in a string that
  // outlasts the table.
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  const std::string longComment(513, 'c');
  // The table below keeps a pointer into this string through c_str(), so it must be declared
  // before the table and not be changed afterwards. The comment statement is its third line, which
  // is where the expected W3 comes from.
  const std::string longFile = "BO_ 1 M: 8 N\n SG_ s : 0|8@1+ (1,0) [0|0] \"\" N\nCM_ SG_ 1 s \"" + longComment + "\";\n";
  // Some numbers worked out: the raw value -1 is stored as 2^32 - 1 = 4294967295 and therefore
  // sorts after 4294967294. Identifier 2147483905 is 0x80000101, an extended frame with identifier
  // 0x101 = 257. In the 64-byte frame, 504 + 8 = 512 ends exactly on the last bit. The big-endian
  // start bit 455 = 56 * 8 + 7 is the top bit of byte 56, and 64 bits from there fill bytes 56 to
  // 63.
  const Case cases[] = {
      {"empty text", "", ""},
      {"no message line", "VERSION \"x\"\nNS_ :\n\tCM_\nBU_: A B\nVAL_TABLE_ T 1 \"one\" 0 \"zero\";\n", ""},
      {"no sender, no receivers",
       "BO_ 100 Engine: 8 Vector__XXX\n SG_ a : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n",
       "frame 100 ext=0 name=Engine size=8 tx= comment=\n"
       "signal a start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx= comment=\n"},
      {"receivers in order",
       "BO_ 100 Engine: 8 ECU1\n SG_ a : 0|8@1+ (1,0) [0|0] \"\" A,B\n",
       "frame 100 ext=0 name=Engine size=8 tx=ECU1 comment=\n"
       "signal a start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=A,B comment=\n"},
      {"multiplexer with and without a blank before the value",
       "BO_ 5 Mx: 8 N\n SG_ sw M : 0|8@1+ (1,0) [0|0] \"\" N\n SG_ a m2 : 8|8@1+ (1,0) [0|0] \"\" N\n"
       " SG_ b m 2 : 16|8@1+ (1,0) [0|0] \"\" N\n",
       "frame 5 ext=0 name=Mx size=8 tx=N comment=\n"
       "signal a start=8 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=m2 rx=N comment=\n"
       "signal b start=16 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=m2 rx=N comment=\n"
       "signal sw start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=M rx=N comment=\n"},
      {"big endian signed, then float by value type",
       "BO_ 5 F: 8 N\n SG_ x : 7|32@0- (0.5,-10) [-1.5e3|.5] \"\" N\nSIG_VALTYPE_ 5 x : 1;\n",
       "frame 5 ext=0 name=F size=8 tx=N comment=\n"
       "signal x start=7 size=32 le=0 type=f factor=0.5 offset=-10 min=-1500 max=0.5 unit= mux=- rx=N comment=\n"},
      {"double by value type, type 0 changes nothing",
       "BO_ 5 F: 8 N\n SG_ x : 0|64@1- (1,0) [0|0] \"\" N\n SG_ y : 0|8@1- (1,0) [0|0] \"\" N\n"
       "SIG_VALTYPE_ 5 x : 2;\nSIG_VALTYPE_ 5 y : 0;\n",
       "frame 5 ext=0 name=F size=8 tx=N comment=\n"
       "signal x start=0 size=64 le=1 type=d factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"
       "signal y start=0 size=8 le=1 type=s factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"},
      {"unit of blanks only, unit with inner blanks",
       "BO_ 5 U: 8 N\n SG_ a : 0|8@1+ (1,0) [0|0] \"   \" N\n SG_ b : 8|8@1+ (1,0) [0|0] \" km / h \" N\n",
       "frame 5 ext=0 name=U size=8 tx=N comment=\n"
       "signal a start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"
       "signal b start=8 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit=km / h mux=- rx=N comment=\n"},
      {"comments: escaped quote kept with its backslash, several lines, other objects",
       "BO_ 5 C: 8 N\n SG_ a : 0|8@1+ (1,0) [0|0] \"\" N\n"
       "CM_ \"file\";\nCM_ BU_ N \"node\";\nCM_ EV_ E \"variable\";\n"
       "CM_ BO_ 5 \"say \\\"hi\\\"\";\nCM_ SG_ 5 a \"first\nsecond\";\n",
       "frame 5 ext=0 name=C size=8 tx=N comment=say \\\"hi\\\"\n"
       "signal a start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=first\\nsecond\n"},
      {"value descriptions: first text of a value stays, -1 is its 32-bit pattern",
       "BO_ 5 V: 8 N\n SG_ a : 0|8@1- (1,0) [0|0] \"\" N\n"
       "VAL_ 5 a 1 \"one\" -1 \"minus one\" 4294967294 \"big\";\nVAL_ 5 a 1 \"uno\" 2 \"two\";\n",
       "frame 5 ext=0 name=V size=8 tx=N comment=\n"
       "signal a start=0 size=8 le=1 type=s factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"
       "value a 1 one\nvalue a 2 two\nvalue a 4294967294 big\nvalue a 4294967295 minus one\n"},
      {"environment variable value descriptions and other statements are skipped",
       "BO_ 5 S: 8 N\n SG_ a : 0|8@1+ (1,0) [0|0] \"\" N\nBO_TX_BU_ 5 : N,M;\n"
       "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\nBA_ \"GenMsgCycleTime\" BO_ 5 100;\n"
       "VAL_ EnvVar 0 \"off\" 1 \"on\";\nSIG_GROUP_ 5 G 1 : a;\nSG_MUL_VAL_ 5 a sw 1-1;\n",
       "frame 5 ext=0 name=S size=8 tx=N comment=\n"
       "signal a start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"},
      {"comments, attributes, values, groups and value types in any number of runs",
       "BO_ 5 R: 8 N\n SG_ a : 0|8@1+ (1,0) [0|0] \"\" N\n SG_ b : 0|32@1+ (1,0) [0|0] \"\" N\n"
       "CM_ SG_ 5 a \"c\";\nBA_DEF_ SG_ \"X\" INT 0 1;\nVAL_ 5 a 0 \"z\";\nSIG_GROUP_ 5 G 1 : a;\n"
       "SIG_VALTYPE_ 5 b : 1;\nBA_DEF_ SG_ \"Y\" INT 0 1;\nCM_ BO_ 5 \"late\";\n",
       "frame 5 ext=0 name=R size=8 tx=N comment=late\n"
       "signal a start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=c\n"
       "value a 0 z\n"
       "signal b start=0 size=32 le=1 type=f factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"},
      {"a signal comment of 513 characters is not stored", longFile.c_str(),
       "frame 1 ext=0 name=M size=8 tx=N comment=\n"
       "signal s start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"},
      {"CAN FD length, signals up to its last bit",
       "BO_ 2147483905 Fd: 64 N\n SG_ a : 504|8@1+ (1,0) [0|0] \"\" N\n SG_ b : 455|64@0+ (1,0) [0|0] \"\" N\n",
       "frame 257 ext=1 name=Fd size=64 tx=N comment=\n"
       "signal a start=504 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"
       "signal b start=455 size=64 le=0 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const dbctest::Read read = readDbc(c.text);
    EXPECT_EQ(describe(read.messages), c.expected);
    // The one case that expects a warning is recognised by the 513 in its name. Renaming it, or
    // using that number in the name of another case, changes which check runs.
    if (std::string(c.name).find("513") != std::string::npos) {
      EXPECT_EQ(problemLines(read.report), "W3");
    } else {
      EXPECT_EQ(problemTexts(read.report), "");
    }
  }
}

// Identifiers: bit 31 marks an extended one; attribute lines find a message by the identifier
// as written, with or without that bit; each position field carries the message's identifier.
// Real numbers read to the same double as a full decimal conversion, the short ones that take
// the quick way included: random digits around the point, signs, leading zeros, a point at
// either end, exponents and more digits than a double holds (seed printed).
TEST(DbcReaderTest, RealNumbersReadAsTheFullConversionReadsThem) {
  // The seed is fixed so that a failing number comes up again on the next run; the trace adds it
  // to the failure message.
  const uint32_t seed = 20261219;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // A count of 0 gives an empty string, which the loop below relies on for numbers that start with
  // the point.
  const auto digits = [&](size_t count) {
    std::string d;
    for (size_t i = 0; i < count; ++i) d += char('0' + random() % 10);
    return d;
  };
  // These are chosen edges. "-0" differs from "0" only in its sign bit, 9007199254740993 is 2^53 +
  // 1 and has no exact double, 1e308 is close to the largest double, and 4.9e-324 reads as the
  // smallest one above zero. "7." is the form that the loop below does not produce, a point with
  // nothing behind it.
  std::vector<std::string> numbers = {"0", "-0", "+0.5", ".25", "7.", "0.1", "0.3", "-0.000001", "123456789012345",
                                      "1234567890123456", "9007199254740993", "0.1e1", "2.5E-3", "1e308", "4.9e-324"};
  // Each number gets 0 to 11 digits before the point and 0 to 11 after it, about a third of them a
  // minus sign and about a fifth an exponent from -39 to 39.
  for (int i = 0; i < 3000; ++i) {
    const size_t before = random() % 12, after = random() % 12;
    std::string n = std::string(random() % 3 == 0 ? "-" : "") + digits(before);
    // A number without digits before the point must get at least one behind it, or the text would
    // be empty or a lone sign. With before = 0 and after = 0 this gives something like ".4"; with
    // before = 3 and after = 0 the number stays whole, like "407".
    if (after != 0 || before == 0) n += "." + digits(after == 0 ? 1 : after);
    if (random() % 5 == 0) n += "e" + std::string(random() % 2 ? "-" : "") + std::to_string(random() % 40);
    numbers.push_back(n);
  }
  std::string text = "BO_ 1 M: 8 N\n";
  // Each number becomes the factor of its own signal, all in one message. The signals share the
  // same bits, which the reader accepts without a problem.
  for (size_t i = 0; i < numbers.size(); ++i)
    text += " SG_ s" + std::to_string(i) + " : 0|8@1+ (" + numbers[i] + ",0) [0|0] \"\" N\n";
  const dbctest::Read read = readDbc(text);
  // This has to hold before any comparison by index: a single skipped signal would shift the later
  // ones against the list of numbers.
  ASSERT_EQ(read.report.errors + read.report.warnings, 0u) << problemTexts(read.report);
  ASSERT_EQ(read.messages.size(), 1u);
  const auto& signals = read.messages[0]->getSignals();
  ASSERT_EQ(signals.size(), numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    const std::string& n = numbers[i];
    // std::from_chars accepts a leading minus but not a leading plus, so the plus of "+0.5" is
    // stepped over for the reference conversion.
    const char* first = n.data() + (n[0] == '+' ? 1 : 0);
    double expected = 0;
    ASSERT_EQ(std::from_chars(first, n.data() + n.size(), expected).ec, std::errc()) << n;
    // Comparing the bit patterns demands the same double to the last bit and tells -0 from 0,
    // which == on doubles treats as equal.
    EXPECT_EQ(std::bit_cast<uint64_t>(signals[i]->getFactor()), std::bit_cast<uint64_t>(expected)) << n;
  }
}

// Follows three identifiers from the text into the message, its lookup key and the position field
// of its signal. The fields must agree with the message, because both carry the identifier and the
// addressing mode.
TEST(DbcReaderTest, IdentifiersAndTheirLookups) {
  // In hexadecimal the identifiers are 0x80000200, 0xC0000000 and 0x201. The signal comment names
  // 512 = 0x200 without bit 31; since no standard message 512 exists here, it must reach the
  // extended message Ext.
  const dbctest::Read read = readDbc(
      "BO_ 2147484160 Ext: 8 N\n SG_ e : 0|8@1+ (1,0) [0|0] \"\" N\n"
      "BO_ 3221225472 Upper: 8 N\n SG_ u : 0|8@1+ (1,0) [0|0] \"\" N\n"
      "BO_ 513 Std: 8 N\n SG_ s : 0|8@1+ (1,0) [0|0] \"\" N\n"
      "CM_ BO_ 2147484160 \"with bit 31\";\nCM_ SG_ 512 e \"without bit 31\";\nCM_ BO_ 513 \"standard\";\n");
  EXPECT_EQ(problemTexts(read.report), "");
  ASSERT_EQ(read.messages.size(), 3u);
  // canId is the identifier without its mark, while key is the 64-bit value of getId, which keeps
  // bit 31 for extended frames. So a standard and an extended message with the same number have
  // different keys.
  struct Expected {
    uint32_t canId;
    bool extended;
    uint64_t key;
    const char* comment;
  };
  // The rows follow the order of the BO_ lines, since they are compared by index with the messages
  // of the reader.
  const Expected expected[] = {{0x200, true, 0x80000200ull, "with bit 31"},
                               {0, true, 0x80000000ull, ""},  // bits 29 and 30 are dropped
                               {513, false, 513, "standard"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CanDBMessage& m = *read.messages[i];
    EXPECT_EQ(m.getCanId(), expected[i].canId);
    EXPECT_EQ(m.isExtended(), expected[i].extended);
    EXPECT_EQ(m.getId(), expected[i].key);
    EXPECT_EQ(m.getComment(), expected[i].comment);
    EXPECT_EQ(m.getAddressingMode(), expected[i].extended ? 2 : 1);
    // A signal gives out its fields through their base type, so the cast is needed to reach the
    // message identifier. The assertion after it stops the test before a null pointer would be
    // used.
    auto* field = dynamic_cast<const CanPositionField*>(m.getSignals()[0]->getPositionFields()[0]);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(m.getSignals()[0]->getPositionFieldCount(), 1u);
    EXPECT_EQ(field->getMessageId(), expected[i].key);
    EXPECT_EQ(field->getAddressingMode(), expected[i].extended ? 2 : 1);
  }
  // This is the comment whose statement wrote 512 and not 2147484160; it lands on the signal all
  // the same.
  EXPECT_EQ(read.messages[0]->getSignals()[0]->getComment(), "without bit 31");
}

// A reference whose identifier matches no key exactly (other bits above the low 29) finds the
// message read first of those with the same low 29 bits, standard or extended.
TEST(DbcReaderTest, AnInexactReferenceFindsTheFirstMessageWithItsLowBits) {
  // The messages differ only in which of the two kinds are present and which comes first; the
  // reference that follows them is the same in each case.
  struct Case {
    const char* messages;
    const char* commented;  // the message whose comment it is
  };
  // The reference used below is 536871424 = 0x20000200, whose low 29 bits are 0x200 = 512. Both
  // 512 and 2147484160 = 0x80000200 share those bits, so with both present the order of the text
  // decides.
  const Case cases[] = {
      {"BO_ 512 Std: 8 N\nBO_ 2147484160 Ext: 8 N\n", "Std"},
      {"BO_ 2147484160 Ext: 8 N\nBO_ 512 Std: 8 N\n", "Ext"},
      {"BO_ 2147484160 Ext: 8 N\n", "Ext"},
      {"BO_ 512 Std: 8 N\n", "Std"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages);
    // Bit 29 set, bit 31 clear: neither the standard nor the extended key.
    const dbctest::Read read = readDbc(std::string(c.messages) + "CM_ BO_ 536871424 \"found\";\n");
    EXPECT_EQ(problemTexts(read.report), "");
    // Checks the other message too: the comment must arrive at one message only, and the one not
    // chosen must stay without a comment.
    for (const auto& m : read.messages) EXPECT_EQ(m->getComment(), m->getName() == c.commented ? "found" : "");
  }
}

// The line of a signal named twice is told however far below its message the first one is.
TEST(DbcReaderTest, ARepeatedSignalNameTellsTheLineOfTheFirstFarBelowItsMessage) {
  // The counts go from a few lines to several hundred and include both sides of 255, the largest
  // number that one byte holds.
  for (const int before : {3, 254, 255, 256, 700}) {
    SCOPED_TRACE(before);
    std::string text = "BO_ 1 M: 8 N\n";
    for (int i = 0; i < before; ++i) text += " SG_ S" + std::to_string(i) + " : 0|1@1+ (1,0) [0|1] \"\" N\n";
    // The empty line before the first Twice keeps line numbers and signal positions apart: a line
    // worked out from the position of the signal in its message would be one too small.
    text += "\n SG_ Twice : 0|1@1+ (1,0) [0|1] \"\" N\n SG_ Twice : 1|1@1+ (1,0) [0|1] \"\" N\n";
    const dbctest::Read read = readDbc(text);
    const std::string firstLine = std::to_string(before + 3);
    // The semicolon belongs to the searched text, so that a line number which merely begins with
    // the expected digits does not match.
    EXPECT_NE(problemTexts(read.report).find("the name is also used on line " + firstLine + ";"), std::string::npos)
        << problemTexts(read.report);
  }
}

// Hostile and broken texts: each bad statement is reported with its line and skipped whole;
// everything else is still read.
TEST(DbcReaderTest, BadStatementsAreReportedAndSkipped) {
  // The texts are std::string because they are put together from pieces and one of them contains
  // zero bytes, which a plain C string could not carry past the first.
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // what is read
    const char* problems;  // levels and lines
    const char* wording;   // part of the first problem's text
  };
  const char* const kGood = "BO_ 9 Good: 8 N\n SG_ g : 0|8@1+ (1,0) [0|0] \"\" N\n";
  // What remains when the bad statement adds nothing; many cases expect exactly this text.
  const char* const kGoodRead =
      "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
      "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n";
  // A std::string copy, because the cases join pieces with + and two plain literals cannot be
  // added.
  const std::string good = kGood;
  // Together with tail this makes a signal line around the part under test: sg + "s : 300|8@1+" +
  // tail. Appended to good, such a line belongs to message 9.
  const std::string sg = " SG_ ";
  const std::string tail = " (1,0) [0|0] \"\" N\n";
  // E marks a skipped statement; the W cases range from a kept signal to a reference without a
  // target. A refused message takes its signal lines with it without a further problem, hence a
  // lone E1 for "BO_ 2048". Problems that concern the whole message, such as a missing switch,
  // carry the line of its BO_ statement (W1). Two worked limits: the big-endian signal 56|16
  // starts at the lowest bit of byte 7, so only 1 of its 16 bits fits; a 2-bit switch counts to 3,
  // so m4 cannot occur.
  const Case cases[] = {
      {"text cut inside a signal line", good + "BO_ 10 Cut: 8 N\n SG_ c : 0|8@1+ (1,",
       std::string(kGoodRead) + "frame 10 ext=0 name=Cut size=8 tx=N comment=\n", "E4", "signal \"c\" skipped: offset expected"},
      {"signal name that is no identifier", good + "BO_ 10 Odd: 8 N\n SG_ 1st_speed : 0|8@1+" + tail,
       std::string(kGoodRead) + "frame 10 ext=0 name=Odd size=8 tx=N comment=\n", "E4",
       "signal \"1st_speed\" skipped: signal name expected"},
      {"text cut inside a comment", good + "CM_ SG_ 9 g \"no end", kGoodRead, "E3",
       "comment is not closed by a double quote"},
      {"message identifier above 32 bits", "BO_ 4294967296 Big: 8 N\n SG_ x : 0|8@1+" + tail + good, kGoodRead, "E1",
       "message identifier is out of range"},
      {"standard identifier above 11 bits", "BO_ 2048 Big: 8 N\n SG_ x : 0|8@1+" + tail + good, kGoodRead, "E1",
       "standard identifier 2048"},
      {"data length above 64", "BO_ 10 Long: 300 N\n SG_ x : 0|8@1+" + tail + good, kGoodRead, "E1",
       "data length 300 is above 64 bytes"},
      {"start bit outside the frame: kept and reported", good + sg + "s : 300|8@1+" + tail,
       std::string(kGoodRead) +
           "signal s start=300 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n",
       "W3", "start bit 300 and length 8 (little endian) lie outside the 8-byte frame; kept"},
      {"big-endian signal running past the end: kept and reported", good + sg + "s : 56|16@0+" + tail,
       std::string(kGoodRead) +
           "signal s start=56 size=16 le=0 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n",
       "W3", "lie outside the 8-byte frame"},
      {"the pseudo-message of signals without a message: kept with its signals",
       "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n SG_ free : 0|8@1+" + tail,
       "frame 0 ext=1 name=VECTOR__INDEPENDENT_SIG_MSG size=0 tx= comment=\n"
       "signal free start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n",
       "W2", "lie outside the 0-byte frame"},
      {"start bit above 32 bits", good + sg + "s : 4294967296|8@1+" + tail, kGoodRead, "E3", "start bit is out of range"},
      {"length above the model's 255 bits", good + sg + "s : 0|300@1+" + tail, kGoodRead, "E3",
       "bit length 300 is not between 1 and 255"},
      {"length above 64 bits: kept, decoding to no value", "BO_ 9 Good: 64 N\n SG_ w : 0|200@1+" + tail,
       "frame 9 ext=0 name=Good size=64 tx=N comment=\n"
       "signal w start=0 size=200 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n",
       "W2", "200 bits are more than a value decodes from (64); kept"},
      {"limits beyond a double: kept as the nearest double", good + sg + "b : 8|8@1+ (1,0) [-1e999|1e999] \"\" N\n",
       "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
       "signal b start=8 size=8 le=1 type=u factor=1 offset=0 min=-1.7976931348623157e+308 "
       "max=1.7976931348623157e+308 unit= mux=- rx=N comment=\n"
       "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n",
       "W3", "a limit lies beyond the range of a double"},
      {"length 0", good + sg + "s : 0|0@1+" + tail, kGoodRead, "E3", "bit length 0"},
      {"factor beyond a double", good + sg + "s : 0|8@1+ (1e999,0) [0|0] \"\" N\n", kGoodRead, "E3",
       "factor is out of range"},
      {"multiplexer value above 31 bits", good + sg + "s m2147483648 : 8|8@1+" + tail, kGoodRead, "E3",
       "multiplexer value is above 2147483647"},
      {"value description beyond 32 bits", good + "VAL_ 9 g 4294967296 \"x\";\n", kGoodRead, "E3",
       "raw value is outside the 32-bit range"},
      {"float value type on a 16-bit signal", good + "SIG_VALTYPE_ 9 g : 1;\n", kGoodRead, "E3",
       "has 8 bits, an IEEE float needs 32"},
      {"unknown value type", good + "SIG_VALTYPE_ 9 g : 7;\n", kGoodRead, "E3", "value type 7"},
      {"duplicate identifier: the later message goes with its signals",
       good + "BO_ 9 Again: 8 N\n SG_ x : 0|8@1+" + tail + "CM_ BO_ 9 \"first\";\n",
       "frame 9 ext=0 name=Good size=8 tx=N comment=first\n"
       "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n",
       "E3", "identifier 9 is already used by message Good (line 1)"},
      {"duplicate signal name: kept, later statements go to the first", good + sg + "g : 8|8@1+" + tail +
           "CM_ SG_ 9 g \"first\";\n",
       "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
       "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=first\n"
       "signal g start=8 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n",
       "W3", "the name is also used on line 2"},
      {"second multiplexer switch", "BO_ 9 Good: 8 N\n SG_ g M : 0|8@1+" + tail + sg + "h M : 8|8@1+" + tail,
       "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
       "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=M rx=N comment=\n",
       "E3", "already has the multiplexer switch g"},
      {"cyclic multiplexers: switches that are multiplexed by each other",
       good + sg + "a m1M : 8|8@1+" + tail + sg + "b m0M : 16|8@1+" + tail + "SG_MUL_VAL_ 9 a b 1-1;\n" +
           "SG_MUL_VAL_ 9 b a 0-0;\n",
       kGoodRead, "E3 E4", "multiplexed and a multiplexer switch at once is not supported"},
      {"multiplexed signals without a switch are kept and reported", good + sg + "m m3 : 8|8@1+" + tail,
       "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
       "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"
       "signal m start=8 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=m3 rx=N comment=\n",
       "W1", "has 1 multiplexed signals but no multiplexer switch"},
      {"multiplexer value the switch cannot hold", "BO_ 9 Good: 8 N\n SG_ g M : 0|2@1+" + tail + sg + "m m4 : 8|8@1+" + tail,
       "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
       "signal g start=0 size=2 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=M rx=N comment=\n"
       "signal m start=8 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=m4 rx=N comment=\n",
       "W3", "multiplexer value 4 of signal m cannot occur in the 2-bit switch g"},
      {"references to nothing", good + "CM_ BO_ 77 \"x\";\nVAL_ 9 nope 1 \"x\";\nSIG_VALTYPE_ 78 g : 1;\n", kGoodRead,
       "W3 W4 W5", "no message with identifier 77"},
      {"a comment without its semicolon", good + "CM_ SG_ 9 g \"lost\"\nCM_ BO_ 9 \"kept\";\n",
       "frame 9 ext=0 name=Good size=8 tx=N comment=kept\n"
       "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n",
       "E3", "comment skipped: \";\" expected"},
      {"a broken line between messages loses nothing after it",
       "BO_ 8 First: 8 N\n SG_ f : 0|8@1+" + tail + "garbage & more\n" + sg + "f2 : 8|8@1+" + tail + "BO_\t7 T: 8 N\n" + good,
       "frame 8 ext=0 name=First size=8 tx=N comment=\n"
       "signal f start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"
       "signal f2 start=8 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n"
       "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
       "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=\n",
       "W3 E5", "unknown statement \"garbage\" skipped"},
      {"a signal line that fails late adds nothing", good + sg + "half : 8|8@1+ (2,1) [0|0] N\n", kGoodRead, "E3",
       "unit in double quotes expected"},
      {"receivers separated by blanks", good + sg + "r : 8|8@1+ (1,0) [0|0] \"\" A B\n", kGoodRead, "E3",
       "unexpected text after the receiving nodes"},
      {"signal line outside a message", good + "BA_ \"x\" BO_ 9 1;\n" + sg + "o : 8|8@1+" + tail, kGoodRead, "E4",
       "signal line outside a message"},
      {"zero bytes", good + "CM_ BO_ 9 \"a" + std::string(1, '\0') + "b\";\n" + std::string(1, '\0') + "\n" + "CM_ SG_ 9 g \"ok\";\n",
       "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
       "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=ok\n",
       "E3 E4", "comment holds a zero byte"},
      {"an unterminated quote in a skipped statement", good + "CM_ SG_ 9 g \"ok\";\nBA_ \"open\n",
       "frame 9 ext=0 name=Good size=8 tx=N comment=\n"
       "signal g start=0 size=8 le=1 type=u factor=1 offset=0 min=0 max=0 unit= mux=- rx=N comment=ok\n",
       "E4", "text opened by a double quote is not closed"},
  };
  // Each case is checked for both sides: what was still read, and which lines were reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const dbctest::Read read = readDbc(c.text);
    EXPECT_EQ(describe(read.messages), c.expected);
    EXPECT_EQ(problemLines(read.report), c.problems) << problemTexts(read.report);
    // Guards the access to the first problem below. A failure here returns from the test, so the
    // cases after it do not run.
    ASSERT_FALSE(read.report.problems.empty());
    // Only the first problem is compared by its wording; the others are covered by their level and
    // line above. A case with several problems needs its wording from the first one.
    EXPECT_NE(read.report.problems[0].text.find(c.wording), std::string::npos) << read.report.problems[0].text;
  }
}

// Problems reach the client log with their line; a flood of them is listed up to a limit and
// then counted.
TEST(DbcReaderTest, ProblemsGoToTheLogWithTheirLines) {
  // The capture has to exist before parseDbc runs, since it is what the checks below read the
  // logged lines from.
  testsupport::LogCapture log;
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  std::string text = "BO_ 1 A: 8 N\n";
  for (int i = 0; i < 1500; ++i) text += " SG_ s : 0|299@1+ (1,0) [0|0] \"\" N\n";
  // The call succeeds although every signal is refused: bad statements do not make the reading as
  // a whole fail, and message A stays in the list, empty.
  ASSERT_TRUE(parseDbc(text.c_str(), messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0]->getSignals().empty());
  EXPECT_EQ(log.count("[ERROR][][][TID="), 1000u);
  EXPECT_EQ(log.count("[Parser::Logger::logProblem] [E] line 2: signal \"s\" skipped: bit length 299 is not between 1 and 255"),
            1u);
  EXPECT_EQ(log.count("] [E] line 1001: "), 1u);
  EXPECT_EQ(log.count("] [E] line 1002: "), 0u);
  // The single warning is the closing summary. It counts 1500 - 1000 = 500 unlisted problems and
  // still gives the full number of skipped statements.
  EXPECT_EQ(log.count("[WARNING][][][TID="), 1u);
  EXPECT_EQ(log.count("] [W] 500 further problems not listed (1500 statements skipped in all)"), 1u);
  // A null text is answered with false, in contrast to a text full of errors.
  EXPECT_FALSE(parseDbc(nullptr, messages));
}

// The CAN database loads through the reader: a zero byte in the file is reported, not the end
// of the text, and a file with bad lines still loads the rest.
TEST(DbcReaderTest, DatabaseLoadsAFileWithBadLines) {
  testsupport::TempDir dir;
  const std::string path = dir.file("bus.dbc");
  testsupport::writeFile(path, "BO_ 1 A: 8 N\n SG_ b : 0|8@1+ (1,0) [0|0] \"\" N\n" + std::string(1, '\0') +
                                   "\n SG_ a : 8|8@1+ (1,0) [0|0] \"\" N\nBO_ 2 B: 8 N\n");
  testsupport::LogCapture log;
  CanDataBase db;
  // The load succeeds in spite of the bad line; the problem shows up only in the log.
  ASSERT_TRUE(db.loadFile(path));
  EXPECT_TRUE(log.contains("[E] line 3: unexpected character 0x00"));
  const std::vector<CanDBMessage*> messages = db.getCanDBMessages();
  ASSERT_EQ(messages.size(), 2u);
  ASSERT_EQ(messages[0]->getSignals().size(), 2u);
  EXPECT_EQ(messages[0]->getSignals()[0]->getName(), "a");  // the database sorts by name
  EXPECT_EQ(messages[1]->getName(), "B");
}

// A database gives back its file's text page by page while it reads it: statements at the end of
// a large file that name messages and signals at its beginning still find them, and the problems
// they meet name what they name, exactly as the reader of the whole text held in memory does.
struct FarReferenceCase {
  // Becomes the last part of the test name through the generator below. GoogleTest allows only
  // letters, digits and underscores there, and each name must be unique in its suite.
  const char* name;
  std::string tail;     // statements after several MiB of messages
  const char* logged;   // a line the load writes to the log, or ""
};

// Adds nothing to the base class; it only ties the parameter type to the suite name.
class DbcFarReference : public ::testing::TestWithParam<FarReferenceCase> {};

// Loads the same text twice, once through the database from a file and once through the reader
// from memory, and requires equal results. The in-memory reading serves as the reference, so no
// expected messages need to be written out.
TEST_P(DbcFarReference, FindsWhatTheTextBehindTheReaderNamed) {
  // The first message uses CR LF and has a lone CR inside its unit, while the messages after it
  // use LF. The tails refer back to this message and this signal.
  std::string text = "BO_ 1 First: 8 ECU\r\n SG_ Lead : 0|32@1+ (0.5,1) [0|100] \"km\rh\" R1,R2\r\n";
  // Standard identifiers end at 2047, so from 2048 on bit 31 is set to make the message an
  // extended one. Without it the reader would refuse these messages.
  for (int m = 2; m < 20000; ++m)
    text += "BO_ " + std::to_string(m < 2048 ? uint32_t(m) : (0x80000000u | uint32_t(m))) + " M" + std::to_string(m) +
            ": 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|1] \"u\" R1\n SG_ T : 8|8@1- (2,0) [0|1] \"\" Vector__XXX\n";
  text += GetParam().tail;
  // 3 << 19 is 1572864 bytes, or 1.5 MiB. If the filler were ever made shorter than this, the
  // tails would no longer test a reference to text already given back.
  ASSERT_GT(text.size(), size_t{3} << 19);  // past the first MiB that the database gives back
  testsupport::TempDir dir;
  const std::string path = dir.file("far.dbc");
  testsupport::writeFile(path, text);
  CanDataBase db;
  // Declared outside the block because the log can be searched only while the capture lives,
  // whereas the check waits for the second reading, whose problems are printed on a failure.
  bool logged = false;
  {
    testsupport::LogCapture log;  // the load's lines only
    ASSERT_TRUE(db.loadFile(path));
    // An empty expectation counts as met, so cases without a logged line pass here and are judged
    // by the messages alone.
    logged = *GetParam().logged == '\0' || log.contains(GetParam().logged);
  }
  const dbctest::Read whole = readDbc(text);
  // The database sorts its signals and the plain reader does not; the two can be compared because
  // describe renders signals by name in both cases.
  EXPECT_EQ(describe(whole.messages), describe(db.getCanDBMessages()));
  EXPECT_TRUE(logged) << problemTexts(whole.report);
}

// The filler messages stop at number 19999. The new identifiers 2147553648 and 2147553649 are bit
// 31 plus 70000 and 70001, so they collide with none of them, and the only clash in those two
// cases is the repeated name. Identifier 1, in contrast, is meant to collide with the first
// message.
INSTANTIATE_TEST_SUITE_P(
    Tails, DbcFarReference,
    ::testing::Values(
        FarReferenceCase{"CommentsOfTheFirstMessageAndSignal",
                         "CM_ BO_ 1 \"first\";\nCM_ SG_ 1 Lead \"lead\r\nsignal\";\n", ""},
        FarReferenceCase{"ValueTextsAndTypeOfTheFirstSignal",
                         "VAL_ 1 Lead 0 \"Off\" 1 \"On\";\nSIG_VALTYPE_ 1 Lead : 1;\n", ""},
        FarReferenceCase{"MessageNameOfTheFirstLineAgain", "BO_ 2147553648 First: 8 ECU\n",
                         "message name First is also used on line 1"},
        FarReferenceCase{"IdentifierOfTheFirstLineAgain", "BO_ 1 Again: 8 ECU\n",
                         "identifier 1 is already used by message First (line 1)"},
        FarReferenceCase{"SignalNameOfAnEarlierLineAgain", "BO_ 2147553649 Twice: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"u\" R1\n"
                                                           " SG_ A : 8|8@1+ (1,0) [0|1] \"u\" R1\n",
                         "the name is also used on line"}),
    [](const ::testing::TestParamInfo<FarReferenceCase>& info) { return std::string(info.param.name); });

// Signals read with equal units and receiver lists hold them once; a change of one signal's
// unit or receivers is its own, the others keep theirs, and clones take the unit along.
struct SharedTextCase {
  // Used as the test name as well, so the same limit to letters, digits and underscores holds.
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*change)(DBSignal&);
  const char* unit;  // of the changed signal afterwards
  std::vector<std::string> receivers;
};

// Carries only the parameter type, as the suite above does.
class DbcSharedTexts : public ::testing::TestWithParam<SharedTextCase> {};

// Reads three signals with equal texts, changes the first one and looks at the other two: Y in the
// same message and Z in another one, since the sharing reaches across messages.
TEST_P(DbcSharedTexts, AChangeOfOneSignalLeavesTheOthers) {
  const dbctest::Read read = readDbc(
      "BO_ 1 A: 8 ECU\n SG_ X : 0|8@1+ (1,0) [0|1] \"km/h\" R1,R2\n SG_ Y : 8|8@1+ (1,0) [0|1] \"km/h\" R1,R2\n"
      "BO_ 2 B: 8 ECU\n SG_ Z : 0|8@1+ (1,0) [0|1] \"km/h\" R1,R2\n");
  ASSERT_EQ(read.messages.size(), 2u);
  CanDBSignal& changed = *read.messages[0]->getSignals()[0];
  const CanDBSignal& same = *read.messages[0]->getSignals()[1];
  const CanDBSignal& other = *read.messages[1]->getSignals()[0];
  // Compares addresses, not contents: equal texts alone would not prove that they are held once.
  // If this fails, the checks after the change would say nothing about sharing, so the test stops
  // here.
  ASSERT_EQ(&same.getUnit(), &other.getUnit());  // held once
  ASSERT_EQ(&same.getReceivers(), &other.getReceivers());
  GetParam().change(changed);
  EXPECT_EQ(GetParam().unit, changed.getUnit());
  EXPECT_EQ(GetParam().receivers, changed.getReceivers());
  // A change written into the shared text or list, and not into one of the signal's own, would
  // show up in these two signals.
  for (const DBSignal* kept : {&same, &other}) {
    EXPECT_EQ("km/h", kept->getUnit());
    EXPECT_EQ((std::vector<std::string>{"R1", "R2"}), kept->getReceivers());
  }
  // The clone takes the unit but starts without receivers. Its hash still equals that of the
  // changed signal, which has at least two receivers in each case, so this difference must not
  // enter the hash.
  const std::unique_ptr<DBSignal> copy = changed.clone();
  EXPECT_EQ(GetParam().unit, copy->getUnit());
  EXPECT_TRUE(copy->getReceivers().empty());
  EXPECT_EQ(changed.hash(), copy->hash());
  // The check runs in the other direction too: a new unit on the clone must not reach the signal
  // it was made from.
  copy->setUnit("V");
  EXPECT_EQ(GetParam().unit, changed.getUnit());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DbcSharedTexts,
    ::testing::Values(
        SharedTextCase{"NewUnit", [](DBSignal& s) { s.setUnit("rpm"); }, "rpm", {"R1", "R2"}},
        SharedTextCase{"NoUnit", [](DBSignal& s) { s.setUnit(""); }, "", {"R1", "R2"}},
        SharedTextCase{"UnitOfItsOwnChangedTwice",
                       [](DBSignal& s) {
                         s.setUnit("a");
                         // The first setUnit has moved the signal from the shared unit to one of
                         // its own. This reference is taken after that step, so the second setUnit
                         // must write to the same string and the reference then reads "b".
                         const std::string& own = s.getUnit();
                         s.setUnit("b");
                         EXPECT_EQ("b", own);  // its own unit is changed where it is
                       },
                       "b", {"R1", "R2"}},
        SharedTextCase{"OneReceiverMore", [](DBSignal& s) { s.addReceiver("R3"); }, "km/h", {"R1", "R2", "R3"}},
        // A signal that takes a comment, value texts or a second field keeps unit and receivers.
        SharedTextCase{"AComment", [](DBSignal& s) { EXPECT_TRUE(s.setComment("c")); }, "km/h", {"R1", "R2"}},
        SharedTextCase{"AValueTextThenAReceiverMore",
                       [](DBSignal& s) {
                         // Adding a value text comes first on purpose of the case: the receivers
                         // must still be R1 and R2 when the third one is appended afterwards.
                         s.addValueDescription(1, "On");
                         s.addReceiver("R3");
                         EXPECT_EQ(1u, s.getValueDescriptions().size());
                       },
                       "km/h", {"R1", "R2", "R3"}},
        SharedTextCase{"AValueTypeOfNoConstantThenANewUnit",
                       [](DBSignal& s) {
                         // The number is kept as given, as the last check of this case shows, and
                         // setting a unit after it must not disturb it.
                         s.setValueType(9);
                         s.setUnit("V");
                         EXPECT_EQ(9, s.getValueType());
                       },
                       "V", {"R1", "R2"}},
        SharedTextCase{"ASecondFieldThenNoUnit",
                       [](DBSignal& s) {
                         // The signal was read with one position field, so the count below is 1 +
                         // 1 = 2. The unit is cleared only afterwards, to show that both changes
                         // hold together.
                         EXPECT_TRUE(s.addPositionField(std::make_unique<CanPositionField>(9, "", "", 7, 1)));
                         s.setUnit("");
                         EXPECT_EQ(2u, s.getPositionFieldCount());
                       },
                       "", {"R1", "R2"}},
        SharedTextCase{"ReceiversOfItsOwnGrow",
                       [](DBSignal& s) {
                         // The first addition gives the signal a list of its own with R1, R2 and
                         // R3. The reference is taken after it, so the next addition must grow
                         // that same list, and the reference sees four entries.
                         s.addReceiver("R3");
                         const std::vector<std::string>& own = s.getReceivers();
                         s.addReceiver("R4");
                         EXPECT_EQ(4u, own.size());
                       },
                       "km/h", {"R1", "R2", "R3", "R4"}}),
    [](const ::testing::TestParamInfo<SharedTextCase>& info) { return std::string(info.param.name); });

// The reader makes its signals side by side, many to an allocation: a signal kept from a file
// stays whole once its message, its database and the other signals made with it are gone, in
// whatever order they go.
TEST(DbcReaderTest, SignalsKeptOutliveTheirMessagesAndTheSignalsMadeWithThem) {
  // Makes 40 messages with 8 signals each, one signal to a byte. The name tells both numbers, so
  // S21_5 is byte 5 of message 21.
  std::string text;
  for (int m = 0; m < 40; ++m) {
    text += "BO_ " + std::to_string(m) + " M" + std::to_string(m) + ": 8 ECU\n";
    for (int s = 0; s < 8; ++s)
      text += " SG_ S" + std::to_string(m) + "_" + std::to_string(s) + " : " + std::to_string(s * 8) +
              "|8@1+ (2,1) [0|511] \"u\" R\n";
  }
  std::vector<std::shared_ptr<CanDBSignal>> kept;
  {
    // Not const, because the signal lists are changed below. It lives only in this block, so at
    // its end the messages go and the kept signals are held by the vector outside.
    dbctest::Read read = readDbc(text);
    ASSERT_EQ(read.messages.size(), 40u);
    // With m % 8 as the index this keeps S0_0, S7_7, S21_5 and S39_7.
    for (const int m : {0, 7, 21, 39}) kept.push_back(read.messages[size_t(m)]->getSignals()[size_t(m % 8)]);
    // A list that lets go of a signal leaves the others of its allocation alone.
    read.messages[7]->getSignals().clear();
    // Removes S0_0 from its message while the vector still holds it, so its next neighbour S0_1
    // moves to the front.
    read.messages[0]->getSignals().erase(read.messages[0]->getSignals().begin());
    EXPECT_EQ(read.messages[0]->getSignals().front()->getName(), "S0_1");
  }
  // Drops S7_7, which nothing else holds by now. Its release must leave the three remaining
  // signals untouched.
  kept.erase(kept.begin() + 1);
  const uint8_t payload[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  // Each signal decodes its own byte with factor 2 and offset 1: byte 0 gives 10 * 2 + 1 = 21,
  // byte 5 gives 15 * 2 + 1 = 31 and byte 7 gives 17 * 2 + 1 = 35.
  const std::vector<std::pair<std::string, double>> expected = {{"S0_0", 21}, {"S21_5", 31}, {"S39_7", 35}};
  ASSERT_EQ(kept.size(), expected.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i]->getName(), expected[i].first);
    EXPECT_EQ(kept[i]->getUnit(), "u");
    EXPECT_EQ(kept[i]->getReceivers(), std::vector<std::string>{"R"});
    // Decoding needs the position, factor and offset of the signal, so it reaches further into the
    // kept object than its name does.
    EXPECT_EQ(kept[i]->decode(payload, sizeof payload), expected[i].second);
  }
}

// Files of a million signals, and texts built to make a careless reader go back over them,
// are read in one pass: the generated file goes to a temporary folder and is not kept.
TEST(DbcReaderTest, ReadsAMillionSignalsAndHostileBulkInOnePass) {
  testsupport::TempDir dir;
  const std::string path = dir.file("million.dbc");
  {
    // Binary mode keeps the line ends as written on every platform. The block around the stream
    // closes it, and so writes out its buffer, before the database opens the file.
    std::ofstream out(path, std::ios::binary);
    std::string block;
    for (int m = 0; m < 125000; ++m) {
      // As above, numbers from 2048 on need bit 31 to be accepted as identifiers.
      block = "BO_ " + std::to_string(m < 2048 ? m : (0x80000000u | uint32_t(m))) + " M" + std::to_string(m) + ": 8 ECU\n";
      for (int s = 0; s < 8; ++s)
        block += " SG_ S" + std::to_string(s) + " : " + std::to_string(s * 8) + "|8@1" + (s % 2 ? "-" : "+") +
                 " (0.5,1) [0|100] \"u\" R\n";
      out << block;
    }
    // Gives signal S3 of every 97th message a comment. These statements stand behind all the
    // messages, so each has to find its signal again by identifier and name.
    for (int m = 0; m < 125000; m += 97) out << "CM_ SG_ " << (m < 2048 ? m : (0x80000000u | uint32_t(m))) << " S3 \"c\";\n";
  }
  CanDataBase db;
  ASSERT_TRUE(db.loadFile(path));
  const std::vector<CanDBMessage*> messages = db.getCanDBMessages();
  ASSERT_EQ(messages.size(), 125000u);
  size_t signals = 0, comments = 0;
  for (const CanDBMessage* m : messages) {
    signals += m->getSignals().size();
    // The comparison adds 1 for a signal that carries the comment and 0 otherwise.
    for (const auto& s : m->getSignals()) comments += s->getComment() == "c";
  }
  EXPECT_EQ(signals, 1000000u);
  // Rounds the division up, because message 0 has a comment too: 125096 / 97 gives 1289, for the
  // messages 0, 97 and so on up to 124936.
  EXPECT_EQ(comments, (125000u + 96) / 97);

  // A text of nothing but bad lines: every one counted, the first ones listed.
  std::string bad;
  // Each round adds two bad lines: one with a quote that is never closed and a signal line outside
  // a message. If the open quote swallowed the text behind it, the following lines would not be
  // counted, so the total of 2 * 50000 also shows that it ends with its line.
  for (int i = 0; i < 50000; ++i) bad += "% x \"\n SG_ y\n";
  const dbctest::Read read = readDbc(bad);
  EXPECT_EQ(read.report.errors, 100000u);
  // The list stops at its limit while the error count goes on, so a flood of bad lines does not
  // make the report grow with the file.
  EXPECT_EQ(read.report.problems.size(), DbcReadReport::kMaxListed);
  EXPECT_TRUE(read.messages.empty());
}

}  // namespace
