#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>

#include <map>
#include <set>
#include <string>
#include <thread>

#include "filter/scanner/eventFlexer.h"

namespace eventflexertest {

using Names = std::set<std::string>;
using Inputs = std::map<int32_t, std::string>;

struct Counts {
  uint16_t can, lin, flexRay, mii, functionKey, digital, analog, logger, loggerTimer, gps;
};

Counts countsOf(const eventFlexer& scan) {
  return {scan.canCount,    scan.linCount,      scan.flexRayCount, scan.miiCount,         scan.functionKeyCount,
          scan.digitalCount, scan.analogCount, scan.loggerCount,  scan.loggerTimerCount, scan.gpsCount};
}

bool operator==(const Counts& a, const Counts& b) {
  return a.can == b.can && a.lin == b.lin && a.flexRay == b.flexRay && a.mii == b.mii &&
         a.functionKey == b.functionKey && a.digital == b.digital && a.analog == b.analog &&
         a.logger == b.logger && a.loggerTimer == b.loggerTimer && a.gps == b.gps;
}

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "can=" << c.can << " lin=" << c.lin << " flexRay=" << c.flexRay << " mii=" << c.mii
            << " rc=" << c.functionKey << " di=" << c.digital << " ai=" << c.analog << " logger=" << c.logger
            << " timer=" << c.loggerTimer << " gps=" << c.gps;
}

struct Case {
  const char* expression;
  Names names;
  Counts counts;
  Inputs analog = {};
  Inputs digital = {};
};

