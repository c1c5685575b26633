#include "protocol/QDPNames.h"

#include <array>

#include "common/StreamWriters.h"

namespace {

// Indexed by identifier, 0x00 to 0xA6. Null: no name; "": a name that writes nothing.
constexpr std::array<const char*, 0xA7> kIdNames = [] {
  std::array<const char*, 0xA7> n{};
  n[0x00] = "QDPID_UNDEFINED";
  n[0x01] = "QDPID_DLSTART";
  n[0x02] = "QDPID_DLSTOP";
  n[0x03] = "QDPID_RMDATA";
  n[0x04] = "QDPID_SETTIME";
  n[0x05] = "QDPID_GETTIME";
  n[0x06] = "QDPID_FWUPDATE";
  n[0x07] = "QDPID_RECONFIG";
  n[0x08] = "QDPID_CLOSETRACEFILES";
  n[0x09] = "QDPID_COPYRDB";
  n[0x0A] = "QDPID_SETEVENT";
  n[0x0B] = "QDPID_ZIPCONFIG";
  n[0x0C] = "QDPID_GETVERSIONS";
  n[0x0D] = "QDPID_GETLOGREPORT";
  n[0x0E] = "QDPID_FWUPDATE_PREPARE";
  n[0x0F] = "QDPID_FWUPDATE_VERIFY";
  n[0x13] = "QDPID_GET_ERRORLIST";
  n[0x14] = "QDPID_GET_ERRORNUMBER";
  n[0x15] = "QDPID_GET_DIAGSIGNAL";
  n[0x16] = "QDPID_GET_ALLDIAGSIGNALS";
  n[0x17] = "QDPID_GET_LOGGERSTATUS";
  n[0x18] = "QDPID_COPY_FDB";
  n[0x19] = "QDPID_GET_MEMDEVS";
  n[0x1A] = "QDPID_SET_ACTIVEMEMDEV";
  n[0x1B] = "QDPID_ZIP_CFGBACKUP";
  n[0x1C] = "QDPID_GET_STATUSMEMDEV";
  n[0x1D] = "QDPID_SET_LOGTOEXTMEMDEV";
  n[0x1E] = "QDPID_GET_VALIDCONFIGFILES";
  n[0x1F] = "QDPID_ZIP_DEFAULTCONFIG";
  n[0x20] = "QDPID_MEMDEV_COPY";
  n[0x21] = "QDPID_MEMDEV_ERASE";
  n[0x22] = "QDPID_MEMDEV_FORMAT";
  n[0x23] = "QDPID_MEMDEV_UNMOUNT";
  n[0x24] = "QDPID_CLEAR_FAULTMEM";
  n[0x25] = "QDPID_ZIP_FAULTMEM";
  n[0x26] = "QDPID_WRITE_LOGTEXT";
  n[0x27] = "QDPID_GET_ERRORSTATISTIC";
  n[0x28] = "QDPID_GET_ERRORINFO";
  n[0x29] = "QDPID_SET_DEVICE_LED";
  n[0x2A] = "QDPID_SET_POWER_RESET";
  n[0x2B] = "QDPID_GET_KEY_FOR_SEED";
  n[0x2C] = "QDPID_SET_CCPXCP_ONLINE_PARA";
  n[0x2D] = "QDPID_SET_DEFAULT_NETCONFIG";
  n[0x2E] = "QDPID_SET_DEFAULT_CONFIG";
  n[0x2F] = "QDPID_GET_REQUIRED_VERSIONS";
  n[0x30] = "QDPID_WRITE_DIAG_SIG_DUMP_FILE";
  n[0x31] = "QDPID_SHUTDOWN";
  n[0x32] = "QDPID_GET_EVENT_LIST";
  n[0x33] = "QDPID_CHECK_RDB";
  n[0x34] = "QDPID_ZIP_XSLTS";
  n[0x35] = "QDPID_GET_TIMEZONE";
  n[0x36] = "QDPID_GET_WINE_DLL_LIST";
  n[0x37] = "QDPID_CPY_DLLS_TO_WINE";
  n[0x38] = "QDPID_GET_ERROR_ACTIVE_STATE";
  n[0x39] = "QDPID_UPDATE_RECOVERED_BLOCK";
  n[0x3A] = "QDPID_UPDATE_SUMMARY";
  n[0x3B] = "QDPID_SET_OR_GET_EVENT_CURRENT_INDEX";
  n[0x3C] = "QDPID_COPY_CLIENT_SETUP";
  n[0x3D] = "QDPID_GET_DEVICE_SN";
  n[0x3E] = "QDPID_RESTART_LOGGER";
  n[0x3F] = "QDPID_MOUNTRFS";
  n[0x40] = "QDPID_GET_DEVICE_MBN";
  n[0x41] = "QDPID_GET_FILESIZE";
  n[0x42] = "QDPID_ERASE_FPGAA";
  n[0x43] = "QDPID_ERASE_FPGAB";
  n[0x44] = "QDPID_ERASE_FPGAC";
  n[0x45] = "QDPID_ERASE_SPARTAN";
  n[0x46] = "QDPID_ERASE_TEMP_FOLDER";
  n[0x47] = "QDPID_TERMINATE_FW_UPDATE";
  n[0x4C] = "QDPID_GET_PWFILE";
  n[0x4D] = "QDPID_SET_PWFILE";
  n[0x4E] = "QDPID_RESET_PWD_TO_DEFAULT";
  n[0x4F] = "QDPID_GET_MEM_FILL_LEVEL";
  n[0x50] = "QDPID_XCP_DEVICE_ANALYSIS";
  n[0x51] = "QDPID_GET_BUSNAMES";
  n[0x52] = "QDPID_GET_CONFIGNAMES";
  n[0x53] = "QDPID_GET_RCMONITORNAMES";
  n[0x54] = "QDPID_GET_ACTIVE_FK";
  n[0x55] = "QDPID_GET_NETWORK_CONFIG";
  n[0x56] = "QDPID_GET_AUDIO_LIST";
  n[0x57] = "QDPID_SET_AUDIO_FILE";
  n[0x58] = "QDPID_GET_QLX_NETWORK";
  n[0x59] = "QDPID_GET_QLX_TIMEOFFSET";
  n[0x5A] = "QDPID_GET_CONFIG_VALUE";
  n[0x5B] = "QDPID_GET_NOTIFICATION_CONFIG";
  n[0x5C] = "QDPID_0x5C";
  n[0x5D] = "QDPID_0x5D";
  n[0x5E] = "QDPID_0x5E";
  n[0x5F] = "QDPID_0x5F";
  n[0x60] = "QDPID_GET_EVENT_INDEX";
  n[0x61] = "QDPID_SET_EVENT_INDEX";
  n[0x62] = "QDPID_GET_QDPBUS_CLIENTS";
  n[0x63] = "QDPID_COMPILE_QRZ_PACKAGE";
  n[0x64] = "QDPID_RUN_QRZ_PACKAGE";
  n[0x65] = "QDPID_STOP_QRZ_PACKAGE";
  n[0x66] = "QDPID_GET_QRZ_RUN_LOG";
  n[0x67] = "QDPID_GET_QRZ_PACKAGE";
  n[0x68] = "QDPID_0x68";
  n[0x69] = "QDPID_0x69";
  n[0x6A] = "QDPID_0x6A";
  n[0x6B] = "QDPID_0x6B";
  n[0x6C] = "QDPID_0x6C";
  n[0x6D] = "QDPID_0x6D";
  n[0x6E] = "QDPID_0x6E";
  n[0x6F] = "QDPID_0x6F";
  n[0x70] = "QDPID_SET_PMB_MODE";
  n[0x71] = "QDPID_SET_PRODUCT_INFO";
  n[0x72] = "QDPID_GET_PRODUCT_INFO";
  n[0x73] = "QDPID_SET_DEVICE_CONFIG";
  n[0x74] = "QDPID_GET_DEVICE_CONFIG";
  n[0x75] = "QDPID_GET_DEVICE_COMPONENTS";
  n[0x78] = "QDPID_SETUP_WLAN";
  n[0x79] = "QDPID_SETUP_USBCLIENT";
  n[0x7A] = "QDPID_SETUP_EXTERNAL_MEDIA";
  n[0x7B] = "QDPID_0x7B";
  n[0x7C] = "QDPID_0x7C";
  n[0x7D] = "QDPID_GET_QDT_VERSION";
  n[0x7E] = "QDPID_SET_FTP_PASSIVE_PORT_RANGE";
  n[0x7F] = "QDPID_GET_FORWARDED_PORTS";
  n[0x82] = "QDPID_GET_AVAILABLE_CAMERAS";
  n[0x83] = "QDPID_GET_DEVICE_CODE";
  n[0x84] = "QDPID_SET_ORIENTATION";
  n[0x85] = "QDPID_GET_QRZ_MODULES_INSTALLED";
  n[0x86] = "QDPID_SET_WLAN_CERTIFICATE";
  n[0x87] = "QDPID_GET_WLAN_CERTIFICATE";
  n[0x88] = "QDPID_RM_WLAN_CERTIFICATE";
  n[0x89] = "QDPID_GET_LV_SIGNAL_CONFIG";
  n[0x8A] = "QDPID_TERMINATE_NAS_ACCESS";
  n[0x8B] = "QDPID_GET_CALIBRATION_MODE";
  n[0x8C] = "QDPID_SET_CALIBRATION_MODE";
  n[0x8D] = "QDPID_GET_CALIBRATION_DATA";
  n[0x8E] = "QDPID_SET_CALIBRATION_DATA";
  n[0x8F] = "QDPID_COPYADB";
  n[0x90] = "QDPID_COPYSDB";
  for (size_t i = 0x91; i <= 0x97; ++i) n[i] = "";
  n[0x98] = "QDPID_GET_NAS_STATUS";
  n[0x99] = "QDPID_CP_KX2_BACKUP";
  n[0x9A] = "QDPID_LSS_SET_COMMAND";
  n[0x9B] = "QDPID_LSS_GET_STATUS";
  n[0x9C] = "QDPID_PBU_CONNECTED";
  n[0x9D] = "QDPID_PBU_UPDATE";
  n[0x9E] = "QDPID_PBU_GET_FIRMWARE_FILES";
  for (size_t i = 0x9F; i <= 0xA4; ++i) n[i] = "";
  n[0xA5] = "QDPID_LSS_GET_IPADDR";
  n[0xA6] = "QDPID_SET_WUL";
  return n;
}();

constexpr std::array<const char*, 4> kStatusNames = {"QDPSTATUS_OK", "QDPSTATUS_PROGRESS", "QDPSTATUS_ERROR",
                                                     "QDPSTATUS_NOTAVAILABLE"};

constexpr std::array<const char*, 13> kErrorNames = {
    "ERR_NO",   "ERR_ID_NOT_AVAILABLE", "ERR_INVALID_LENGTH", "ERR_PARAMETER_INVALID", "ERR_PARAMETER_NOT_AVAILABLE",
    "ERR_DEVICE_MALFUNCTION", "ERR_FUNCTION_SPECIFIC", "ERR_BUSY", "ERR_PROCESSING", "ERR_ABORTED", "ERR_INVALID",
    "ERR_RETRY", "ERR_FILE_NOT_FOUND"};

}  // namespace

