#include "common/HostTimeZone.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/CommonFunc.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

const std::string kZoneInfo = "/usr/share/zoneinfo";
const std::string kCentralEurope = "XXX-1YYY-2,M3.5.0/2:0:0,M10.5.0/3:0:0";

bool haveZone(const std::string& name) { return std::filesystem::is_regular_file(kZoneInfo + "/" + name); }

}  // namespace

TEST(HostTimeZone, PosixRulesAreRewrittenWithPlaceholders) {
  struct Case {
    const char* rule;
    const char* out;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", "XXX-1YYY-2,M3.5.0/2:0:0,M10.5.0/3:0:0"},
      {"IST-5:30", "XXX-5:30"},
      {"UTC0", "XXX0"},
      {"<-03>3", "XXX3"},
      {"NST3:30NDT,M3.2.0,M11.1.0", "XXX3:30YYY2:30,M3.2.0/2:0:0,M11.1.0/2:0:0"},
      {"EST5EDT", "XXX5YYY4,M3.2.0/2:0:0,M11.1.0/2:0:0"},  // default rules
      {"IST-1GMT0,M10.5.0,M3.5.0/1", "XXX-1YYY0,M10.5.0/2:0:0,M3.5.0/1:0:0"},  // negative daylight saving
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "XXX2YYY1,M3.5.0/-1:0:0,M10.5.0/0:0:0"},
      {"<+0330>-3:30<+0430>,J79/24,J263/24", "XXX-3:30YYY-4:30,J79/24:0:0,J263/24:0:0"},
      {"AAA-10BBB-11:30:15,0/1:2:3,365/4", "XXX-10YYY-11:30,0/1:2:3,365/4:0:0"},
      // Offsets under an hour keep their sign; the daylight offset is the sum of the signed
      // standard offset and the signed change, whatever the signs of hours and minutes.
      {"IST-0:30", "XXX-0:30"},
      {"AAA0:30", "XXX0:30"},
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "XXX-10:30YYY-11,M10.1.0/2:0:0,M4.1.0/2:0:0"},
      {"AAA3:30BBB3,M3.2.0,M11.1.0", "XXX3:30YYY3,M3.2.0/2:0:0,M11.1.0/2:0:0"},
      {"AAA-0:30BBB0:30,M3.2.0,M11.1.0", "XXX-0:30YYY0:30,M3.2.0/2:0:0,M11.1.0/2:0:0"},
      {"AAA0:30BBB-0:30,M3.2.0,M11.1.0", "XXX0:30YYY-0:30,M3.2.0/2:0:0,M11.1.0/2:0:0"},
      {"AAA0:30BBB,M3.2.0,M11.1.0", "XXX0:30YYY-0:30,M3.2.0/2:0:0,M11.1.0/2:0:0"},
      {"AAA-0:30BBB,M3.2.0,M11.1.0", "XXX-0:30YYY-1:30,M3.2.0/2:0:0,M11.1.0/2:0:0"},
      {"AAA-9:45BBB-10:15,M3.2.0,M11.1.0", "XXX-9:45YYY-10:15,M3.2.0/2:0:0,M11.1.0/2:0:0"},
      {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", "XXX-12:45YYY-13:45,M9.5.0/2:45:0,M4.1.0/3:45:0"},
      {"AAA1:15BBB-1:15,M3.2.0,M11.1.0", "XXX1:15YYY-1:15,M3.2.0/2:0:0,M11.1.0/2:0:0"},
  };
  for (const auto& c : cases) {
    auto rule = parsePosixTimeZoneRule(c.rule);
    ASSERT_TRUE(rule.has_value()) << c.rule;
    const std::string written = formatPosixTimeZone(*rule);
    EXPECT_EQ(written, c.out) << c.rule;
    // What is written reads back as the same offsets, to the minute.
    auto back = parsePosixTimeZoneRule(written);
    ASSERT_TRUE(back.has_value()) << written;
    EXPECT_EQ(back->stdOffset, rule->stdOffset / 60 * 60) << c.rule;
    EXPECT_EQ(back->hasDst, rule->hasDst) << c.rule;
    if (rule->hasDst) {
      EXPECT_EQ(back->dstOffset, rule->dstOffset / 60 * 60) << c.rule;
    }
  }
}

TEST(HostTimeZone, TextsThatAreNoPosixRule) {
  for (const char* text : {"", "Europe/Berlin", "CET", "-1", "CET-1CEST,M13.5.0,M10.5.0", "CET-1CEST,M3.5.0",
                           "CET-1CEST,M3.5.0,M10.5.0/3x", "CET-1x", "<CET-1", "CET-25", "CET-1CEST,M3.0.0,M10.5.0",
                           // daylight time by default an hour ahead: beyond the range of offsets
                           "AAA-24:51CEST", "AAA-24BBB,M3.2.0,M11.1.0"})
    EXPECT_FALSE(parsePosixTimeZoneRule(text).has_value()) << text;
}