TEST(EventFlexer, FindsTheNamesOfEveryKind) {
  const Case cases[] = {
      {"CAN.signal12 && CAN.signal12", {"CAN.signal12"}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"LIN.signal1 || FLEXRAY.signal2 || MII.signal3",
       {"LIN.signal1", "FLEXRAY.signal2", "MII.signal3"},
       {0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      // No separator is needed around a name.
      {"xCAN.signal1a", {"CAN.signal1"}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"CAN.signal+7 > CAN.signal-2", {"CAN.signal+7", "CAN.signal-2"}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Longest match: one key, not RC.F1 followed by 0.
      {"RC.F10 && RC.TRG", {"RC.F10", "RC.TRG"}, {0, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
      {"Logger.Timer > 5 && Logger.Status", {"Logger.Timer", "Logger.Status"}, {0, 0, 0, 0, 0, 0, 0, 2, 1, 0}},
      {"GPS.Speed > 30 && GPS.Satellites >= 4 && GPS.Altitude",
       {"GPS.Speed", "GPS.Satellites", "GPS.Altitude"},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
      {"AI.3 > 2.5 && DI.4", {"AI.3", "DI.4"}, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0}, {{3, "AI.3"}}, {{4, "DI.4"}}},
      // strtol with base 0: a leading 0 reads octal and stops at the first digit that is not.
      {"AI.010", {"AI.010"}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {{8, "AI.010"}}},
      {"AI.08", {"AI.08"}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {{0, "AI.08"}}},
      {"AI.-3", {"AI.-3"}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {{-3, "AI.-3"}}},
      // The earlier name of a number stays; both names are listed.
      {"AI.5 || AI.05", {"AI.5", "AI.05"}, {0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, {{5, "AI.5"}}},
      // Out of range numbers are clamped to the 32-bit limits.
      {"DI.99999999999 DI.-99999999999", {"DI.99999999999", "DI.-99999999999"}, {0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
       {}, {{INT32_MAX, "DI.99999999999"}, {INT32_MIN, "DI.-99999999999"}}},
      // Not names: prefixes without their number, another case, the empty text.
      {"RC.F && AI. && DI.x && can.signal1 && CAN.signal", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Names on several lines.
      {"CAN.signal1\n&& AI.2\r\n|| Logger.Start", {"CAN.signal1", "AI.2", "Logger.Start"},
       {1, 0, 0, 0, 0, 0, 1, 1, 0, 0}, {{2, "AI.2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    eventFlexer scan(c.expression);
    EXPECT_EQ(scan.signalNames, c.names);
    EXPECT_EQ(countsOf(scan), c.counts);
    EXPECT_EQ(scan.analogInputs, c.analog);
    EXPECT_EQ(scan.digitalInputs, c.digital);
  }
}

TEST(EventFlexer, SortsNamesIntoTheirKinds) {
  eventFlexer scan("RC.F1 && RC.TRG && Logger.ExtMemory > 90 && GPS.Date && CAN.signal4");
  EXPECT_EQ(scan.functionKeys, (Names{"RC.F1", "RC.TRG"}));
  EXPECT_EQ(scan.loggerSignals, (Names{"Logger.ExtMemory"}));
  EXPECT_EQ(scan.gpsSignals, (Names{"GPS.Date"}));
  EXPECT_EQ(scan.signalNames.size(), 5u);
}

TEST(EventFlexer, ClearResultsEmptiesEverything) {
  eventFlexer scan("CAN.signal1 && AI.1 && DI.2 && RC.F3 && Logger.Timer && GPS.Time && MII.signal5");
  scan.clearResults();
  EXPECT_TRUE(scan.signalNames.empty() && scan.functionKeys.empty() && scan.digitalInputs.empty() &&
              scan.analogInputs.empty() && scan.loggerSignals.empty() && scan.gpsSignals.empty());
  EXPECT_EQ(countsOf(scan), (Counts{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(EventFlexer, HostileTexts) {
  // A NUL in the middle is just another character that is not a name.
  std::string withNul = std::string("CAN.signal1") + '\0' + "LIN.signal2";
  eventFlexer nul(withNul);
  EXPECT_EQ(nul.signalNames, (Names{"CAN.signal1", "LIN.signal2"}));

  // A very long number grows the scanner's buffer; the name keeps every digit.
  std::string longNumber(200000, '7');
  eventFlexer longToken("CAN.signal" + longNumber + " AI." + longNumber);
  EXPECT_EQ(longToken.canCount, 1);
  EXPECT_TRUE(longToken.signalNames.count("CAN.signal" + longNumber));
  EXPECT_EQ(longToken.analogInputs, (Inputs{{INT32_MAX, "AI." + longNumber}}));

  // Unterminated quotes and stray bytes are skipped.
  eventFlexer quotes("\"CAN.signal3 && '\xff\xfe GPS.Course");
  EXPECT_EQ(quotes.signalNames, (Names{"CAN.signal3", "GPS.Course"}));
}

// Runs in a child with a CPU limit; true when the names came out whole.
bool scanTwoLongTokens() {
  const rlimit limit{10, 10};
  ::setrlimit(RLIMIT_CPU, &limit);
  const std::string digits(8 << 20, '7');
  eventFlexer scan("CAN.signal" + digits + " AI." + digits);
  return scan.canCount == 1 && scan.signalNames.count("CAN.signal" + digits) == 1 &&
         scan.analogInputs == Inputs{{INT32_MAX, "AI." + digits}};
}

// A token is scanned once, however long: the scanner holds the whole expression in one buffer,
// where one that refills a block at a time would rescan the token from its start for every
// block (35 s for 8 MiB). The child's CPU limit stands far above the linear work and far below
// the quadratic one.
TEST(EventFlexer, ALongTokenCostsWorkInItsLengthOnly) {
  EXPECT_EXIT(std::exit(scanTwoLongTokens() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(EventFlexer, CountersStopAtTheirLargestValue) {
  std::string many;
  for (int i = 0; i < 70000; ++i) many += "CAN.signal1 ";
  eventFlexer scan(many);
  EXPECT_EQ(scan.canCount, UINT16_MAX);
  EXPECT_EQ(scan.signalNames.size(), 1u);
}

TEST(EventFlexer, ScannersOnTwoThreadsKeepTheirInputsApart) {
  // Each scanner keeps its own prefix between "AI."/"DI." and the number.
  auto scanMany = [](const char* expression, Inputs* analog, Inputs* digital) {
    for (int i = 0; i < 2000; ++i) {
      eventFlexer scan(expression);
      if (i == 0) {
        *analog = scan.analogInputs;
        *digital = scan.digitalInputs;
      } else if (scan.analogInputs != *analog || scan.digitalInputs != *digital) {
        analog->clear();
        digital->clear();
        return;
      }
    }
  };
  Inputs analogA, digitalA, analogB, digitalB;
  std::thread a(scanMany, "AI.1 AI.2 AI.3", &analogA, &digitalA);
  std::thread b(scanMany, "DI.7 DI.8 DI.9", &analogB, &digitalB);
  a.join();
  b.join();
  EXPECT_EQ(analogA, (Inputs{{1, "AI.1"}, {2, "AI.2"}, {3, "AI.3"}}));
  EXPECT_TRUE(digitalA.empty());
  EXPECT_EQ(digitalB, (Inputs{{7, "DI.7"}, {8, "DI.8"}, {9, "DI.9"}}));
  EXPECT_TRUE(analogB.empty());
}

}  // namespace eventflexertest
