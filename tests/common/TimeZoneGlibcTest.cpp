// Compares utcToLocalTime and localTimeToUtc with the C library's own reading of the same POSIX
// TZ texts: every rule text that the installed zone files end with (their footer line), and a
// few texts with the rule forms that no zone file uses today. Also the host's rule as we write
// it from each zone file, against the C library reading that zone file itself.

#include "common/HostTimeZone.h"
#include "common/PosixTimeZone.h"
#include "common/TimeZoneConversion.h"
#include "support/ScopedEnv.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace time_zone_glibc_test {

namespace {

namespace fs = std::filesystem;

const char* const kZoneFolder = "/usr/share/zoneinfo";

// Footer of a TZif file of version 2 or later: its last line, between the last two line feeds.
// Empty when the file is no TZif file, is of version 1, or has an empty footer.
std::string footerOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[5] = {};
  if (!in.read(head, 5) || std::memcmp(head, "TZif", 4) != 0 || head[4] < '2') return std::string();
  in.seekg(0);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 2 || bytes.back() != '\n') return std::string();
  const size_t start = bytes.rfind('\n', bytes.size() - 2);
  if (start == std::string::npos) return std::string();
  return bytes.substr(start + 1, bytes.size() - start - 2);
}

// Name and rule footer of every installed zone file that ends with a rule, in name order. The
// posix/ and right/ trees repeat the others.
std::vector<std::pair<std::string, std::string>> installedZonesWithRules() {
  std::vector<std::pair<std::string, std::string>> zones;
  std::error_code ec;
  fs::recursive_directory_iterator it(kZoneFolder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), kZoneFolder);
    const std::string top = rel.begin()->string();
    if (it->is_directory() && (top == "posix" || top == "right")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string footer = footerOf(it->path());
    if (!footer.empty()) zones.emplace_back(rel.string(), std::move(footer));
  }
  std::sort(zones.begin(), zones.end());
  return zones;
}

// Rule text -> the zones that end with it.
std::map<std::string, std::vector<std::string>> footersOfInstalledZones(size_t& zoneFiles) {
  std::map<std::string, std::vector<std::string>> footers;
  const auto zones = installedZonesWithRules();
  zoneFiles = zones.size();
  for (const auto& [zone, footer] : zones) footers[footer].push_back(zone);
  return footers;
}

std::string describe(const std::tm& t) {
  char text[160];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d wday=%d yday=%d dst=%d off=%ld %s",
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday,
                t.tm_isdst, static_cast<long>(t.tm_gmtoff), t.tm_zone != nullptr ? t.tm_zone : "(null)");
  return text;
}

bool sameWallClock(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

int64_t utcOfYear(int year) {
  std::tm t = testsupport::civilTm(year, 1, 1, 0, 0, 0);
  return static_cast<int64_t>(timegm(&t));
}

// Checks one second against the C library (TZ is set to tz by the caller). Returns false after
// reporting a difference, so that one broken rule does not flood the output.
bool checkSecond(const std::string& tz, int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  std::tm expected{};
  if (localtime_r(&tt, &expected) == nullptr) {
    ADD_FAILURE() << "localtime_r failed for " << t;
    return false;
  }
  const std::tm ours = utcToLocalTime(t, tz);
  const std::string a = describe(ours);
  const std::string b = describe(expected);
  if (a != b) {
    ADD_FAILURE() << tz << " at " << t << ": ours " << a << ", C library " << b;
    return false;
  }
  // Back: with the flag that came out, every second returns to itself.
  if (localTimeToUtc(ours, tz) != t) {
    ADD_FAILURE() << tz << " at " << t << ": local time with its flag does not return";
    return false;
  }
  // With the flag left to the zone, a wall-clock reading that happens once returns to itself;
  // one of the repeated hour returns to its standard-time reading, which shows the same clock.
  std::tm undecided = ours;
  undecided.tm_isdst = -1;
  const int64_t back = localTimeToUtc(undecided, tz);
  if (back != t) {
    const std::tm other = utcToLocalTime(back, tz);
    if (!sameWallClock(other, ours) || other.tm_isdst != 0 || ours.tm_isdst != 1) {
      ADD_FAILURE() << tz << " at " << t << ": undecided local time " << a << " came back as " << back;
      return false;
    }
  }
  return true;
}

// The seconds at which the C library's offset or DST flag changes within [from, to), found by
// stepping a few days at a time and halving the step where the state differs. Transitions of
// the rules lie months apart.
std::vector<int64_t> libraryTransitions(int64_t from, int64_t to) {
  auto state = [](int64_t t) {
    const time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return std::make_pair(tm.tm_gmtoff, tm.tm_isdst);
  };
  std::vector<int64_t> result;
  const int64_t step = 4 * 86400;
  auto previous = state(from);
  for (int64_t t = from + step; t < to + step; t += step) {
    auto current = state(t);
    if (current != previous) {
      int64_t lo = t - step, hi = t;  // state(lo) == previous, state(hi) != previous
      while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (state(mid) == previous ? lo : hi) = mid;
      }
      result.push_back(hi);
      previous = current;
    }
  }
  return result;
}

