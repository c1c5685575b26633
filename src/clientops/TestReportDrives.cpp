#include "clientops/TestReportDrives.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>

#include "messages/system/NgEventTypes.h"

std::ostream& operator<<(std::ostream& os, testDriveInfoKey_t key) {
  switch (key) {
    case TESTNAME: return os << "TESTNAME";
    case VIN: return os << "VIN";
    case TD_VERSION: return os << "TD_VERSION";
    case MAP_VERSION: return os << "MAP_VERSION";
    case KILOMETERS: return os << "KILOMETERS";
    case FAILURE_TEXT: return os << "FAILURE_TEXT";
    case FAILURE_REPRODUCABILITY: return os << "FAILURE_REPRODUCABILITY";
    default: return os << "MISC";
  }
}

bool TestDriveFailure::getInfo(testDriveInfoKey_t key, std::string& value, const std::string& defaultText) const {
  const auto found = infos_.find(key);
  if (found == infos_.end()) {
    value = defaultText;
    return false;
  }
  value = found->second.value;
  return true;
}

TestDrive::TestDrive(const LogInstance& log, int32_t number, RdbEvent startEvent, std::string sessionId,
                     const ConversionSet& conversionSet)
    : LogInstance(&log),
      number_(number),
      sessionId_(std::move(sessionId)),
      startEvent_(std::move(startEvent)),
      conversionSet_(conversionSet) {
  conversionSet_.getDataSelectionSpans().clear();
}

void TestDrive::addFailureInfo(const std::string& sessionId, const TestDriveInfo& info) {
  const auto found = failures_.find(sessionId);
  if (found != failures_.end()) found->second.addInfo(info);
}

bool TestDrive::getInfo(testDriveInfoKey_t key, std::string& value) const {
  value.clear();
  const auto found = infos_.find(key);
  if (found == infos_.end()) return false;
  value = found->second.value;
  return true;
}

TestDrive::SortedFailures TestDrive::getSortedFailures() const {
  SortedFailures sorted(failures_.begin(), failures_.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second.number() < b.second.number(); });
  return sorted;
}

namespace TestReportDrives {

namespace walk {

// The fields of a "|"-separated text; a "|" at the very end starts no further field.
std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t bar = text.find('|', pos);
    if (bar == std::string::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, bar - pos));
    pos = bar + 1;
  }
  return out;
}

// Leading blanks, one sign, then digits up to the first other character; only the low byte
// is kept, so the arithmetic modulo 256 never overflows whatever the number of digits.
uint8_t lowByteOfDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint8_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<uint8_t>(value * 10 + (text[i] - '0'));
  return negative ? static_cast<uint8_t>(-value) : value;
}

// A stop event made up for a test drive that got none: type STOP_TESTDRIVE at the time,
// every other number 0 and every text empty.
RdbEvent madeUpStop(uint64_t time) {
  RdbEvent stop;
  stop.Type = EVENT_STOP_TESTDRIVE;
  stop.EventTimeUTC = time;
  return stop;
}

std::string eventText(const RdbEvent& event) {
  std::ostringstream text;
  text << event;
  return text.str();
}

// Closes the open test drive: each failure's data size, then the drive is kept when it has
// failures.
void finish(std::optional<TestDrive>& open, std::vector<TestDrive>& result, const SelectionSize& selectionSize) {
  if (open->hasFailures()) {
    ConversionSet working(open->conversionSet());
    for (auto& [sessionId, failure] : open->failures()) {
      working.addTimeSpan(failure.span().start, failure.span().end, 0);
      failure.setDataSize(selectionSize ? selectionSize(working) : 0);
      working.getDataSelectionSpans().clear();
    }
    result.push_back(*open);
  }
  open.reset();
}

}  // namespace walk

bool parseTestDriveInfoText(const std::string& text, InfoText& out) {
  const std::vector<std::string> parts = walk::fields(text);
  if (parts.size() < 4) return false;
  out.keyType = parts[0];
  out.sessionId = parts[1];
  out.key = static_cast<testDriveInfoKey_t>(walk::lowByteOfDecimal(parts[2]));
  out.value = parts[3];
  return true;
}

bool startSessionId(const std::string& comment, std::string& sessionId) {
  const size_t first = comment.find('|');
  if (first == std::string::npos) return false;
  const size_t second = comment.find('|', first + 1);
  sessionId = comment.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  return true;
}

std::string markerSessionId(const std::string& comment) { return comment.substr(0, comment.find('|')); }

std::vector<TestDrive> collect(const RdbEventTbl& events, const ConversionSet& callerSet, const LogInstance& log,
                               const SelectionSize& selectionSize) {
  std::vector<TestDrive> result;
  std::optional<TestDrive> open;
  int32_t nextDrive = 1;
  uint16_t nextFailure = 1;
  for (const RdbEvent& original : events) {
    switch (original.Type) {
      case EVENT_START_TESTDRIVE: {
        if (open) {
          // The event list is the logger's; a start at time 0 gets a stop at 0, not one that
          // wraps round to the end of time.
          const uint64_t time = original.EventTimeUTC > 0 ? original.EventTimeUTC - 1 : 0;
          open->setStopEvent(walk::madeUpStop(time));
          walk::finish(open, result, selectionSize);
        }
        std::string sessionId;
        if (startSessionId(original.Comment, sessionId)) {
          open.emplace(log, nextDrive++, original, sessionId, callerSet);
          nextFailure = 1;
        }
        break;
      }
      case EVENT_STOP_TESTDRIVE:
        if (open) {
          open->setStopEvent(original);
          walk::finish(open, result, selectionSize);
        } else {
          log.logError(kLogMethod, "Found stop test drive without start: " + walk::eventText(original));
        }
        break;
      case EVENT_MARKER: {
        if (!open) break;
        RdbEvent marker = original;
        marker.TypeIndex = nextFailure++;
        const std::vector<ConversionSpan>& spans = callerSet.getDataSelectionSpans();
        const auto span = std::find_if(spans.begin(), spans.end(), [&](const ConversionSpan& s) {
          return s.markerNumber == marker.DataBaseEntryId;
        });
        if (span != spans.end()) open->addFailure(markerSessionId(marker.Comment), TestDriveFailure(marker, *span));
        break;
      }
      case EVENT_TESTDRIVE_INFO: {
        if (!open) break;
        InfoText info;
        if (!parseTestDriveInfoText(original.Comment, info)) {
          log.logError(kLogMethod, "Found invalid test drive info event: " + walk::eventText(original));
          break;
        }
        const TestDriveInfo entry{info.key, info.value};
        if (info.sessionId == open->sessionId())
          open->addInfo(entry);
        else
          open->addFailureInfo(info.sessionId, entry);
        break;
      }
      default:
        break;
    }
  }
  if (open) {
    open->setStopEvent(walk::madeUpStop(events.empty() ? 0 : events.back().EventTimeUTC));
    walk::finish(open, result, selectionSize);
  }
  return result;
}

}  // namespace TestReportDrives
