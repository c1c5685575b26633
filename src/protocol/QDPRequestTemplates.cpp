/*
 * Writes the readable fields that follow the request line when a request is printed. The print
 * methods of the class templates pass their identifier and their values, widened to 64 bits, to
 * the function for their payload shape. Where an identifier has wording of its own, it is chosen
 * here; the others get their plain values in brackets. Texts of requests that carry a secret are
 * replaced before they reach the stream.
 */
#include "protocol/QDPRequestTemplates.h"

#include <array>

#include "protocol/QDPValueTexts.h"
#include "messages/system/NgEventTypes.h"
#include "protocol/QDPNames.h"

// The texts that name request values: memory devices, selections, LEDs, LSS settings. A value
// without a name prints "<unknown: n>" for the lists and "[unknown]" elsewhere.

namespace qdp_request_detail {
namespace {

using Id = QDPMessageBase;

// The request value is the index into these tables, so the order of the names matters: device 1 is
// "[cf/sd]".
constexpr std::array<const char*, 3> kMemoryDevices = {"[hd/ssd]", "[cf/sd]", "[usb]"};
constexpr std::array<const char*, 3> kErrorSelections = {"[all]", "[active]", "[inactive]"};
constexpr std::array<const char*, 1> kFaultMemorySelections = {"[all]"};

void writeFlag(std::ostream& os, uint64_t value) { os << (value != 0 ? "[true]" : "[false]"); }

// Only the low byte selects the event, so 0x1FF and 0xFF print the same name.
void writeEventName(std::ostream& os, uint64_t value) {
  os << "[eventId=";
  printNgEventType(os, static_cast<int32_t>(static_cast<uint8_t>(value)));
  os << "]";
}

void writeLssSetting(std::ostream& os, uint64_t setting) {
  os << pickValueName(setting, {"[jumbo frames]", "[logic IP]", "[speed]"}, "[unknown]");
}

// A field of a request that carries a secret is written replaced.
const std::string& shownText(QDPMessageBase::qdpMsgID_t id, const std::string& text) {
  // Static, so that the returned reference outlives the call; the other branch refers to the
  // caller's own text. Both operands are const strings, so no temporary is made.
  static const std::string hidden = kQdpHiddenText;
  return QDPMessageBase::requestCarriesSecret(id) ? hidden : text;
}

}  // namespace

void writeSimple1Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1) {
  switch (id) {
    case Id::QDPID_SETTIME:
      writeSecondsAsDate(os, value1);
      break;
    case Id::QDPID_GET_ERRORNUMBER:
      writeNameAt(os, kErrorSelections, value1);
      break;
    case Id::QDPID_SET_ACTIVEMEMDEV:
    case Id::QDPID_GET_STATUSMEMDEV:
    case Id::QDPID_MEMDEV_ERASE:
    case Id::QDPID_MEMDEV_FORMAT:
    case Id::QDPID_MEMDEV_UNMOUNT:
      writeNameAt(os, kMemoryDevices, value1);
      break;
    case Id::QDPID_SET_LOGTOEXTMEMDEV:
    case Id::QDPID_CHECK_RDB:
      writeFlag(os, value1);
      break;
    case Id::QDPID_CLEAR_FAULTMEM:
      writeNameAt(os, kFaultMemorySelections, value1);
      break;
    case Id::QDPID_SET_POWER_RESET:
      os << "[" << value1 << " s]";
      break;
    case Id::QDPID_GET_EVENT_LIST:
    case Id::QDPID_GET_EVENT_INDEX:
      writeEventName(os, value1);
      break;
    case Id::QDPID_GET_BUSNAMES:
      os << pickValueName(value1, {"[all]", "[active]", "[inactive]"}, "[unknown]");
      break;
    case Id::QDPID_SET_ORIENTATION:
      // The two escaped bytes are the degree sign in UTF-8, whatever encoding the source is read
      // in.
      os << (value1 != 0 ? "[180\xC2\xB0]" : "[0\xC2\xB0]");
      break;
    case Id::QDPID_SET_CALIBRATION_MODE:
      os << "[" << qdpCalibrationModeName(static_cast<uint8_t>(value1)) << "]";
      break;
    case Id::QDPID_LSS_GET_STATUS:
      writeLssSetting(os, value1);
      break;
    default:
      os << "[" << value1 << "]";
      break;
  }
}

