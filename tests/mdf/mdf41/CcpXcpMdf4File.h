#pragma once

// The values of CCP/XCP data groups as our independent reader's signal plug-in decodes them
// from a file composed by buslogtest::BusLogFile (read with MDF4READ_SIGNALS set).
#include "BusLoggingCanFile.h"

#include <map>
#include <string>
#include <vector>

namespace ccpxcpmdf4test {

using buslogtest::linesOf;

// "name" -> "t=.. phys=.." of every decoded value, in record order.
inline std::map<std::string, std::vector<std::string>> signalValues(const std::vector<std::string>& lines) {
  std::map<std::string, std::vector<std::string>> values;
  for (const std::string& line : linesOf(lines, "signal ")) {
    const size_t t = line.find("t=");
    const size_t name = line.find("name=");
    const size_t raw = line.find(" | raw=");
    const size_t phys = line.find("phys=");
    values[line.substr(name + 5, raw - name - 5)].push_back(line.substr(t, line.find(' ', t) - t) + " " +
                                                            line.substr(phys));
  }
  return values;
}

}  // namespace ccpxcpmdf4test
