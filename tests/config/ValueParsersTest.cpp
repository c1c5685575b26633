/*
 * Feeds texts to the nested parsers of ConfigFileBase and checks both the returned flag and the
 * value left behind. Each parser is built on a pointer to a local variable and stores its result
 * there, so after a rejected text the variable shows whether the parser left it alone or reset it.
 * The numeric parsers share one templated table check, while the other parsers have loops or
 * sequences of their own. Where a parser reports to the console, a CapturedConsole created before
 * the first call gathers the lines for one comparison at the end.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "config/ConfigFileBase.h"
#include "config/ConfigTestSupport.h"

namespace ValueParsersTest {
namespace {

using configtest::CapturedConsole;
using CFB = ConfigFileBase;

struct NumberCase {
  const char* text;
  bool accepted;
  uint64_t value;  // expected target; for rejected texts the target keeps its sentinel
};

// Both sides are widened to uint64_t, so one table type serves all widths. A negative int is
// sign-extended on the way, which is why "-10" in hex expects uint64_t(-16). The sentinel must
// differ from the accepted values in its table, or a parser that stored nothing could pass.
template <typename Parser, typename T>
void checkNumbers(const char* what, std::initializer_list<NumberCase> cases, T sentinel) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(what) + " \"" + c.text + "\"");
    T target = sentinel;
    Parser parser(&target);
    EXPECT_EQ(parser.parseText(c.text), c.accepted);
    EXPECT_EQ(static_cast<uint64_t>(target), c.accepted ? c.value : static_cast<uint64_t>(sentinel));
  }
}

TEST(ValueParsers, NumbersWithOddTexts) {
  // At this width even unreadable or empty text is accepted and stores 0. "300" keeps its low
  // byte, 300 - 256 = 44. "40000" gives 255 and not its low byte 64, as if it had first been
  // limited to 32767 (0x7FFF).
  checkNumbers<CFB::IntParser<unsigned char>, unsigned char>(
      "IntParser<unsigned char>",
      {{"300", true, 44}, {"-1", true, 255}, {"40000", true, 255}, {"zz", true, 0}, {"", true, 0}, {" 7x", true, 7}},
      0x5A);
  checkNumbers<CFB::HexParser<unsigned char>, unsigned char>(
      "HexParser<unsigned char>", {{"1ff", true, 0xFF}, {"FF", true, 0xFF}, {"0x12", true, 0x12}}, 0x5A);
  // From this width up, range and content are checked: "70000" is refused, not wrapped to 4464,
  // and blank text fails. "0x10" is accepted as 0 because decimal reading stops at the x.
  checkNumbers<CFB::IntParser<unsigned short>, unsigned short>(
      "IntParser<unsigned short>",
      {{"70000", false, 0}, {"0x10", true, 0}, {" 12 ", true, 12}, {"12abc", true, 12}, {"zz", false, 0},
       {"", false, 0}, {"   ", false, 0}, {"65535", true, 65535}},
      0x5A5A);
  checkNumbers<CFB::IntParser<unsigned int>, unsigned int>(
      "IntParser<unsigned int>", {{"4294967295", true, 4294967295u}, {"4294967296", false, 0}}, 0x5A5A);
  checkNumbers<CFB::IntParser<unsigned long long>, unsigned long long>(
      "IntParser<unsigned long long>",
      {{"18446744073709551615", true, std::numeric_limits<uint64_t>::max()}, {"18446744073709551616", false, 0}},
      0x5A5A);
  // Reading stops at the first character that is no hex digit, so "12ABCg" gives 0x12ABC, while a
  // value of 33 bits is refused.
  checkNumbers<CFB::HexParser<unsigned int>, unsigned int>(
      "HexParser<unsigned int>", {{"0x1F", true, 31}, {"", false, 0}, {"12ABCg", true, 0x12ABC}, {"1FFFFFFFF", false, 0}},
      0x5A5A);
  checkNumbers<CFB::HexParser<int>, int>("HexParser<int>", {{"7fffffff", true, 0x7fffffff}, {"-10", true, uint64_t(-16)}},
                                         0x5A5A);
}

TEST(ValueParsers, CommandCodesGoThroughAnInt) {
  enum class Code : int32_t { None = 0 };
  // The enum has a fixed underlying type, so it can hold 0x2a without an enumerator of that value.
  Code code = Code::None;
  CFB::HexParser<Code> parser(&code);
  EXPECT_TRUE(parser.parseText("0x2a"));
  EXPECT_EQ(static_cast<int32_t>(code), 0x2a);
  EXPECT_FALSE(parser.parseText("zz"));
}

TEST(ValueParsers, BoolDoubleAndString) {
  struct {
    const char* text;
    bool value;
  } bools[] = {{"true", true}, {"1", true}, {"TRUE", false}, {"yes", false}, {"", false}, {" true", false}};
  for (const auto& c : bools) {
    // Starts as the opposite of the expected value, so a parser that accepts the text but stores
    // nothing fails here.
    bool target = !c.value;
    EXPECT_TRUE(CFB::BoolParser(&target).parseText(c.text));
    EXPECT_EQ(target, c.value) << c.text;
  }
  struct {
    const char* text;
    double value;
  } doubles[] = {{"1.5", 1.5}, {"  -2e3xyz", -2000}, {"abc", 0}, {"", 0}, {"0x10", 16}};
  for (const auto& c : doubles) {
    // Text without a number must replace the 99 by 0, and still counts as accepted. The expected
    // values are exact in binary, so plain equality is enough.
    double target = 99;
    EXPECT_TRUE(CFB::DoubleParser(&target).parseText(c.text));
    EXPECT_EQ(target, c.value) << c.text;
  }
  std::string s = "old";
  CFB::StringParser parser(&s);
  // parseText appends to the string. Without this reset the result would be "oldabcd", and without
  // the later one the UTF-8 text would follow "abcd".
  EXPECT_TRUE(parser.reset());
  EXPECT_TRUE(parser.parseText("ab"));
  EXPECT_TRUE(parser.parseText("cd"));
  EXPECT_EQ(s, "abcd");
  // Text reaches the parser as UTF-8 whatever the process locale.
  const auto wide = XmlSafety::fromUtf8("Grüße");
  parser.reset();
  EXPECT_TRUE(parser.parse(wide.c_str()));
  EXPECT_EQ(s, "Grüße");
}

TEST(ValueParsers, HexByteLists) {
  CapturedConsole console;
  std::vector<unsigned char> bytes{9};
  CFB::IntVectorHexParser<unsigned char> parser(&bytes);
  // The old 9 is dropped, "1ff" is cut to 0xFF, and "zz" is skipped without failing the call.
  EXPECT_TRUE(parser.parseText("01 ff  1ff\tzz\n2"));
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0x01, 0xFF, 0xFF, 0x02}));
  // With no usable value in the text the call still succeeds, but the list ends up empty. The two
  // error lines below cover both calls.
  EXPECT_TRUE(parser.parseText("10000"));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(console.lines, (std::vector<std::string>(2, "\t[ERROR] parse() failed to parse hex value")));
}

TEST(ValueParsers, BusNames) {
  struct {
    const char* text;
    bool known;
    uint32_t value;
  } cases[] = {{"CAN", true, 1},          {"can", false, 0},        {" CAN", false, 0},     {"FlexRay", true, 4},
               {"Analog", true, 10},      {"MII", true, 19},        {"WakeUpLine", true, 20}, {"", false, 0},
               {"LoggerIntern", true, 18}};
  for (const auto& c : cases) {
    // An unknown name must overwrite the 77 with 0, unlike the numeric parsers, which leave their
    // target alone on rejection.
    uint32_t target = 77;
    EXPECT_EQ(CFB::BusIdParser(&target).parseText(c.text), c.known) << c.text;
    EXPECT_EQ(target, c.value) << c.text;
  }
}

TEST(ValueParsers, KeywordTables) {
  CapturedConsole console;
  uint8_t u8 = 7;
  EXPECT_TRUE(CFB::CANTypeParser(&u8).parseText("EXTENDED"));
  EXPECT_EQ(u8, 1);
  // The target is carried from step to step: the 1 checked next is the one "EXTENDED" stored, so a
  // rejected keyword leaves it untouched.
  EXPECT_FALSE(CFB::CANTypeParser(&u8).parseText(" standard"));
  EXPECT_EQ(u8, 1);
  EXPECT_TRUE(CFB::FlexRayTypeParser(&u8).parseText("Static"));
  EXPECT_EQ(u8, 1);
  EXPECT_TRUE(CFB::SignalEndianParser(&u8).parseText("littleendian"));
  EXPECT_EQ(u8, 0);
  uint32_t u32 = 7;
  EXPECT_TRUE(CFB::SignalValueTypeParser(&u32).parseText("Double"));
  EXPECT_EQ(u32, 3u);
  EXPECT_FALSE(CFB::SignalValueTypeParser(&u32).parseText("int"));
  EXPECT_EQ(u32, 3u);
  // This parser, by contrast, resets the target to 0 on an unknown keyword.
  EXPECT_FALSE(CFB::CantypeParser(&u32).parseText("ext"));
  EXPECT_EQ(u32, 0u);
  // The rejected text is quoted unchanged, so the leading blank of " standard" makes two spaces
  // after the colon.
  EXPECT_EQ(console.lines, (std::vector<std::string>{"[ERROR] parse() read unknown CAN type:  standard",
                                                      "[ERROR] parse() read unknown CAN value type: int",
                                                      "[ERROR] parse() Read unknown cantype_t: ext -> set CT_STANDARD"}));
}

}  // namespace
}  // namespace ValueParsersTest
