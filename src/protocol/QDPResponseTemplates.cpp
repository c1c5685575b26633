#include "protocol/QDPResponseTemplates.h"


#include "protocol/QDPValueTexts.h"
#include "messages/system/SystemMessageTypes.h"

// The texts that name response values: memory devices, selections, states, LSS settings.

namespace qdp_response_detail {
namespace {

using Id = QDPMessageBase;

const char* memoryDevice(uint64_t value) { return pickValueName(value, {"[HD] ", "[CF] ", "[USB] "}, "[unknown] "); }

// A decoded field of a response that carries a secret is written replaced.
const std::string& shownText(QDPMessageBase::qdpMsgID_t id, const std::string& text) {
  static const std::string hidden = kQdpHiddenText;
  return QDPMessageBase::responseCarriesSecret(id) ? hidden : text;
}

}  // namespace

void writeSimple1Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1) {
  switch (id) {
    case Id::QDPID_GETTIME:
      writeSecondsAsDate(os, value1);
      os << " ";
      break;
    case Id::QDPID_GET_LOGGERSTATUS:
      os << "[";
      printLoggerState(os, static_cast<uint8_t>(value1));
      os << "]";
      break;
    case Id::QDPID_SET_ACTIVEMEMDEV:
    case Id::QDPID_SET_LOGTOEXTMEMDEV:
    case Id::QDPID_MEMDEV_ERASE:
    case Id::QDPID_MEMDEV_FORMAT:
      os << pickValueName(value1, {"[all]", "[logs]", "[fdb/rdb]"}, "[unknown]");
      break;
    case Id::QDPID_MEMDEV_UNMOUNT:
      os << pickValueName(value1, {"[HD]", "[CF]", "[USB]"}, "[unknown]");
      break;
    case Id::QDPID_GET_ERROR_ACTIVE_STATE:
    case Id::QDPID_UPDATE_RECOVERED_BLOCK:
    case Id::QDPID_UPDATE_SUMMARY:
      os << (value1 != 0 ? "[true]" : "[false]");
      break;
    case Id::QDPID_GET_FILESIZE:
      os << "[" << value1 << " Bytes] ";
      break;
    case Id::QDPID_GET_CALIBRATION_MODE:
    case Id::QDPID_SET_CALIBRATION_MODE:
      os << "[" << qdpCalibrationModeName(static_cast<uint8_t>(value1)) << "]";
      break;
    default:
      os << "[" << value1 << "]";
      break;
  }
}

void writeSigned1Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, int64_t value1) {
  if (id == Id::QDPID_GET_QLX_TIMEOFFSET) {
    os << "[" << value1 << " \xC2\xB5s]";
  } else {
    os << "[" << value1 << "]";
  }
}

void writeSimple2Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1, uint64_t value2) {
  switch (id) {
    case Id::QDPID_GET_STATUSMEMDEV:
      os << memoryDevice(value1);
      os << (value2 == 255 ? "[write error]" : pickValueName(value2, {"[OK]", "[full]", "[removed]"}, "[unknown]"));
      break;
    case Id::QDPID_MEMDEV_COPY:
      os << memoryDevice(value1);
      os << (value2 == 255 ? "[write error]"
                           : pickValueName(value2, {"[all]", "[24h]", "[48h]", "[60min]", "[12h]"}, "[unknown]"));
      break;
    case Id::QDPID_LSS_SET_COMMAND:
    case Id::QDPID_LSS_GET_STATUS:
      writeLssCommand(os, value1, value2, false);
      break;
    default:
      os << "[" << value1 << "] [" << value2 << "]";
      break;
  }
}

void writeSimple3Fields(std::ostream& os, uint64_t value1, uint64_t value2, uint64_t value3) {
  os << "[" << value1 << "] [" << value2 << "] [" << value3 << "]";
}

void writeSimple2SFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1, const std::string& text) {
  const std::string& shown = shownText(id, text);
  switch (id) {
    case Id::QDPID_GETLOGREPORT:
      os << pickValueName(value1, {"[ALL]", "[LOGS]", "[FDB_RDB]"}, "[unknown]") << " [" << shown << "]";
      break;
    case Id::QDPID_FWUPDATE_VERIFY:
    case Id::QDPID_CHECK_RDB:
      os << "[" << (value1 != 0 ? "OK" : "NOK") << "] [" << shown << "]";
      break;
    case Id::QDPID_GET_PWFILE:
      os << "[" << (value1 != 0 ? "OK" : "not found") << "] [" << shown << "]";
      break;
    default:
      os << "[" << value1 << "] [" << shown << "]";
      break;
  }
}

void writeVectorFields(std::ostream& os, const std::vector<uint64_t>& values) {
  os << "[";
  for (size_t i = 0; i < values.size(); ++i) os << (i == 0 ? "" : ",") << values[i];
  os << "]";
}

void writeStringFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, const std::string& text) {
  os << "[" << shownText(id, text) << "]";
}

void writeString2Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, const std::string& text1,
                        const std::string& text2) {
  switch (id) {
    case Id::QDPID_GET_DEVICE_SN:
      os << "[SN=" << text1 << "] [Art=" << text2 << "]";
      break;
    case Id::QDPID_GET_CONFIGNAMES:
      os << "[Logger=" << text1 << "] [Config=" << text2 << "]";
      break;
    default:
      os << "[" << text1 << "] [" << text2 << "]";
      break;
  }
}

void writeStringVectorFields(std::ostream& os, const std::vector<std::string>& texts) {
  if (texts.empty()) {
    os << "[]";
    return;
  }
  for (const std::string& text : texts) os << "[" << text << "] ";
}

void checkResponsePayloadSize(size_t size) {
  if (size > QDPMessageBase::kMaxResponsePayload) {
    throw std::length_error("QDP response payload of " + std::to_string(size) +
                            " bytes exceeds the record's length word");
  }
}

}  // namespace qdp_response_detail