void writeSimple2Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1, uint64_t value2) {
  switch (id) {
    case Id::QDPID_GET_ERRORLIST:
      // Checked before the value indexes the table; 7 prints "[unknown (7)] ".
      if (value1 < kErrorSelections.size()) {
        os << kErrorSelections[value1] << " ";
      } else {
        os << "[unknown (" << value1 << ")] ";
      }
      os << "[index=" << value2 << "]";
      break;
    case Id::QDPID_MEMDEV_COPY:
      // The first names end in the separating space: 0 and 3 give "[hd/ssd] [last 60min]".
      os << pickValueName(value1, {"[hd/ssd] ", "[cf/sd] ", "[usb] "}, "[unknown] ")
         << pickValueName(value2, {"[all]", "[last 24h]", "[last 48h]", "[last 60min]", "[last 12h]"}, "[unknown]");
      break;
    case Id::QDPID_SET_DEVICE_LED:
      os << pickValueName(value1, {"[active LED] ", "[memory LED] ", "[error LED] "}, "[unknown LED] ")
         << pickValueName(value2, {"[on]", "[off]", "[on/off]"}, "[unknown]");
      break;
    case Id::QDPID_SET_EVENT_INDEX:
      // The index is a signed 32-bit value on the logger.
      writeEventName(os, value1);
      // A value2 of 4294967295 prints as -1.
      os << " [index=" << static_cast<int32_t>(static_cast<uint32_t>(value2)) << "] ";
      break;
    case Id::QDPID_LSS_SET_COMMAND:
      writeLssCommand(os, value1, value2, true);
      break;
    default:
      os << "[" << value1 << "] [" << value2 << "]";
      break;
  }
}

// The identifier makes no difference for this shape: 1, 2 and 3 print "[1] [2] [3]".
void writeSimple3Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t, uint64_t value1, uint64_t value2,
                        uint64_t value3) {
  os << "[" << value1 << "] [" << value2 << "] [" << value3 << "]";
}

void writeSimple2SFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1, const std::string& text) {
  // Chosen once before the switch; a case must write shown and not text, or a secret would appear
  // in the output.
  const std::string& shown = shownText(id, text);
  switch (id) {
    case Id::QDPID_COPYRDB:
      // The chosen name also opens the bracket around the text: 1 with "x" gives "[event table]
      // [x]".
      os << pickValueName(value1, {"[complete rdb] [", "[event table] [", "[external rdb] ["}, "[unknown] [") << shown << "]";
      break;
    case Id::QDPID_SETEVENT:
      writeEventName(os, value1);
      os << " [" << shown << "]";
      break;
    case Id::QDPID_GETLOGREPORT:
      os << pickValueName(value1, {"[all]", "[logs]", "[fdb/rdb]"}, "[unknown]");
      // Without a text the second pair of brackets is left out.
      if (!shown.empty()) os << " [" << shown << "]";
      break;
    default:
      os << "[" << value1 << "] [" << shown << "]";
      break;
  }
}

void writeVectorFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, const std::vector<uint64_t>& values) {
  if (id == Id::QDPID_FWUPDATE) {
    // The firmware-update options, as far as the bytes reach.
    static constexpr std::array<const char*, 4> kOptions = {"[rm=", " [force=", " [wait=", " [supressReboot="};
    // Bounded by both sizes: 1, 0, 30 prints "[rm=true] [force=false] [wait=30 s]", and a fifth
    // value is not shown.
    for (size_t i = 0; i < values.size() && i < kOptions.size(); ++i) {
      os << kOptions[i];
      if (i == 2) {
        os << values[i] << " s]";
      } else {
        os << (values[i] != 0 ? "true]" : "false]");
      }
    }
    return;
  }
  // An empty list writes nothing; otherwise the separating space goes before each element but the
  // first.
  for (size_t i = 0; i < values.size(); ++i) os << (i == 0 ? "[" : " [") << values[i] << "]";
}

void writeStringFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, const std::string& text) {
  // An empty text still prints its brackets, unless the identifier makes shownText replace it.
  os << "[" << shownText(id, text) << "]";
}

}  // namespace qdp_request_detail
