// ASC lines of FlexRay records: frame and symbol lines of the full-frame record, lines of the
// compact record, and the look-behind that tells a lone collision-avoidance symbol from a
// wake-up pattern, against lines written out by hand from the line layouts. Records are built
// byte by byte and decoded by the message factory; their CRCs were computed with crcmod. A frame
// line carries the frame CRC as recorded, right or wrong; the compact record has none (0).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AscLinesTestSupport.h"
#include "support/TempDir.h"

namespace CANoeLinesFlexRayTest {

using asclines::Bytes;

constexpr uint8_t kWus = 0;
constexpr uint8_t kCas = 4;
constexpr uint8_t kMts = 5;
constexpr uint8_t kStatic = 16;
constexpr uint8_t kDynamic = 17;

struct FrRecord {
  uint8_t kind = kStatic;
  uint8_t channel = 0;  // bit 0 FlexRay channel, logger channel above
  uint8_t indicators = 0;
  uint16_t frameId = 5;
  uint16_t headerCrc = 0x641;
  uint8_t cycle = 7;
  std::vector<uint16_t> words{0x0102, 0x0304};
  Bytes frameCrc{0xFD, 0xCE, 0x27};  // right for the fields above on channel A
};

// kind, channel byte, raw byte count, indicators, frame ID, length in words, header CRC, cycle,
// words, frame CRC.
std::unique_ptr<MessageBase> frRecord(uint64_t timeStamp, const FrRecord& r) {
  Bytes p{r.kind, r.channel};
  asclines::put16(p, 0);
  p.push_back(r.indicators);
  asclines::put16(p, r.frameId);
  p.push_back(static_cast<uint8_t>(r.words.size()));
  asclines::put16(p, r.headerCrc);
  p.push_back(r.cycle);
  for (const uint16_t w : r.words) asclines::put16(p, w);
  p.insert(p.end(), r.frameCrc.begin(), r.frameCrc.end());
  return asclines::decoded(MSGID_FLEXRAY_EXT, timeStamp, p);
}

std::unique_ptr<MessageBase> symbol(uint8_t kind, uint64_t timeStamp) {
  FrRecord r;
  r.kind = kind;
  r.cycle = 1;
  return frRecord(timeStamp, r);
}

constexpr uint64_t kAt2000100us = asclines::kBegin + 2000100;

TEST(CANoeLinesFlexRay, FullFrameRecordLines) {
  const struct {
    const char* name;
    FrRecord record;
    const char* line;
  } cases[] = {
      {"StaticFrame", FrRecord{}, "   2.000100 Fr RMSG 1 0 1 1 5 7 Rx 0 3 0 0 641 x 4 4 1 2 3 4 FDCE27 0 0"},
      {"WrongHeaderCrc", FrRecord{kStatic, 0, 0, 5, 0x640, 7, {0x0102, 0x0304}, {0xDC, 0xDA, 0x70}},
       "   2.000100 Fr RMSG 1 0 1 1 5 7 Rx 0 3 5 100 640 x 4 4 1 2 3 4 DCDA70 0 0"},
      {"WrongFrameCrc", FrRecord{kStatic, 0, 0, 5, 0x641, 7, {0x0102, 0x0304}, {0xFD, 0xCE, 0x26}},
       "   2.000100 Fr RMSG 1 0 1 1 5 7 Rx 0 3 5 200 641 x 4 4 1 2 3 4 FDCE26 0 0"},
      {"BothCrcsWrong", FrRecord{kStatic, 0, 0, 5, 0x640, 7, {0x0102, 0x0304}, {0xFD, 0xCE, 0x27}},
       "   2.000100 Fr RMSG 1 0 1 1 5 7 Rx 0 3 5 300 640 x 4 4 1 2 3 4 FDCE27 0 0"},
      {"DynamicFrameOnChannelB", FrRecord{kDynamic, 3, 0, 5, 0x641, 7, {0x0102, 0x0304}, {0x9B, 0x94, 0x22}},
       "   2.000100 Fr RMSG 2 0 2 2 5 7 Rx 0 100003 0 0 641 x 4 4 1 2 3 4 9B9422 0 0"},
      {"EveryFieldAtItsLimit",
       FrRecord{kStatic, 0xFF, 0x0F, 0x7FF, 0x5CA, 63, {0x0A05, 0xFFFF, 0x0000}, {0x81, 0xF4, 0x85}},
       "   2.000100 Fr RMSG 128 0 128 2 7FF 3F Rx 0 1E 0 0 5CA x 6 6 A 5 FF FF 0 0 81F485 0 0"},
      {"FrameWithoutPayload", FrRecord{kStatic, 0, 0x04, 1, 0x641, 0, {}, {0, 0, 0}},
       "   2.000100 Fr RMSG 1 0 1 1 1 0 Rx 0 2 5 300 641 x 0 0 0 0 0"},
      {"WakeUpSymbol", FrRecord{kWus, 2, 0, 0, 0, 9, {}, {0, 0, 0}}, "   2.000100 Fr SE 2 0 2 1 9 0 0 0 0"},
      {"MediaTestSymbol", FrRecord{kMts, 0, 0, 0, 0, 9, {}, {0, 0, 0}}, "   2.000100 Fr SE 1 0 1 1 9 0 0 0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asclines::writerFromBegin()->formatLine(*frRecord(kAt2000100us, c.record)), c.line);
  }
}

TEST(CANoeLinesFlexRay, CompactRecordLines) {
  // Word 0: kind and header CRC; word 1: indicators and slot; word 2: channel field and cycle.
  const auto words = [](unsigned kind, unsigned headerCrc, unsigned indicators, unsigned slot, unsigned field,
                        unsigned cycle, std::vector<uint16_t> payload) {
    std::vector<uint16_t> w{static_cast<uint16_t>(kind << 11 | headerCrc), static_cast<uint16_t>(indicators << 11 | slot),
                            static_cast<uint16_t>(field << 13 | cycle << 7)};
    w.insert(w.end(), payload.begin(), payload.end());
    return w;
  };
  const struct {
    const char* name;
    std::vector<uint16_t> words;
    const char* line;
  } cases[] = {
      {"FrameWithAllFiveIndicators", words(1, 0x2AB, 0x1F, 0x123, 3, 63, {0x0A05}),
       "   2.000100 Fr RMSG 2 0 2 2 123 3F Rx 0 3E 0 0 2AB x 2 2 A 5 0 0 0"},
      {"FrameWithoutIndicators", words(1, 0x7FF, 0, 0x7FF, 7, 0, {}),
       "   2.000100 Fr RMSG 4 0 4 2 7FF 0 Rx 0 3 0 0 7FF x 0 0 0 0 0"},
      {"Error", words(4, 0, 0, 0, 0, 9, {}), "   2.000100 Fr SE 1 0 1 1 9 0 0 4 40 4 0 0"},
      {"Sync", words(5, 0, 0, 0, 0, 9, {}), "   2.000100 Fr SE 1 0 1 1 9 0 0 2 40 4 0 0"},
      {"NoSync", words(6, 0, 0, 0, 0, 9, {}), "   2.000100 Fr SE 1 0 1 1 9 0 0 3 40 4 0 0"},
      {"Startup", words(7, 0, 0, 0, 0, 9, {}), "   2.000100 Fr SE 1 0 1 1 9 0 0 20 40 4 0 0"},
      {"FifoOverflowHasNoLine", words(2, 0, 0, 0, 0, 9, {}), ""},
      {"RawHasNoLine", words(8, 0, 0, 0, 0, 9, {}), ""},
      {"KindZeroHasNoLine", words(0, 0, 0, 0, 0, 9, {}), ""},
      {"TwoWordsAreNoRecord", {0x0800, 0x0000}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asclines::writerFromBegin()->formatFlexRayCompactLine(kAt2000100us, c.words.data(), c.words.size()),
              c.line);
  }
}

// The symbol line of symbol() at t µs after the span begin, with a symbol suffix when given.
std::string symbolLine(uint64_t t, int suffix = 0) {
  char time[32];
  std::snprintf(time, sizeof time, "%11.6f", t / 1e6);
  std::string line = std::string(time) + " Fr SE 1 0 1 1 1 0 0 0 0";
  if (suffix != 0) line += " " + std::to_string(suffix) + " 0 0";
  return line;
}
std::string staticLine(uint64_t t) {
  char time[32];
  std::snprintf(time, sizeof time, "%11.6f", t / 1e6);
  return std::string(time) + " Fr RMSG 1 0 1 1 5 7 Rx 0 3 0 0 641 x 4 4 1 2 3 4 FDCE27 0 0";
}

TEST(CANoeLinesFlexRay, CollisionAvoidanceSymbolsWaitForTheNextRecord) {
  // Each step: a record kind at a time (µs after the span begin) and the text it gives.
  struct Step {
    uint8_t kind;
    uint64_t t;
    std::string text;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"LoneCasBeforeAFrame", {{kCas, 100, ""}, {kStatic, 200, symbolLine(100, 1) + "\n" + staticLine(200)}}},
      {"TwoCas10usApartAreAWakeUpPattern",
       {{kCas, 100, ""}, {kCas, 110, symbolLine(100, 3)}, {kStatic, 1110, symbolLine(110, 3) + "\n" + staticLine(1110)}}},
      {"TwoCas3usApartAreOneSymbol", {{kCas, 100, ""}, {kCas, 103, symbolLine(100, 1)}}},
      {"TwoCas5usApart", {{kCas, 100, ""}, {kCas, 105, symbolLine(100, 1)}}},
      {"TwoCas6usApart", {{kCas, 100, ""}, {kCas, 106, symbolLine(100, 3)}}},
      {"TwoCas25usApart", {{kCas, 100, ""}, {kCas, 125, symbolLine(100, 3)}}},
      {"TwoCas26usApart", {{kCas, 100, ""}, {kCas, 126, symbolLine(100, 1)}}},
      {"ThirdCasLongAfterAPairKeepsThePairsSymbol",
       {{kCas, 100, ""}, {kCas, 110, symbolLine(100, 3)}, {kCas, 200, symbolLine(110, 3)}}},
      {"ThirdCasRightAfterAPair", {{kCas, 100, ""}, {kCas, 110, symbolLine(100, 3)}, {kCas, 112, symbolLine(110, 1)}}},
      {"FrameRightAfterAPair",
       {{kCas, 100, ""}, {kCas, 110, symbolLine(100, 3)}, {kStatic, 115, symbolLine(110, 1) + "\n" + staticLine(115)}}},
      {"WakeUpAndMediaTestSymbolsAreNotHeld",
       {{kWus, 100, symbolLine(100)}, {kMts, 200, symbolLine(200)}, {kCas, 300, ""},
        {kMts, 400, symbolLine(300, 1) + "\n" + symbolLine(400)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto writer = asclines::writerFromBegin();
    for (const Step& s : c.steps) {
      const auto message = s.kind == kStatic ? frRecord(asclines::kBegin + s.t, FrRecord{}) : symbol(s.kind, asclines::kBegin + s.t);
      EXPECT_EQ(writer->formatLine(*message), s.text) << "at " << s.t;
    }
  }
}

TEST(CANoeLinesFlexRay, KindsWithoutLineLeaveTheWaitingLineAlone) {
  auto writer = asclines::writerFromBegin();
  EXPECT_EQ(writer->formatLine(*symbol(kCas, asclines::kBegin + 100)), "");
  for (const uint8_t kind : {1, 2, 3, 18}) EXPECT_EQ(writer->formatLine(*symbol(kind, asclines::kBegin + 105)), "");
  EXPECT_EQ(writer->formatLine(*symbol(kCas, asclines::kBegin + 110)), symbolLine(100, 3));
}

TEST(CANoeLinesFlexRay, SymbolsFarApartAreNeverAPattern) {
  // 2^32 µs and 10 µs apart: no wrap of the distance may make the two a wake-up pattern.
  const uint64_t far = (uint64_t{1} << 32) + 10;
  auto writer = asclines::writerFromBegin();
  EXPECT_EQ(writer->formatLine(*symbol(kCas, asclines::kBegin + 100)), "");
  EXPECT_EQ(writer->formatLine(*symbol(kCas, asclines::kBegin + 100 + far)), symbolLine(100, 1));
}

TEST(CANoeLinesFlexRay, ASymbolAtTimeZeroStillWaitsAndIsWritten) {
  // The message converter's writer counts from 0: a record at 0 s since 1970 is a line like any.
  const std::string casAtZero = "   0.000000 Fr SE 1 0 1 1 1 0 0 0 0";
  CANoeFile converterWriter;
  EXPECT_EQ(converterWriter.formatLine(*symbol(kCas, 0)), "");
  EXPECT_EQ(converterWriter.formatLine(*symbol(kCas, 20)), casAtZero + " 3 0 0");

  testsupport::TempDir dir;
  const std::string path = dir.file("zero.asc");
  CANoeFile fileWriter;
  ASSERT_TRUE(fileWriter.open(path));
  fileWriter.write(*symbol(kCas, 0));
  ASSERT_TRUE(fileWriter.close());
  const std::vector<std::string> lines = asclines::fileLines(testsupport::readFile(path));
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[3], casAtZero + " 1 0 0");
}

TEST(CANoeLinesFlexRay, AWaitingLineIsWrittenAtClose) {
  testsupport::TempDir dir;
  const std::string path = dir.file("fr.asc");
  auto writer = asclines::writerFromBegin();
  ASSERT_TRUE(writer->open(path));
  writer->write(*symbol(kCas, asclines::kBegin + 100));
  writer->write(*symbol(kCas, asclines::kBegin + 110));
  ASSERT_TRUE(writer->close());
  const std::vector<std::string> lines = asclines::fileLines(testsupport::readFile(path));
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[3], symbolLine(100, 3));
  // The last CAS had no successor to make it part of a pattern.
  EXPECT_EQ(lines[4], symbolLine(110, 1));
  EXPECT_EQ(writer->getLastTimeStamp(), asclines::kBegin + 110);
}

}  // namespace CANoeLinesFlexRayTest
