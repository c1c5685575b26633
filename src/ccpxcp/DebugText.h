#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

// Pieces the debug texts of the CCP/XCP model share.
namespace ccp_xcp {

inline const char* boolText(bool value) { return value ? "true" : "false"; }

// An event channel number, "none" for 0xFFFF.
std::ostream& writeEventChannelNo(std::ostream& os, uint16_t channel);

// The label, then every byte as a blank and two lower-case hexadecimal digits, then a line end;
// an empty vector gives the label and " 00000000:". The stream's flags and fill come back as
// they were.
void writeVectorHexDump(std::ostream& os, const std::vector<uint8_t>& bytes, const char* label);

}  // namespace ccp_xcp
