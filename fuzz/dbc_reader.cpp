// The DBC reader on any text: it never fails, and what it read, written as DBC message lines
// and read again, gives the same messages and signals (in the precision the lines carry), without
// a problem; writing that again gives the very same text.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/DbcParserReport.h"

namespace dbcfuzz {

using Messages = std::vector<std::unique_ptr<CanDBMessage>>;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// A number as the message lines write it: six significant digits.
std::string short6(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::string(text, result.ptr);
}

std::string linesOf(const Messages& messages) {
  std::string text;
  for (const auto& m : messages) text += m->toDbcString();
  return text;
}

void checkSame(const Messages& first, const Messages& again) {
  check(first.size() == again.size());
  for (size_t i = 0; i < first.size(); ++i) {
    const CanDBMessage& a = *first[i];
    const CanDBMessage& b = *again[i];
    check(a.getId() == b.getId() && a.getName() == b.getName() && a.getLength() == b.getLength() &&
          a.getTransmitter() == b.getTransmitter() && a.getSignals().size() == b.getSignals().size());
    for (size_t k = 0; k < a.getSignals().size(); ++k) {
      CanDBSignal& s = *a.getSignals()[k];
      CanDBSignal& t = *b.getSignals()[k];
      check(s.getName() == t.getName() && s.getBitLength() == t.getBitLength() &&
            s.getByteOrder() == t.getByteOrder() &&
            (s.getValueType() == DBSignal::kSigned) == (t.getValueType() == DBSignal::kSigned) &&
            s.getUnit() == t.getUnit() && s.getReceivers() == t.getReceivers() &&
            s.getPositionField()->getStartBit() == t.getPositionField()->getStartBit() &&
            s.getPositionField()->getMessageId() == t.getPositionField()->getMessageId());
      check(short6(s.getFactor()) == short6(t.getFactor()) && short6(s.getOffset()) == short6(t.getOffset()) &&
            short6(s.getMinimum()) == short6(t.getMinimum()) && short6(s.getMaximum()) == short6(t.getMaximum()));
    }
  }
}

}  // namespace dbcfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dbcfuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Messages first;
  DbcReadReport report;
  parseDbcText(text, first, report);
  check(report.problems.size() <= DbcReadReport::kMaxListed);
  check(report.problems.size() == std::min(report.errors + report.warnings, DbcReadReport::kMaxListed));

  const std::string written = linesOf(first);
  Messages again;
  DbcReadReport againReport;
  parseDbcText(written, again, againReport);
  check(againReport.errors == 0);
  checkSame(first, again);
  check(linesOf(again) == written);
  return 0;
}
