#include "tracefiles/SortedSetNaming.h"

#include <cstdio>
#include <cstdlib>

#include "common/ChannelMapping.h"
#include "common/TimeStampTexts.h"
#include "messages/core/BusTypeNames.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/TraceBlockNaming.h"

namespace {

constexpr uint64_t kSortedSetNamingMicrosPerMinute = 60000000;
constexpr uint64_t kSortedSetNamingMicrosPerSecond = 1000000;
constexpr const char* kSortedSetNamingCam = "_Cam";

// UTC minus local time in whole minutes, "+" or "-" in front.
std::string sortedSetNamingOffset(uint64_t utc, const std::string& localText) {
  const auto utcSecond = static_cast<int64_t>(utc / kSortedSetNamingMicrosPerSecond * kSortedSetNamingMicrosPerSecond);
  const auto local = static_cast<int64_t>(isoStringToTimestamp(localText));
  const int64_t minutes = (utcSecond - local) / static_cast<int64_t>(kSortedSetNamingMicrosPerMinute);
  // Appended to the sign rather than the sign put in front: g++ 12 misreads the latter as an
  // overlapping copy (-Wrestrict).
  std::string text(1, minutes < 0 ? '-' : '+');
  text += std::to_string(minutes < 0 ? -minutes : minutes);
  return text;
}

// Where the camera number of a name lies: first digit and digit count. False without "_Cam"
// or without a digit after it.
bool sortedSetNamingCameraDigits(const std::string& name, size_t& first, size_t& count) {
  const size_t cam = name.find(kSortedSetNamingCam);
  if (cam == std::string::npos) return false;
  first = cam + 4;
  size_t end = first;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  count = end - first;
  // More digits than a camera number can have are no camera number.
  return count > 0 && count <= 9;
}

}  // namespace

std::string SortedSetNaming::firstFileName(const std::string& prefix, uint64_t blockNumber, uint64_t firstTime,
                                           uint64_t lastTime) {
  char number[32];
  std::snprintf(number, sizeof number, "%05llu", static_cast<unsigned long long>(blockNumber));
  return "krnx" + prefix + "_Block" + number + "_" + timestampToLocalizedString(firstTime, false) + "_" +
         timestampToLocalizedString(lastTime, false) + ".qdt";
}

std::string SortedSetNaming::toLocalTimeFileName(const RdbTraceBlock& block) {
  std::string name = block.FileName;
  if (name.find("_[") != std::string::npos && name.find("].") != std::string::npos) return name;

  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  if (name.find(".gz") != std::string::npos) {
    if (dot == 0) return std::string();
    dot = name.rfind('.', dot - 1);
    if (dot == std::string::npos) return std::string();
  }
  const std::string extension = name.substr(dot + 1);

  const std::string zone = block.TimeZone.str();
  const std::string start = timestampToFileNameString(block.DataStartTimeUTC, false, zone);
  const std::string end = timestampToFileNameString(block.DataEndTimeUTC, false, zone);

  const size_t blockPos = name.find("_Block");
  const size_t i = name.find('_', blockPos == std::string::npos ? 0 : blockPos + 1);
  if (i == std::string::npos) return std::string();
  name.replace(i + 1, start.size(), start);
  const size_t j = name.find('_', i + 1);
  const size_t k = j == std::string::npos ? j : name.find('_', j + 1);
  if (k == std::string::npos) return std::string();
  name.replace(k + 1, end.size(), end);

  const std::string offsets =
      sortedSetNamingOffset(block.DataStartTimeUTC, start) + sortedSetNamingOffset(block.DataEndTimeUTC, end);
  const size_t extensionPos = name.find("." + extension);
  if (extensionPos == std::string::npos) return std::string();
  name.replace(extensionPos, std::string::npos, "_[" + offsets + "].x" + extension);
  return name;
}

std::string SortedSetNaming::shiftCameraNumber(const std::string& name, int64_t offset) {
  size_t first = 0;
  size_t count = 0;
  if (!sortedSetNamingCameraDigits(name, first, count)) return name;
  const int64_t number = std::strtoll(name.substr(first, count).c_str(), nullptr, 10);
  return name.substr(0, first) + std::to_string(number + offset - 1) + name.substr(first + count);
}

std::string SortedSetNaming::mapCameraNumber(const std::string& name, const ChannelMapping& mapping) {
  size_t first = 0;
  size_t count = 0;
  if (!sortedSetNamingCameraDigits(name, first, count)) return name;
  const int64_t number = std::strtoll(name.substr(first, count).c_str(), nullptr, 10);
  ChannelMapping::Entry entry{};
  if (number > 255 || !mapping.findMapping(BUSID_CAMERA, static_cast<uint8_t>(number), entry)) return name;
  return name.substr(0, first) + std::to_string(entry.target) + name.substr(first + count);
}
