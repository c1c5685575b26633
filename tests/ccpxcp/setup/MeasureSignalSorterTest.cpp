// The signal sorter: the DAQ placement alone (what the DBC makers read), in the indexes or as one
// list, takes and refuses the same signals as the whole sort, with the same error line, and
// places them alike; runs of signals fill the indexes in
// their order whatever order their conditions come in.

#include "ccpxcp/setup/MeasureSignalSorter.h"

#include <gtest/gtest.h>

#include "common/ClientLogHandler.h"

#include <string>
#include <vector>

using ccp_xcp::CCPXCPCondition;
using ccp_xcp::Execution;
using ccp_xcp::MeasureSignal;

namespace {

// Feeds small hand-made signal sets to the sorter and flattens whatever comes back into strings,
// so that one comparison covers keys, order and signal numbers together. The first test runs three
// sorts over the same device for each table row and compares their return values, placements and
// log lines; the second checks both indexes of one full sort. A builder fills in only the fields
// the tests vary, with place and interval defaulting to 0. Log lines gather in storage shared by
// the capture objects, so captures must follow one another and never overlap.
MeasureSignal signal(uint16_t number, CCPXCPCondition::event_t event, Execution::mode_t mode, uint16_t daq = 0,
                     uint8_t odt = 0, uint16_t element = 0, uint16_t interval = 0) {
  MeasureSignal s;
  s.signalNo = number;
  s.startCondition.event = event;
  s.executionMode.mode = mode;
  s.executionMode.interval = interval;
  s.mDaqNo = daq;
  s.mOdtNo = odt;
  s.mOdtElementNo = element;
  return s;
}

// "daq.odt.element=signal" of every placed signal, in map order.
std::string placement(const MeasureSignalSorter& sorter) {
  std::string text;
  // A signal at DAQ 1, ODT 2, element 0 with number 3 becomes "1.2.0=3 ". The trailing space is
  // part of each entry, which is why the expected strings end in one.
  for (const auto& [daq, odts] : sorter.getDaqMap())
    for (const auto& [odt, elements] : odts)
      for (const auto& [element, s] : elements)
        text += std::to_string(daq) + "." + std::to_string(odt) + "." + std::to_string(element) + "=" +
                std::to_string(s->signalNo) + " ";
  return text;
}

// The same text for a placement list, in list order.
std::string placement(const MeasureSignalSorter::Placements& placements) {
  std::string text;
  // Nothing is sorted here, so comparing this text with the same expected string as the maps also
  // proves that the list itself came out in DAQ, ODT, element order.
  for (const MeasureSignalSorter::Placement& p : placements)
    text += std::to_string(p.daqNo) + "." + std::to_string(p.odtNo) + "." + std::to_string(p.elementNo) + "=" +
            std::to_string(p.signal->signalNo) + " ";
  return text;
}

// The log lines written while it lives.
class CapturedLog {
 public:
  CapturedLog() {
    // Emptied before the listener is registered: the storage outlives each capture, and lines of
    // the previous sort would otherwise be counted again.
    lines().clear();
    ClientLogHandler::addLogListener(&CapturedLog::take);
  }
  ~CapturedLog() { ClientLogHandler::removeLogListener(&CapturedLog::take); }
  // Static because the listener is a plain function without an object to write to. The next
  // capture clears this vector, so a caller that needs the lines later must copy them.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> taken;
    return taken;
  }

 private:
  static void take(const char* line) { lines().emplace_back(line); }
};

// "key/mode/interval:signals" of the condition index, in map order.
std::string conditions(const MeasureSignalSorter& sorter) {
  std::string text;
  for (const auto& [key, modes] : sorter.getSignalsByCondition())
    for (const auto& [mode, intervals] : modes)
      for (const auto& [interval, signals] : intervals) {
        // Key and mode are printed as numbers, so signals 1 and 4 at interval 10 read
        // "key/mode/10:1,4, ". Each number carries its own comma, the last one too.
        text += std::to_string(key) + "/" + std::to_string(static_cast<int>(mode)) + "/" + std::to_string(interval) + ":";
        for (const auto& [number, s] : signals) text += std::to_string(number) + ",";
        text += " ";
      }
  return text;
}

}  // namespace

