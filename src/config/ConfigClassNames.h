#pragma once

#include <cstdint>
#include <string>

// Display name of a configuration class code, as the readers' messages show it. Codes beyond
// the table read "<unknown: 0x..>".
std::string configClassName(uint8_t code);
