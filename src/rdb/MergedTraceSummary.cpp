/*
 * Condenses the trace blocks of one cluster start-up into a single summary row. addTraceBlock
 * takes the member number from the block's module name and files each column's values under it;
 * build later turns the collected sets into text. The column table pairs a summary field with its
 * block field, and its positions also index values_, so both steps walk it with the same counter.
 */
#include "rdb/MergedTraceSummary.h"

#include <limits>

namespace {

// The merged columns: where each lives in the summary and in a block. ApixData is not among
// them: merged summaries leave it at "n/a".
struct MergedTraceSummaryColumn {
  std::string RdbTraceSummary::*summary;
  RdbText RdbTraceBlock::*block;
};

// The array size is fixed by kMergedColumnCount: with fewer rows than that, the rest would be null
// member pointers, which addTraceBlock and build would then follow.
constexpr std::array<MergedTraceSummaryColumn, MergedTraceSummary::kMergedColumnCount> kMergedTraceSummaryColumns{{
    {&RdbTraceSummary::CAN_CANextData, &RdbTraceBlock::CAN_CANextData},
    {&RdbTraceSummary::MOST25Data, &RdbTraceBlock::MOST25Data},
    {&RdbTraceSummary::SerialData, &RdbTraceBlock::SerialData},
    {&RdbTraceSummary::EthernetData, &RdbTraceBlock::EthernetData},
    {&RdbTraceSummary::FlexRayData, &RdbTraceBlock::FlexRayData},
    {&RdbTraceSummary::LINData, &RdbTraceBlock::LINData},
    {&RdbTraceSummary::MOST150Data, &RdbTraceBlock::MOST150Data},
    {&RdbTraceSummary::CameraData, &RdbTraceBlock::CameraData},
    {&RdbTraceSummary::AnalogData, &RdbTraceBlock::AnalogData},
    {&RdbTraceSummary::GpioData, &RdbTraceBlock::GpioData},
    {&RdbTraceSummary::AudioData, &RdbTraceBlock::AudioData},
    {&RdbTraceSummary::CCPXCPData, &RdbTraceBlock::CCPXCPData},
    {&RdbTraceSummary::DiagData, &RdbTraceBlock::DiagData},
    {&RdbTraceSummary::GPSData, &RdbTraceBlock::GPSData},
    {&RdbTraceSummary::ECLData, &RdbTraceBlock::ECLData},
    {&RdbTraceSummary::CLASSData, &RdbTraceBlock::CLASSData},
    {&RdbTraceSummary::ComplexFilterData, &RdbTraceBlock::ComplexFilterData},
    {&RdbTraceSummary::TTYData, &RdbTraceBlock::TTYData},
    {&RdbTraceSummary::MIIData, &RdbTraceBlock::MIIData},
}};

}  // namespace

MergedTraceSummary::MergedTraceSummary() { reset(); }

void MergedTraceSummary::reset() {
  RdbTraceSummary::reset();
  StartUpDbIdLink = 0;
  Valid = 1;
  AllDataFileSize = 0;
  AllDataSize = 0;
  for (MemberValues& column : values_) column.clear();
}

int32_t MergedTraceSummary::memberNumberOf(const std::string& moduleName) {
  const size_t bar = moduleName.find('|');
  if (bar == std::string::npos) return -1;
  size_t i = bar + 1;
  while (i < moduleName.size() && (moduleName[i] == ' ' || moduleName[i] == '\t')) ++i;
  bool negative = false;
  if (i < moduleName.size() && (moduleName[i] == '+' || moduleName[i] == '-')) negative = moduleName[i++] == '-';
  // Held to the 32-bit range: a longer digit string from a database must not overflow.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  // "Logger| -12x" skips the blank, notes the sign, stops at x and gives -12; "Logger|9999999999"
  // ends as 2147483647.
  int64_t value = 0;
  for (; i < moduleName.size() && moduleName[i] >= '0' && moduleName[i] <= '9'; ++i)
    if (value < kLimit) value = value * 10 + (moduleName[i] - '0');
  // The limit is one above the positive maximum, so -2147483648 can still be reached.
  if (negative) return static_cast<int32_t>(-std::min(value, kLimit));
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

void MergedTraceSummary::addValues(const std::string& text, int32_t member, MemberValues& values) {
  if (text.empty() || text == "n/a") return;
  // Taken only after the check above, as the index operator creates the member's entry and
  // formatValues would print a member without values.
  std::set<std::string>& set = values[member];
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    // The text "b,a,b" leaves a and b. Pieces keep the blanks they carry, and a comma at the very
    // end adds nothing.
    set.insert(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string MergedTraceSummary::formatValues(const MemberValues& values) {
  std::string out;
  // Map and set both iterate in sorted order, so the text does not depend on the order in which
  // blocks were added.
  for (const auto& [member, set] : values) {
    out += std::to_string(member);
    out += '|';
    bool first = true;
    for (const std::string& value : set) {
      if (!first) out += ", ";
      out += value;
      first = false;
    }
    out += "; ";
  }
  return out;
}

void MergedTraceSummary::addTraceBlock(const RdbTraceBlock& block) {
  const int32_t member = memberNumberOf(block.LoggerModuleName);
  AllDataFileSize += block.DataFileSize;
  AllDataSize += block.DataSize;
  for (size_t c = 0; c < kMergedColumnCount; ++c)
    addValues((block.*kMergedTraceSummaryColumns[c].block).str(), member, values_[c]);
}

RdbTraceSummary MergedTraceSummary::build() {
  for (size_t c = 0; c < kMergedColumnCount; ++c) this->*kMergedTraceSummaryColumns[c].summary = formatValues(values_[c]);
  return static_cast<const RdbTraceSummary&>(*this);
}
