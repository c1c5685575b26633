/*
 * Completes an output name held in the caller's stream. Both public functions reduce their events
 * to numbers, and one shared helper appends the marker part and then the ending.
 */
#include "conversion/output/MarkerNumbers.h"

#include "conversion/output/OutputFileNames.h"

namespace markernumbers {

void appendChosen(std::ostringstream& name, const std::string& ending, const std::vector<uint32_t>& numbers,
                  bool enabled, int32_t languageId) {
  // With markers disabled or none kept, the ending still follows, so callers get a complete name
  // either way.
  if (enabled && !numbers.empty()) {
    // Measured before anything is appended, because outputMarkerPart adds its own text and the
    // ending to this length.
    const size_t lengthBefore = name.str().size();
    name << outputMarkerPart(lengthBefore, numbers, ending.size(), languageId);
  }
  name << ending;
}

}  // namespace markernumbers

void appendMarkerNumbers(std::ostringstream& name, const std::string& ending, const std::vector<RdbEvent>& markers,
                         bool enabled, int32_t languageId) {
  std::vector<uint32_t> numbers;
  numbers.reserve(markers.size());
  for (const RdbEvent& marker : markers) numbers.push_back(marker.getIndex());
  markernumbers::appendChosen(name, ending, numbers, enabled, languageId);
}

void appendMarkerNumbersInSpan(std::ostringstream& name, const std::string& ending, const IRdbTraceBlock& block,
                               const std::vector<RdbEvent>& markers, bool enabled, int32_t languageId) {
  std::vector<uint32_t> numbers;
  for (const RdbEvent& marker : markers) {
    const uint64_t time = marker.getTimeStamp();
    // For a block from 100 to 200, markers at 100 and 200 count and one at 201 does not.
    if (time >= block.getDataStartTimeUTC() && time <= block.getDataEndTimeUTC()) numbers.push_back(marker.getIndex());
  }
  markernumbers::appendChosen(name, ending, numbers, enabled, languageId);
}