TEST(MeasureSignalSorter, DaqPlacementAloneTakesAndRefusesWhatTheWholeSortDoes) {
  const auto L = CCPXCPCondition::LOGGER_STARTUP;
  struct Case {
    const char* name;
    std::vector<MeasureSignal> signals;
    bool sorted;
    std::string placed;  // the DAQ placement after the sort (up to a failure)
    // Empty for a sort that succeeds, which then must log nothing at all.
    std::string error;   // in the one error line of a failed sort
  };
  // In the first row polling signal 4 names the same place 0.0.0 as cyclic signal 1 without a
  // clash, since only cyclic signals take a DAQ place. In the row with two clashes, signal 3 meets
  // signal 2 at 0.1.5 before signal 4 meets signal 1 at 0.0.3, so element 5 is reported although
  // 0.0.3 comes first by place.
  const Case cases[] = {
      {"cyclic signals in two lists",
       {signal(1, L, Execution::CYCLIC, 0, 0, 0), signal(2, L, Execution::CYCLIC, 0, 0, 1),
        signal(3, L, Execution::CYCLIC, 1, 2, 0), signal(4, L, Execution::POLLING, 0, 0, 0, 10)},
       true,
       "0.0.0=1 0.0.1=2 1.2.0=3 ",
       ""},
      {"a switched-off cyclic signal keeps its place",
       {signal(1, CCPXCPCondition::OFF, Execution::CYCLIC, 0, 1, 0)},
       true,
       "0.1.0=1 ",
       ""},
      {"signals numbered out of placement order",
       {signal(1, L, Execution::CYCLIC, 1, 0, 0), signal(2, L, Execution::CYCLIC, 0, 0, 1),
        signal(3, L, Execution::CYCLIC, 0, 0, 0), signal(4, L, Execution::CYCLIC, 0, 3, 0)},
       true,
       "0.0.0=3 0.0.1=2 0.3.0=4 1.0.0=1 ",
       ""},
      {"an unknown start event fails",
       {signal(1, L, Execution::CYCLIC, 0, 0, 0), signal(2, CCPXCPCondition::UNKNOWN, Execution::CYCLIC, 0, 0, 1)},
       false,
       "0.0.0=1 ",
       "Condition event = E_UNKNOWN"},
      {"an unknown mode fails",
       {signal(1, L, Execution::UNKNOWN, 0, 0, 0)},
       false,
       "",
       "Execution mode = M_UNKNOWN"},
      {"an ODT element taken twice fails",
       {signal(1, L, Execution::CYCLIC, 0, 0, 0), signal(2, L, Execution::CYCLIC, 0, 0, 0)},
       false,
       "0.0.0=1 ",
       "ODT element number = 0 already in use."},
      {"the first element taken twice in signal order is the one reported",
       {signal(1, L, Execution::CYCLIC, 0, 0, 3), signal(2, L, Execution::CYCLIC, 0, 1, 5),
        signal(3, L, Execution::CYCLIC, 0, 1, 5), signal(4, L, Execution::CYCLIC, 0, 0, 3)},
       false,
       "0.0.3=1 0.1.5=2 ",
       "ODT element number = 5 already in use."},
      {"a refused signal before an element taken twice",
       {signal(1, L, Execution::CYCLIC, 0, 0, 0), signal(2, CCPXCPCondition::UNKNOWN, Execution::CYCLIC, 0, 0, 1),
        signal(3, L, Execution::CYCLIC, 0, 0, 0)},
       false,
       "0.0.0=1 ",
       "Condition event = E_UNKNOWN"},
      {"an element taken twice before a refused signal",
       {signal(1, L, Execution::CYCLIC, 0, 0, 7), signal(2, L, Execution::CYCLIC, 0, 0, 7),
        signal(3, L, Execution::UNKNOWN, 0, 0, 1)},
       false,
       "0.0.7=1 ",
       "ODT element number = 7 already in use."},
  };
  for (const Case& c : cases) {
    ccp_xcp::DeviceConfigBase device;
    // Keyed by signal number, so the numbers within one row must differ; a repeated one would
    // overwrite the earlier signal instead of testing a clash.
    for (const MeasureSignal& s : c.signals) device.signals[s.signalNo] = s;
    MeasureSignalSorter whole;
    MeasureSignalSorter placementOnly;
    MeasureSignalSorter::Placements list;
    std::vector<std::vector<std::string>> lines;
    {
      // Each sort gets its own block: the listener is gone before the next capture starts, and the
      // lines are copied out while they still belong to this sort.
      CapturedLog log;
      EXPECT_EQ(whole.sortDeviceSignals(device), c.sorted) << c.name;
      lines.push_back(CapturedLog::lines());
    }
    {
      CapturedLog log;
      // With false the condition index is left unfilled, as checked below for failed and
      // successful rows alike.
      EXPECT_EQ(placementOnly.sortDeviceSignals(device, false), c.sorted) << c.name;
      lines.push_back(CapturedLog::lines());
    }
    {
      CapturedLog log;
      EXPECT_EQ(MeasureSignalSorter::placeDeviceSignals(device, list), c.sorted) << c.name;
      lines.push_back(CapturedLog::lines());
    }
    EXPECT_EQ(placement(whole), c.placed) << c.name;
    EXPECT_EQ(placement(placementOnly), c.placed) << c.name;
    // After a failure only the two maps are held to the placements made so far; the content of the
    // list is not compared then.
    if (c.sorted) {
      EXPECT_EQ(placement(list), c.placed) << c.name;
    }
    EXPECT_TRUE(placementOnly.getSignalsByCondition().empty()) << c.name;
    for (const auto& written : lines) {
      // An ASSERT, because the next check reads the first line and must not run on an empty
      // vector. It leaves the whole test, so later rows are not tried.
      ASSERT_EQ(written.size(), c.error.empty() ? 0u : 1u) << c.name;
      if (!c.error.empty()) {
        EXPECT_NE(written[0].find(c.error), std::string::npos) << c.name << ": " << written[0];
      }
    }
  }
}