// Compares one rule text over the years 1971-2100 at every transition (ours and the C
// library's) and the seconds next to it, at random seconds up to the year 3000, and at a few
// far ones. Returns the number of seconds compared.
size_t compareRuleText(const std::string& tz, std::mt19937_64& random) {
  testsupport::ScopedTimeZone scoped(tz);
  std::set<int64_t> seconds;
  const int64_t from = utcOfYear(1971);
  const int64_t to = utcOfYear(2101);
  PosixTimeZone zone(PosixTimeZone::translate(tz));
  if (zone.hasDst()) {
    const int64_t dstOffset = zone.baseUtcOffset() + zone.dstAdjustment();
    for (int year = 1971; year <= 2100; ++year) {
      for (int64_t t : {zone.dstLocalStartTime(year) - zone.baseUtcOffset(), zone.dstLocalEndTime(year) - dstOffset})
        for (int64_t d = -1; d <= 1; ++d) seconds.insert(t + d);
    }
  }
  for (int64_t t : libraryTransitions(from, to))
    for (int64_t d = -1; d <= 1; ++d) seconds.insert(t + d);
  std::uniform_int_distribution<int64_t> any(0, utcOfYear(3000));
  for (int i = 0; i < 400; ++i) seconds.insert(any(random));
  for (int year : {1971, 2037, 2038, 2039, 2100, 2101, 2400, 9999})
    for (int64_t d : {-1, 0, 1, 3600}) seconds.insert(utcOfYear(year) + d);
  seconds.insert(int64_t{2147483647});
  seconds.insert(int64_t{2147483648});
  for (int64_t t : seconds)
    if (!checkSecond(tz, t)) break;
  return seconds.size();
}

// UTC second of the last transition in the 64-bit table of a TZif file of version 2 or later;
// nullopt when the file has none or is no such file.
std::optional<int64_t> lastTableTransition(const std::string& b) {
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
  };
  auto blockSize = [&](size_t header, size_t timeSize) {
    const uint64_t isut = be32(header + 20), isstd = be32(header + 24), leap = be32(header + 28),
                   time = be32(header + 32), type = be32(header + 36), chars = be32(header + 40);
    return 44 + time * timeSize + time + type * 6 + chars + leap * (timeSize + 4) + isstd + isut;
  };
  if (b.size() < 44 || b.compare(0, 4, "TZif") != 0 || b[4] < '2') return std::nullopt;
  const size_t v2 = blockSize(0, 4);
  if (v2 + 44 > b.size() || b.compare(v2, 4, "TZif") != 0) return std::nullopt;
  const uint32_t count = be32(v2 + 32);
  if (count == 0 || v2 + 44 + uint64_t(count) * 8 > b.size()) return std::nullopt;
  const size_t last = v2 + 44 + size_t(count - 1) * 8;
  return static_cast<int64_t>((uint64_t(be32(last)) << 32) | be32(last + 4));
}

std::string describeLocal(const std::tm& t) {
  char text[120];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d dst=%d off=%ld", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst, static_cast<long>(t.tm_gmtoff));
  return text;
}

}  // namespace

