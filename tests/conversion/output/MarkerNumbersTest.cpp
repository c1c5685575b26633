/*
 * Checks the marker numbers that go into an output file name, once for a given list of markers and
 * once for the markers whose times fall into a trace block. Each case builds a prefix of a set
 * length, lets the function append to the stream and compares the whole name, so the prefix has to
 * come through unchanged. The prefix length decides whether all numbers are listed or just the
 * first and the last.
 */
#include "conversion/output/MarkerNumbers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "client/base/ClientLanguage.h"
#include "rdb/RdbTraceBlock.h"

namespace MarkerNumbersTest {

namespace {

RdbEvent marker(uint16_t number, uint64_t time) {
  RdbEvent event;
  event.Type = EVENT_MARKER;
  event.TypeIndex = number;
  event.EventTimeUTC = time;
  return event;
}

// Markers 3, 4 and 7 at the times 100, 200 and 300.
const std::vector<RdbEvent> kMarkers = {marker(3, 100), marker(4, 200), marker(7, 300)};

}  // namespace

TEST(MarkerNumbersInNames, WholeList) {
  struct Case {
    const char* what;
    size_t prefixLength;
    bool enabled;
    int32_t language;
    std::vector<RdbEvent> markers;
    std::string appended;
  };
  // "_Marker_3_4_7" is 13 characters and ".mpeg4" 6: a prefix of 235 makes 254 in all.
  const std::vector<Case> cases = {
      {"short name", 20, true, ClientLanguage::kEnglish, kMarkers, "_Marker_3_4_7.mpeg4"},
      {"setting off", 20, false, ClientLanguage::kEnglish, kMarkers, ".mpeg4"},
      {"no marker", 20, true, ClientLanguage::kEnglish, {}, ".mpeg4"},
      {"254 in all", 235, true, ClientLanguage::kEnglish, kMarkers, "_Marker_3_4_7.mpeg4"},
      {"255 in all, English", 236, true, ClientLanguage::kEnglish, kMarkers, "_Marker_3_to_7.mpeg4"},
      {"255 in all, German", 236, true, ClientLanguage::kGerman, kMarkers, "_Marker_3_bis_7.mpeg4"},
      {"one marker, too long", 300, true, ClientLanguage::kEnglish, {marker(12, 1)}, "_Marker_12_to_12.mpeg4"},
  };
  // The range form is also used for a single marker, as in 12_to_12, and it is not cut any
  // further: with a prefix of 300 the name stays longer than 254.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prefix(c.prefixLength, 'p');
    std::ostringstream name;
    name << prefix;
    appendMarkerNumbers(name, ".mpeg4", c.markers, c.enabled, c.language);
    EXPECT_EQ(name.str(), prefix + c.appended);
  }
}

TEST(MarkerNumbersInNames, MarkersOfOneBlock) {
  struct Case {
    const char* what;
    uint64_t start;
    uint64_t end;
    size_t prefixLength;
    std::string appended;
  };
  // Both bounds count as inside: 200 to 300 takes the markers 4 and 7 at exactly those times,
  // while 301 just misses the last one.
  const std::vector<Case> cases = {
      {"bounds belong to the block", 200, 300, 20, "_Marker_4_7.txt"},
      {"one inside", 150, 250, 20, "_Marker_4.txt"},
      {"long name", 100, 300, 236, "_Marker_3_to_7.txt"},
      {"none inside", 301, 400, 20, ".txt"},
      {"none inside, long name", 0, 99, 400, ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RdbTraceBlock block;
    block.DataStartTimeUTC = c.start;
    block.DataEndTimeUTC = c.end;
    // In the long name case this gives 238 + 13 + 4 = 255 characters, one too many for the full
    // list.
    const std::string prefix(c.prefixLength + 2, 'p');  // ".txt" is two shorter than ".mpeg4"
    std::ostringstream name;
    name << prefix;
    appendMarkerNumbersInSpan(name, ".txt", block, kMarkers, true, ClientLanguage::kEnglish);
    EXPECT_EQ(name.str(), prefix + c.appended);
  }
}

}  // namespace MarkerNumbersTest