TEST(MeasureSignalSorter, InterleavedConditionsAndPlacesFillTheIndexesInOrder) {
  // Conditions, intervals and ODTs change from one signal to the next and come back: each
  // signal still lands under its own keys, in ascending number.
  ccp_xcp::DeviceConfigBase device;
  const auto L = CCPXCPCondition::LOGGER_STARTUP;
  const auto D = CCPXCPCondition::DEVICE_CONNECTED;
  const MeasureSignal signals[] = {
      signal(1, L, Execution::POLLING, 0, 0, 0, 10), signal(2, D, Execution::POLLING, 0, 0, 0, 10),
      signal(3, L, Execution::POLLING, 0, 0, 0, 20), signal(4, L, Execution::POLLING, 0, 0, 0, 10),
      signal(5, L, Execution::CYCLIC, 0, 1, 1),      signal(6, L, Execution::CYCLIC, 0, 0, 0),
      signal(7, L, Execution::CYCLIC, 0, 1, 0),      signal(8, D, Execution::POLLING, 0, 0, 0, 10),
  };
  for (const MeasureSignal& s : signals) device.signals[s.signalNo] = s;
  MeasureSignalSorter sorter;
  // Stops here on failure, as the index texts below describe a completed sort only.
  ASSERT_TRUE(sorter.sortDeviceSignals(device));
  const std::string polling = std::to_string(static_cast<int>(Execution::POLLING));
  const std::string cyclic = std::to_string(static_cast<int>(Execution::CYCLIC));
  // Taken from the sorter's own key function, so the test depends on how the keys are ordered but
  // not on their values. The first two signals supply one condition each.
  const std::string l = std::to_string(MeasureSignalSorter::conditionKey(signals[0].startCondition));
  const std::string d = std::to_string(MeasureSignalSorter::conditionKey(signals[1].startCondition));
  // The expected text also fixes the order of the groups: the logger start key before the device
  // connected key, and polling before cyclic. Signals 5 to 7 were built without an interval and so
  // share the group of interval 0.
  EXPECT_EQ(conditions(sorter), l + "/" + polling + "/10:1,4, " + l + "/" + polling + "/20:3, " + l + "/" + cyclic +
                                    "/0:5,6,7, " + d + "/" + polling + "/10:2,8, ");
  // Only the cyclic signals appear, ordered by place and not by number: signal 5 at 0.1.1 comes
  // last, behind 6 and 7.
  EXPECT_EQ(placement(sorter), "0.0.0=6 0.1.0=7 0.1.1=5 ");
}
