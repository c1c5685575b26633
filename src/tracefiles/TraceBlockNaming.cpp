#include "tracefiles/TraceBlockNaming.h"

#include <cstdio>

#include "common/CivilDate.h"
#include "platform/ArchivePath.h"
#include "rdb/RdbTraceBlock.h"

namespace {

constexpr uint64_t kTraceBlockNamingMicros = 1000000;

}  // namespace

std::string TraceBlockNaming::utcTimeText(uint64_t micros) {
  if (micros == UINT64_MAX) return "MAX_TIME";
  const auto seconds = static_cast<int64_t>(micros / kTraceBlockNamingMicros);
  const int64_t days = civil::floorDays(seconds);
  const civil::Date date = civil::dateFromDays(days);
  const int64_t inDay = seconds - days * civil::kSecondsPerDay;
  char text[64];
  snprintf(text, sizeof text, "%lld%02d%02d_%02lld%02lld%02lld", static_cast<long long>(date.year), date.month,
           date.day, static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
           static_cast<long long>(inDay % 60));
  return text;
}

bool TraceBlockNaming::isSafeBlockFile(const RdbTraceBlock& block, std::string& reason) {
  std::string relative;
  if (!platform::makeSafeEntryPath(block.FilePath.str() + block.FileName, relative, reason)) return false;
  if (relative.empty() || !isPlainFileName(block.FileName)) {
    reason = "no file name";
    return false;
  }
  return true;
}

bool TraceBlockNaming::isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}
