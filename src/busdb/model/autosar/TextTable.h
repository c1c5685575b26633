#pragma once

#include <map>
#include <string>

namespace KRNXClientParser::Autosar {

// The texts of single raw values of a signal, in ascending order of the raw value, one per value.
using TextTable = std::map<double, std::string>;

}  // namespace KRNXClientParser::Autosar
