/*
 * Renders protocol values as the texts that request and response lines share: names looked up by
 * position, dates and LSS commands written to the caller's stream.
 */
#include "protocol/QDPValueTexts.h"

#include "protocol/QDPDateTimeText.h"

const char* pickValueName(uint64_t value, std::initializer_list<const char*> names, const char* other) {
  return value < names.size() ? names.begin()[value] : other;
}

void writeSecondsAsDate(std::ostream& os, uint64_t seconds) {
  os << "[" << seconds << " = ";
  writeQdpDateTime(os, seconds);
  os << "]";
}

void writeLssCommand(std::ostream& os, uint64_t command, uint64_t value, bool asRequest) {
  // Command 0 tests two bits separately, so value 2 gives "SFP1=not set,SFP2=set"; commands 1 and
  // 2 look at bit 0 only.
  switch (command) {
    case 0:
      os << "[jumbo frames] [SFP1=" << ((value & 1) != 0 ? "set" : "not set") << ",SFP2="
         << ((value & 2) != 0 ? "set]" : "not set]");
      break;
    case 1:
      os << "[logic IP] [" << (asRequest ? "set " : "") << ((value & 1) != 0 ? "" : "non-") << "terminal IP address]";
      break;
    case 2:
      os << "[speed] [" << ((value & 1) != 0 ? "10 Gb/s" : "1 Gb/s") << "]";
      break;
    default:
      os << "[unknown]";
      break;
  }
}
