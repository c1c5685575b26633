#include "clientops/BlockOutputName.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/TimeStampTexts.h"
#include "rdb/RdbTraceBlock.h"

namespace block_output_name {

constexpr const char* kInvalid = "invalid_timestamp";

// The time as local text and the offset text of that local time.
void localTimeAndOffset(uint64_t time, const std::string& zone, std::string& text, std::string& offset) {
  text = timestampToFileNameString(time, false, zone);
  if (text == kInvalid) {
    offset = "----";
    return;
  }
  const auto wholeSeconds = static_cast<int64_t>(time / 1000000 * 1000000);
  const auto local = static_cast<int64_t>(isoStringToTimestamp(text));
  const int64_t minutes = (wholeSeconds - local) / 60000000;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%c%03llX", minutes >= 0 ? '+' : '-',
                static_cast<unsigned long long>(std::llabs(minutes)));
  offset = buffer;
}

}  // namespace block_output_name

std::string BlockOutputName::of(const RdbTraceBlock& block) {
  const std::string& name = block.FileName;
  const char separator = block.LoggerModuleName.str().find("complexFilter") != std::string::npos ? '-' : '_';
  const size_t blockAt = name.find("_Block");
  if (blockAt == std::string::npos) return name;
  const size_t head = name.find(separator, blockAt + 1);
  if (head == std::string::npos) return name;
  size_t at = head;
  for (int i = 0; i < 3; ++i) {
    at = name.find('_', at + 1);
    if (at == std::string::npos) return name;
  }
  const size_t dot = name.find('.', at + 1);
  if (dot == std::string::npos) return name;
  std::string start;
  std::string end;
  std::string startOffset;
  std::string endOffset;
  block_output_name::localTimeAndOffset(block.DataStartTimeUTC, block.TimeZone.str(), start, startOffset);
  block_output_name::localTimeAndOffset(block.DataEndTimeUTC, block.TimeZone.str(), end, endOffset);
  return name.substr(0, head) + separator + start + "_" + end + "_[" + startOffset + endOffset + "]" +
         name.substr(dot);
}