const char* qdpIdName(uint32_t id) {
  if (id < kIdNames.size()) return kIdNames[id];
  if (id == QDPMessageBase::QDPID_STATUS) return "QDPID_STATUS";
  return nullptr;
}

const char* qdpCalibrationModeName(uint8_t mode) {
  switch (mode) {
    case QDP_CALIBRATION_DISABLE:
      return "disable";
    case QDP_CALIBRATION_ENABLE:
      return "enable";
    case QDP_CALIBRATION_SAVE:
      return "save";
    default:
      return "unknown";
  }
}

std::ostream& operator<<(std::ostream& os, QDPMessageBase::qdpMsgID_t id) {
  const char* name = qdpIdName(id);
  if (name != nullptr) return os << name;
  return writeUnknownEnumValue(os, static_cast<int32_t>(id));
}

std::ostream& operator<<(std::ostream& os, QDPStatus status) {
  if (status < kStatusNames.size()) return os << kStatusNames[status];
  return writeUnknownEnumValue(os, status);
}

std::ostream& operator<<(std::ostream& os, QDPErrorCode code) {
  if (code < kErrorNames.size()) return os << kErrorNames[code];
  return writeUnknownEnumValue(os, code);
}

std::ostream& operator<<(std::ostream& os, QDPCalibrationMode mode) { return os << qdpCalibrationModeName(mode); }
