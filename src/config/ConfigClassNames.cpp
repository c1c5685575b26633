#include "config/ConfigClassNames.h"

#include <cstdio>

std::string configClassName(uint8_t code) {
  // The kinds the readers on this base use; the full table of kinds grows here.
  switch (code) {
    case 0: return "Unknown";
    case 3: return "CCP/XCP Configuration";
    case 4: return "CCP/XCP Measurement";
    case 5: return "CCP/XCP Sequence";
    case 8: return "Complex Filter";
    default: break;
  }
  char text[32];
  if (code <= 74)
    std::snprintf(text, sizeof text, "configuration class %u", static_cast<unsigned>(code));
  else
    std::snprintf(text, sizeof text, "<unknown: 0x%x>", static_cast<unsigned>(code));
  return text;
}