// The host's rule, as written from a zone file, gives the local time that the C library gives
// for that zone, at every transition of ten years in which the file's rule line is in force
// (after its table) and at the seconds next to them.
TEST(TimeZoneAgainstCLibrary, HostRuleOfEveryInstalledZone) {
  const auto zones = installedZonesWithRules();
  if (zones.empty()) GTEST_SKIP() << "no zone files with rule footers under " << kZoneFolder;

  for (const auto& [zone, footer] : zones) {
    std::ifstream in(fs::path(kZoneFolder) / zone, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string ours = hostPosixTimeZone(zone.c_str(), "/nonexistent", kZoneFolder);
    SCOPED_TRACE("zone " + zone + " written as " + ours);
    int firstYear = 2026;
    if (auto last = lastTableTransition(bytes)) {
      const time_t tt = static_cast<time_t>(*last);
      std::tm t{};
      ASSERT_NE(gmtime_r(&tt, &t), nullptr);
      firstYear = std::max(firstYear, t.tm_year + 1900 + 1);
    }
    testsupport::ScopedTimeZone scoped(":" + zone);
    std::set<int64_t> seconds;
    for (int64_t t : libraryTransitions(utcOfYear(firstYear), utcOfYear(firstYear + 10)))
      for (int64_t d = -1; d <= 1; ++d) seconds.insert(t + d);
    for (int year = firstYear; year <= firstYear + 10; ++year) seconds.insert(utcOfYear(year) + 43200);
    for (int64_t t : seconds) {
      const time_t tt = static_cast<time_t>(t);
      std::tm expected{};
      ASSERT_NE(localtime_r(&tt, &expected), nullptr);
      const std::string got = describeLocal(utcToLocalTime(t, ours));
      if (got != describeLocal(expected)) {
        ADD_FAILURE() << "at " << t << ": ours " << got << ", C library " << describeLocal(expected);
        break;
      }
    }
  }
}

TEST(TimeZoneAgainstCLibrary, EveryInstalledZoneRule) {
  size_t zoneFiles = 0;
  const auto footers = footersOfInstalledZones(zoneFiles);
  if (footers.empty()) GTEST_SKIP() << "no zone files with rule footers under " << kZoneFolder;
  const unsigned seed = std::random_device{}();
  std::mt19937_64 random(seed);
  size_t compared = 0;
  size_t withDst = 0;
  for (const auto& [tz, zones] : footers) {
    SCOPED_TRACE("rule " + tz + " of " + zones.front() + " and " + std::to_string(zones.size() - 1) + " more");
    compared += compareRuleText(tz, random);
    if (tz.find(',') != std::string::npos) ++withDst;
  }
  std::printf("seed %u: %zu zone files, %zu rule texts (%zu with DST), %zu seconds compared\n", seed, zoneFiles,
              footers.size(), withDst, compared);
}

TEST(TimeZoneAgainstCLibrary, RuleFormsNoZoneFileUses) {
  const char* texts[] = {
      "AAA3BBB,J60/2,J300/2",          // Jn: 29 February never counted
      "AAA3BBB,59,299",                // n: counted from 0, 29 February included
      "AAA-3:30BBB-4:45:30,J1/0,J365/23",
      "<-0330>3:30<-0230>,M3.2.0/-3:15,M11.1.0/27:30",
      "XXX5YYY,M1.1.0/-167,M12.5.6/167",  // times a week either way
      "AAA0BBB,J1/3,J300",
      "EST5EDT,0/0,J365/25",           // DST the whole year
      "AAA-14BBB-15,M9.5.0,M4.1.0/3",
      "AAA12BBB11,M3.5.1/1:30:15,M10.2.5/0:0:1",
      "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
      "IST-1GMT0,M10.5.0,M3.5.0/1",
      "AAA3BBB3,M3.2.0,M11.1.0",       // DST with the standard offset
  };
  const unsigned seed = std::random_device{}();
  std::mt19937_64 random(seed);
  for (const char* tz : texts) {
    SCOPED_TRACE(std::string("rule ") + tz + ", seed " + std::to_string(seed));
    compareRuleText(tz, random);
  }
}

}  // namespace time_zone_glibc_test
