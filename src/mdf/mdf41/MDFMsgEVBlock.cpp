/*
 * Turns a trace marker into three linked MDF blocks: the event, its name and its XML comment. The
 * constructor fills the blocks, calcFilePositions then gives them their places and sets the links,
 * and operator<< writes them. Positions have to be computed before writing, since the links are
 * part of the event block that goes out first.
 */
#include "mdf/mdf41/MDFMsgEVBlock.h"

#include "messages/system/MarkerMessage.h"

#include <cstdio>
#include <ctime>

namespace mdf41 {
namespace markers {

// Event type marker, sync type time, range type point, cause tool.
constexpr uint8_t kMarkerEvent = 6;
constexpr uint8_t kSyncTime = 1;
constexpr uint8_t kRangePoint = 0;
constexpr uint8_t kCauseTool = 2;

// The classic C text of a time (as asctime writes it), from the thread-safe conversion.
std::string classicTimeText(uint64_t seconds) {
  // Fixed English names keep the text independent of the process's locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  // The range checks guard the two name tables, which are indexed with these fields below.
  if (localtime_r(&time, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
      local.tm_mon > 11) {
    return "invalid time\n";
  }
  char text[64];
  // The width of 3 supplies the blank before the day: day 14 gives "Nov 14" and day 5 gives "Nov
  // 5".
  std::snprintf(text, sizeof text, "%s %s%3d %02d:%02d:%02d %d\n", kDays[local.tm_wday], kMonths[local.tm_mon],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
  return text;
}

// Returns where the block starts and moves position behind it, so that calls in a row lay blocks
// out one after the other.
template <typename Block>
int64_t placeAt(Block& block, int64_t& position) {
  const int64_t at = position;
  position = static_cast<int64_t>(mdf_v4_10::placeBlock(block, static_cast<uint64_t>(position)));
  return at;
}

} // namespace markers

std::string createMarkerComment(uint16_t number, uint64_t timeStampUs) {
  const std::string n = std::to_string(number);
  return "<EVcomment>\r\n<TX>Marker #" + n + " triggered</TX>\r\n<common_properties>\r\n"
         "<e name=\"Trigger\" type=\"integer\">" + n + "</e>\r\n<e name=\"SystemTime\" type=\"dateTime\">" +
         markers::classicTimeText(timeStampUs / 1000000) + "</e>\r\n</common_properties>\r\n</EVcomment>";
}

} // namespace mdf41

MDFMsgEVBlock::MDFMsgEVBlock(const MarkerMessage& marker, uint64_t relativeTimeNs)
    : event_(mdf41::markers::kMarkerEvent, mdf41::markers::kSyncTime, mdf41::markers::kRangePoint,
             mdf41::markers::kCauseTool) {
  event_.setCreatorIndex(0);
  event_.setSyncBaseValue(static_cast<int64_t>(relativeTimeNs));
  // A reader multiplies base value and factor: 1500000000 ns times 1e-9 is 1.5 s.
  event_.setSyncFactor(1e-9);
  name_.setText("Marker #" + std::to_string(marker.getMarkerNumber()));
  comment_.setText(mdf41::createMarkerComment(marker.getMarkerNumber(), marker.getTimeStamp()));
  // A first figure without paddings; calcFilePositions replaces it with the distance really
  // covered.
  totalSize_ = event_.calcLength() + name_.calcLength() + comment_.calcLength();
}

void MDFMsgEVBlock::calcFilePositions(int64_t& position, bool last) {
  const int64_t start = position;
  mdf41::markers::placeAt(event_, position);
  event_.setNameLink(mdf41::markers::placeAt(name_, position));
  event_.setCommentLink(mdf41::markers::placeAt(comment_, position));
  totalSize_ = static_cast<uint64_t>(position - start);
  // The next marker has to be placed exactly at the position left here, or this link misses it.
  event_.setNextLink(last ? 0 : position);
}

std::ostream& operator<<(std::ostream& out, const MDFMsgEVBlock& marker) {
  // The order must stay that of calcFilePositions, as the links hold the places computed there.
  mdf_v4_10::writeBlockPadded(out, marker.event_);
  mdf_v4_10::writeBlockPadded(out, marker.name_);
  mdf_v4_10::writeBlockPadded(out, marker.comment_);
  return out;
}
