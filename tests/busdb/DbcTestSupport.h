#pragma once

// What the DBC reader tests share: reading a text, and one canonical text of what was read, in
// the form that tests/support/dbcpeer.py prints for the files it reads, so that the two can be
// compared line by line.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/CanPositionField.h"
#include "busdb/DbcParserReport.h"

namespace dbctest {

struct Read {
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  DbcReadReport report;
};

inline Read readDbc(std::string_view text) {
  Read read;
  parseDbcText(text, read.messages, read.report);
  return read;
}

inline std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Line breaks and tabs of texts written visibly, so that one item stays one line.
inline std::string visible(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string describeSignal(CanDBSignal& s) {
  static const char* const kTypes[] = {"s", "u", "f", "d"};
  const int32_t type = s.getValueType();
  std::string line = "signal " + s.getName() + " start=" + std::to_string(s.getPositionField()->getStartBit()) +
                     " size=" + std::to_string(s.getBitLength()) + " le=" + std::to_string(s.getByteOrder()) +
                     " type=" + (type >= 0 && type <= 3 ? kTypes[type] : "?") + " factor=" + number(s.getFactor()) +
                     " offset=" + number(s.getOffset()) + " min=" + number(s.getMinimum()) +
                     " max=" + number(s.getMaximum()) + " unit=" + visible(s.getUnit()) + " mux=";
  switch (s.getMultiplexType()) {
    case DBSignal::kMultiplexerSwitch:
      line += "M";
      break;
    case DBSignal::kMultiplexed:
      line += "m" + std::to_string(s.getMultiplexValue());
      break;
    default:
      line += "-";
  }
  line += " rx=";
  for (size_t i = 0; i < s.getReceivers().size(); ++i) line += (i ? "," : "") + s.getReceivers()[i];
  line += " comment=" + visible(s.getComment()) + "\n";
  for (const auto& [value, text] : s.getValueDescriptions())
    line += "value " + s.getName() + " " + number(value) + " " + visible(text) + "\n";
  return line;
}

// Messages by identifier (low 29 bits, then the extended mark), signals by name.
inline std::string describe(std::vector<CanDBMessage*> messages) {
  std::stable_sort(messages.begin(), messages.end(), [](const CanDBMessage* a, const CanDBMessage* b) {
    return std::make_pair(a->getCanId(), a->isExtended()) < std::make_pair(b->getCanId(), b->isExtended());
  });
  std::string text;
  for (CanDBMessage* m : messages) {
    text += "frame " + std::to_string(m->getCanId()) + " ext=" + (m->isExtended() ? "1" : "0") + " name=" +
            m->getName() + " size=" + std::to_string(m->getLength()) + " tx=" + m->getTransmitter() +
            " comment=" + visible(m->getComment()) + "\n";
    std::vector<CanDBSignal*> signals;
    for (const auto& s : m->getSignals()) signals.push_back(s.get());
    std::stable_sort(signals.begin(), signals.end(),
                     [](const CanDBSignal* a, const CanDBSignal* b) { return a->getName() < b->getName(); });
    for (CanDBSignal* s : signals) text += describeSignal(*s);
  }
  return text;
}

inline std::string describe(const std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  std::vector<CanDBMessage*> list;
  for (const auto& m : messages) list.push_back(m.get());
  return describe(list);
}

// "E3" for an error on line 3, "W7" for a warning on line 7, in the order found.
inline std::string problemLines(const DbcReadReport& report) {
  std::string out;
  for (const DbcProblem& p : report.problems) {
    if (!out.empty()) out += ' ';
    out += (p.level == DbcProblem::Error ? "E" : "W") + std::to_string(p.line);
  }
  return out;
}

inline std::string problemTexts(const DbcReadReport& report) {
  std::string out;
  for (const DbcProblem& p : report.problems) out += std::to_string(p.line) + ": " + p.text + "\n";
  return out;
}

}  // namespace dbctest
