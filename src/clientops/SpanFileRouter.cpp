#include "clientops/SpanFileRouter.h"

#include <ctime>

#include "clientops/OutputFileWriter.h"
#include "common/CommonFunc.h"
#include "common/TimeZoneConversion.h"
#include "conversion/manager/TraceFileManager.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QdSimpleException.h"

namespace spanfilerouter {

constexpr uint64_t kMicrosPerSecond = 1000000;

bool isLocalMidnightOf(int64_t utcSeconds, const std::string& zone, const std::tm& day) {
  const std::tm local = utcToLocalTime(utcSeconds, zone);
  return local.tm_year == day.tm_year && local.tm_mon == day.tm_mon && local.tm_mday == day.tm_mday &&
         local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
}

}  // namespace spanfilerouter

uint64_t SpanFileRouter::getNextLocalMidnight(uint64_t t, const std::string& timeZone) {
  const std::string zone = timeZone.empty() || timeZone == "n/a" ? CommonFunc::getPosixTimeZone() : timeZone;
  const int64_t seconds = static_cast<int64_t>(t / spanfilerouter::kMicrosPerSecond);
  // Midnight after the message's own local day: hour 24 of that day carries over into the next
  // date. Adding a day of 86400 s first would miss the midnight that follows a 23-hour day and
  // land before the message on a 25-hour day.
  std::tm midnight = utcToLocalTime(seconds, zone);
  midnight.tm_hour = 24;
  midnight.tm_min = 0;
  midnight.tm_sec = 0;
  midnight.tm_isdst = -1;
  int64_t result = localTimeToUtc(midnight, zone);
  // A midnight read twice (daylight time ends at 01:00 and the clock goes back to 00:00) is
  // taken as standard time above; the day really starts at the first reading.
  midnight.tm_isdst = 1;
  const int64_t daylightReading = localTimeToUtc(midnight, zone);
  if (daylightReading < result && daylightReading > seconds) {
    const std::tm nextDay = utcToLocalTime(result, zone);
    if (spanfilerouter::isLocalMidnightOf(daylightReading, zone, nextDay)) result = daylightReading;
  }
  return static_cast<uint64_t>(result) * spanfilerouter::kMicrosPerSecond;
}

void SpanFileRouter::fail() { throw QdSimpleException(host_.lastErrorText()); }

void SpanFileRouter::closeSpan(size_t i, TraceFileManager& manager, std::vector<bool>& closed) {
  closed[i] = true;
  const auto& tables = manager.getSpanChannelFiles();
  const auto table = tables.find(static_cast<int32_t>(i));
  // A writer that cannot finish its file has left its error with the client; the conversion goes
  // on with the other spans and reports it at its end.
  if (table != tables.end()) writer_.closeTraceFileGroup(table->second);
}

void SpanFileRouter::split(uint64_t t, TraceFileManager& manager, uint64_t& nextSplit, const std::string& timeZone) {
  // A failed split stops the conversion: going on would write the next day into a file whose
  // earlier part is lost or still open.
  if (!writer_.splitOutputFiles(manager.getTraceFiles())) fail();
  nextSplit = getNextLocalMidnight(t, timeZone);
}

void SpanFileRouter::splitAtMidnight(uint64_t t, TraceFileManager& manager, uint64_t& nextSplit,
                                     const std::string& timeZone) {
  if (host_.isMidnightSplittingActive()) split(t, manager, nextSplit, timeZone);
}

void SpanFileRouter::writeEachSpan(const MessageBase& message, const std::vector<ConversionSpan>& spans,
                                   TraceFileManager& manager, std::vector<bool>& closed,
                                   std::vector<uint64_t>& nextSplit, const std::string& timeZone) {
  const uint64_t t = message.getTimeStamp();
  const uint16_t id = message.getMessageId();
  for (size_t i = 0; i < spans.size(); ++i) {
    const ConversionSpan& span = spans[i];
    if (t < span.start) continue;
    if (t > span.end) {
      if (!closed[i]) closeSpan(i, manager, closed);
      continue;
    }
    if ((t >= nextSplit[i] && host_.isMidnightSplittingActive()) || id == MSGID_TIMEJUMP)
      split(t, manager, nextSplit[i], timeZone);
    const auto spanIndex = static_cast<int32_t>(i);
    const bool written = id == MSGID_ANALOG ? writer_.writeAnalogMessage(manager, spanIndex, message)
                                            : writer_.writeMessage(manager, spanIndex, message);
    if (!written) fail();
  }
}
