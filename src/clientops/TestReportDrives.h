#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSpan.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbEventTbl.h"

// Test drives as a test driver marks them in the recording: a start event, a stop event, one
// marker per failure seen on the way and information events with key/value facts. The walk
// over a logger's event list turns them into TestDrive records that the test report reads.

// The key of an information entry; it travels as one byte, so any byte value can be held.
enum testDriveInfoKey_t : uint8_t {
  TESTNAME = 1,
  VIN = 2,
  TD_VERSION = 3,
  MAP_VERSION = 4,
  KILOMETERS = 5,
  FAILURE_TEXT = 6,
  FAILURE_REPRODUCABILITY = 7,
  MISC = 255,
};
// The enumerator's name; a value without one writes as "MISC".
std::ostream& operator<<(std::ostream& os, testDriveInfoKey_t key);

struct TestDriveInfo {
  testDriveInfoKey_t key = MISC;
  std::string value;
};

// Maps of information entries never replace an entry: the first one under a key stays.
using TestDriveInfoMap = std::map<testDriveInfoKey_t, TestDriveInfo>;

// One failure: its marker event (whose TypeIndex holds the failure number), the caller's span
// that selected it, its information entries and the bytes a conversion of the span reads.
class TestDriveFailure {
 public:
  TestDriveFailure(RdbEvent event, ConversionSpan span) : event_(std::move(event)), span_(span) {}

  const RdbEvent& event() const { return event_; }
  const ConversionSpan& span() const { return span_; }
  uint16_t number() const { return event_.TypeIndex; }
  const TestDriveInfoMap& infos() const { return infos_; }
  uint64_t dataSize() const { return dataSize_; }
  void setDataSize(uint64_t size) { dataSize_ = size; }
  void addInfo(const TestDriveInfo& info) { infos_.emplace(info.key, info); }
  // The stored value and true, or the default text and false.
  bool getInfo(testDriveInfoKey_t key, std::string& value, const std::string& defaultText) const;

 private:
  RdbEvent event_;
  ConversionSpan span_;
  TestDriveInfoMap infos_;
  uint64_t dataSize_ = 0;
};

// One test drive. A value: the walk copies it into its result. It carries the client's log
// identity, which the video converter of its report page logs under.
class TestDrive : public LogInstance {
 public:
  // Failures keyed by the marker's session id (byte order).
  using FailureMap = std::map<std::string, TestDriveFailure>;
  // Failures in failure-number order.
  using SortedFailures = std::vector<std::pair<std::string, TestDriveFailure>>;

  // The set is copied without its spans: each failure's conversion adds its own.
  TestDrive(const LogInstance& log, int32_t number, RdbEvent startEvent, std::string sessionId,
            const ConversionSet& conversionSet);

  int32_t number() const { return number_; }
  const std::string& sessionId() const { return sessionId_; }
  const RdbEvent& startEvent() const { return startEvent_; }
  const RdbEvent& stopEvent() const { return stopEvent_; }
  const FailureMap& failures() const { return failures_; }
  FailureMap& failures() { return failures_; }
  const TestDriveInfoMap& infos() const { return infos_; }
  const ConversionSet& conversionSet() const { return conversionSet_; }

  void setStopEvent(const RdbEvent& event) { stopEvent_ = event; }
  void addFailure(const std::string& sessionId, const TestDriveFailure& failure) {
    failures_.emplace(sessionId, failure);
  }
  void addInfo(const TestDriveInfo& info) { infos_.emplace(info.key, info); }
  // Nothing when no failure has that session id.
  void addFailureInfo(const std::string& sessionId, const TestDriveInfo& info);
  bool hasFailures() const { return !failures_.empty(); }
  // The value under the key; false with an empty text when there is none.
  bool getInfo(testDriveInfoKey_t key, std::string& value) const;
  // Ascending by failure number; a stable order for equal numbers (session id order).
  SortedFailures getSortedFailures() const;

 private:
  int32_t number_;
  std::string sessionId_;
  RdbEvent startEvent_;
  RdbEvent stopEvent_;
  FailureMap failures_;
  TestDriveInfoMap infos_;
  ConversionSet conversionSet_;
};

namespace TestReportDrives {

inline constexpr const char* kLogMethod = "KRNXClient::getTestDriveSpans";

// The fields of an information event's comment "keyType|sessionId|key|value": valid when at
// least four fields were read (fields after the fourth are dropped). The key is the low byte
// of a decimal number read as the C library's atoi would (0 without digits).
struct InfoText {
  std::string keyType;
  std::string sessionId;
  testDriveInfoKey_t key = static_cast<testDriveInfoKey_t>(0);
  std::string value;
};
bool parseTestDriveInfoText(const std::string& text, InfoText& out);

// The session id of a start event's comment (its second "|" field); false when the comment
// holds no "|".
bool startSessionId(const std::string& comment, std::string& sessionId);
// The session id of a marker's comment: the text before the first "|", or all of it.
std::string markerSessionId(const std::string& comment);

// The bytes a conversion of the set (one time span) would read: the total size of its trace
// file selection.
using SelectionSize = std::function<uint64_t(const ConversionSet& set)>;

// The test drives of the event list, in start order, each with its failures (only markers
// whose DataBaseEntryId is the event id of one of the caller's spans) and each failure's data
// size. Test drives without failures are left out; their numbers are not given again. Log
// lines go to `log` under kLogMethod.
std::vector<TestDrive> collect(const RdbEventTbl& events, const ConversionSet& callerSet, const LogInstance& log,
                               const SelectionSize& selectionSize);

}  // namespace TestReportDrives
