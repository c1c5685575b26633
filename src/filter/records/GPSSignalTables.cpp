/*
 * Keeps the GPS pseudo-signals in one constant table and derives from it the lookups by name for
 * id, value type and unit, so that the three hold the same names. The maps are built on first call
 * and returned by reference; later calls share them.
 */
#include "filter/records/GPSSignalTables.h"

#include "filter/records/SignalDef.h"

namespace {

constexpr uint64_t kGpsSignalTablesIdBase = 0x0080000000000000ull;

struct GpsSignalTablesRow {
  const char* name;
  int32_t type;
  const char* unit;
};

// One row per pseudo-signal, in name order.
constexpr GpsSignalTablesRow kGpsSignalTablesRows[] = {
    {"GPS.Altitude", SVT_DOUBLE, "m"},       {"GPS.Course", SVT_DOUBLE, "\xC2\xB0"},
    {"GPS.Date", SVT_UNSIGNED, "UTC"},       {"GPS.Latitude", SVT_DOUBLE, ""},
    {"GPS.Longitude", SVT_DOUBLE, ""},       {"GPS.Satellites", SVT_UNSIGNED, ""},
    {"GPS.Speed", SVT_DOUBLE, "km/h"},       {"GPS.Status", SVT_UNSIGNED, ""},
    {"GPS.Time", SVT_UNSIGNED, "UTC"},
};

}  // namespace

const std::map<std::string, uint64_t, std::less<>>& gpsSignalIds() {
  static const auto table = [] {
    std::map<std::string, uint64_t, std::less<>> t;
    // All rows get the same id, so it cannot tell one GPS signal from another; the name has to.
    for (const auto& row : kGpsSignalTablesRows) t.emplace(row.name, kGpsSignalTablesIdBase);
    return t;
  }();
  return table;
}

const std::map<std::string, int32_t, std::less<>>& gpsValueTypes() {
  // Initialising a local static runs once even when several threads make the first call;
  // std::less<> lets callers look up a string_view or literal without building a std::string.
  static const auto table = [] {
    std::map<std::string, int32_t, std::less<>> t;
    for (const auto& row : kGpsSignalTablesRows) t.emplace(row.name, row.type);
    return t;
  }();
  return table;
}

const std::map<std::string, std::string, std::less<>>& gpsUnits() {
  static const auto table = [] {
    std::map<std::string, std::string, std::less<>> t;
    for (const auto& row : kGpsSignalTablesRows) t.emplace(row.name, row.unit);
    return t;
  }();
  return table;
}

const std::map<uint64_t, std::string>& gpsStatusTexts() {
  static const std::map<uint64_t, std::string> table{{0, "Void"}, {1, "Active"}};
  return table;
}
