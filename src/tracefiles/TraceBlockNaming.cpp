/*
 * Builds the names of trace blocks and checks the ones a database supplies. memberFolder is the
 * base of the cluster handling: fetchedName puts its result before a name, placeInMemberFolder
 * before the block's FilePath, and an empty result makes both leave things as they are.
 */
#include "tracefiles/TraceBlockNaming.h"

#include <cstdio>

#include "common/CivilDate.h"
#include "platform/ArchivePath.h"
#include "rdb/RdbTraceBlock.h"

namespace {

constexpr uint64_t kTraceBlockNamingMicros = 1000000;

}  // namespace

std::string TraceBlockNaming::utcTimeText(uint64_t micros) {
  // Tested before the division, which would turn the marker into an ordinary date.
  if (micros == UINT64_MAX) return "MAX_TIME";
  const auto seconds = static_cast<int64_t>(micros / kTraceBlockNamingMicros);
  const int64_t days = civil::floorDays(seconds);
  const civil::Date date = civil::dateFromDays(days);
  // 90061 seconds are day 1 with 3661 seconds left over, which print as "010101".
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

std::string TraceBlockNaming::memberFolder(const RdbTraceBlock& block) {
  const std::string& module = block.LoggerModuleName.str();
  const size_t bar = module.find('|');
  if (bar == std::string::npos) return {};
  size_t end = bar + 1;
  while (end < module.size() && module[end] >= '0' && module[end] <= '9') ++end;
  // A 32-bit number, never a text that only begins like one.
  if (end == bar + 1 || end - bar - 1 > 9) return {};
  // "M|101" gives "101/" and "M|007" keeps its zeros as "007/". Nothing after the bar, or ten
  // digits, gives an empty text.
  return module.substr(bar + 1, end - bar - 1) + "/";
}

std::string TraceBlockNaming::fetchedName(const RdbTraceBlock& block) {
  return memberFolder(block) + block.getEffectiveFileName();
}

void TraceBlockNaming::placeInMemberFolder(RdbTraceBlock& block) {
  const std::string folder = memberFolder(block);
  // The match must start at position 0, and the folder's closing "/" keeps "10/" from matching
  // "101/can0/". A second call therefore changes nothing.
  if (folder.empty() || block.FilePath.str().rfind(folder, 0) == 0) return;
  block.FilePath = RdbText(folder + block.FilePath.str());
}