TEST(HostTimeZone, ZoneFilesFromTzOrLocalTime) {
  if (!haveZone("Europe/Berlin") || !haveZone("Asia/Kolkata") || !haveZone("Australia/Lord_Howe")) GTEST_SKIP() << "time-zone database not installed";
  const std::string berlin = kZoneInfo + "/Europe/Berlin";
  struct Case {
    const char* tz;
    std::string localTime, out;
  } cases[] = {
      {":Europe/Berlin", "/nonexistent", kCentralEurope},
      {"Europe/Berlin", "/nonexistent", kCentralEurope},
      {nullptr, berlin, kCentralEurope},
      {":", berlin, kCentralEurope},
      {"Asia/Kolkata", berlin, "XXX-5:30"},
      {"Australia/Lord_Howe", berlin, "XXX-10:30YYY-11,M10.1.0/2:0:0,M4.1.0/2:0:0"},
      {"Pacific/Chatham", berlin, "XXX-12:45YYY-13:45,M9.5.0/2:45:0,M4.1.0/3:45:0"},
      {"America/St_Johns", berlin, "XXX3:30YYY2:30,M3.2.0/2:0:0,M11.1.0/2:0:0"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "/nonexistent", kCentralEurope},
      {"", berlin, "XXX0"},
      {":/nonexistent", berlin, "XXX0"},
      {"No/Such_Zone", berlin, "XXX0"},
      {"/dev/zero", berlin, "XXX0"},
      {nullptr, "/nonexistent", "XXX0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hostPosixTimeZone(c.tz, c.localTime, kZoneInfo), c.out) << (c.tz ? c.tz : "(unset)");
}

TEST(HostTimeZone, DamagedZoneFilesNeverCrash) {
  if (!haveZone("Europe/Berlin")) GTEST_SKIP() << "time-zone database not installed";
  const std::string bytes = testsupport::readFile(kZoneInfo + "/Europe/Berlin");
  ASSERT_TRUE(readTzifRule(bytes).has_value());
  for (size_t n = 0; n < bytes.size(); ++n) {
    auto rule = readTzifRule(std::string_view(bytes).substr(0, n));
    if (rule) {
      EXPECT_EQ(rule->stdOffset, -3600) << n;
    }
  }
  std::string corrupt = bytes;
  for (size_t i = 20; i < 44; ++i) corrupt[i] = '\xFF';  // absurd counts
  EXPECT_FALSE(readTzifRule(corrupt).has_value());
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "junk", "TZif2 and nothing else");
  EXPECT_EQ(hostPosixTimeZone(dir.file("junk").c_str(), "/nonexistent", kZoneInfo), "XXX0");
}

// A version-1 file has no rule line: the standard offset after its last transition serves.
TEST(HostTimeZone, Version1FileGivesItsStandardOffset) {
  std::string f = "TZif";
  f += std::string(16, '\0');
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) f += static_cast<char>((v >> s) & 0xFF);
  };
  for (uint32_t count : {0u, 0u, 0u, 2u, 2u, 8u}) be32(count);  // 2 transitions, 2 types, 8 name bytes
  be32(1000), be32(2000);                                        // transition times
  f += '\1', f += '\0';                                          // the last one returns to type 0
  be32(static_cast<uint32_t>(-18000)), f += '\0', f += '\0';     // type 0: UTC-5, standard
  be32(static_cast<uint32_t>(-14400)), f += '\1', f += '\4';     // type 1: UTC-4, daylight
  f += std::string("EST\0EDT\0", 8);
  auto rule = readTzifRule(f);
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(formatPosixTimeZone(*rule), "XXX5");
  f[44 + 9] = '\7';  // a transition to a type that does not exist
  EXPECT_FALSE(readTzifRule(f).has_value());

  // Offsets that a rule can state (up to 24:59:59 either way) are taken; larger ones are no
  // zone of this world and would be written as a rule that nothing reads.
  struct OffsetCase {
    int32_t east;
    const char* out;
  } offsets[] = {{89940, "XXX-24:59"}, {-89940, "XXX24:59"}, {-1800, "XXX0:30"},
                 {93600, nullptr},     {-90000, nullptr}};
  for (const auto& c : offsets) {
    std::string g = f;
    g[44 + 9] = '\0';
    for (int i = 0; i < 4; ++i) g[44 + 10 + i] = static_cast<char>((uint32_t(c.east) >> (24 - 8 * i)) & 0xFF);
    auto rule = readTzifRule(g);
    if (c.out == nullptr) {
      EXPECT_FALSE(rule.has_value()) << c.east;
    } else {
      ASSERT_TRUE(rule.has_value()) << c.east;
      EXPECT_EQ(formatPosixTimeZone(*rule), c.out) << c.east;
    }
  }
}

TEST(HostTimeZone, CommonFuncReadsTheEnvironment) {
  {
    testsupport::ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(CommonFunc::getPosixTimeZone(), kCentralEurope);
  }
  {
    testsupport::ScopedTimeZone tz("UTC0");
    EXPECT_EQ(CommonFunc::getPosixTimeZone(), "XXX0");
  }
  testsupport::ScopedTimeZone tz(std::nullopt);
  EXPECT_EQ(CommonFunc::getPosixTimeZone().substr(0, 3), "XXX");
}
