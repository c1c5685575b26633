#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageArray.h"
#include "messages/core/MessageBase.h"

// Common base of the logger protocol's requests (message ID 0xF000) and responses (0xF001).
//
// A protocol message carries a one-byte protocol identifier and a payload that holds exactly the
// bytes that go on the wire after it. Typed fields of the derived classes are a decoded copy of
// the payload; writing a message never re-encodes them. A constructor that decodes fields from
// received bytes clears the valid flag when the bytes are too short for them, and never throws
// or reads past the bytes it was given.
class QDPMessageBase : public MessageBase {
 public:
  // The number of payload bytes a constructor from values is about to encode.
  struct PayloadCapacity {
    size_t bytes;
  };

  // The protocol identifier: one byte on the wire, held in 32 bits. Names without a function
  // (QDPID_0x5C ...) are placeholders the logger reserves.
  enum qdpMsgID_t : uint32_t {
    QDPID_UNDEFINED = 0x00,
    QDPID_DLSTART = 0x01,
    QDPID_DLSTOP = 0x02,
    QDPID_RMDATA = 0x03,
    QDPID_SETTIME = 0x04,
    QDPID_GETTIME = 0x05,
    QDPID_FWUPDATE = 0x06,
    QDPID_RECONFIG = 0x07,
    QDPID_CLOSETRACEFILES = 0x08,
    QDPID_COPYRDB = 0x09,
    QDPID_SETEVENT = 0x0A,
    QDPID_ZIPCONFIG = 0x0B,
    QDPID_GETVERSIONS = 0x0C,
    QDPID_GETLOGREPORT = 0x0D,
    QDPID_FWUPDATE_PREPARE = 0x0E,
    QDPID_FWUPDATE_VERIFY = 0x0F,
    QDPID_GET_ERRORLIST = 0x13,
    QDPID_GET_ERRORNUMBER = 0x14,
    QDPID_GET_DIAGSIGNAL = 0x15,
    QDPID_GET_ALLDIAGSIGNALS = 0x16,
    QDPID_GET_LOGGERSTATUS = 0x17,
    QDPID_COPY_FDB = 0x18,
    QDPID_GET_MEMDEVS = 0x19,
    QDPID_SET_ACTIVEMEMDEV = 0x1A,
    QDPID_ZIP_CFGBACKUP = 0x1B,
    QDPID_GET_STATUSMEMDEV = 0x1C,
    QDPID_SET_LOGTOEXTMEMDEV = 0x1D,
    QDPID_GET_VALIDCONFIGFILES = 0x1E,
    QDPID_ZIP_DEFAULTCONFIG = 0x1F,
    QDPID_MEMDEV_COPY = 0x20,
    QDPID_MEMDEV_ERASE = 0x21,
    QDPID_MEMDEV_FORMAT = 0x22,
    QDPID_MEMDEV_UNMOUNT = 0x23,
    QDPID_CLEAR_FAULTMEM = 0x24,
    QDPID_ZIP_FAULTMEM = 0x25,
    QDPID_WRITE_LOGTEXT = 0x26,
    QDPID_GET_ERRORSTATISTIC = 0x27,
    QDPID_GET_ERRORINFO = 0x28,
    QDPID_SET_DEVICE_LED = 0x29,
    QDPID_SET_POWER_RESET = 0x2A,
    QDPID_GET_KEY_FOR_SEED = 0x2B,
    QDPID_SET_CCPXCP_ONLINE_PARA = 0x2C,
    QDPID_SET_DEFAULT_NETCONFIG = 0x2D,
    QDPID_SET_DEFAULT_CONFIG = 0x2E,
    QDPID_GET_REQUIRED_VERSIONS = 0x2F,
    QDPID_WRITE_DIAG_SIG_DUMP_FILE = 0x30,
    QDPID_SHUTDOWN = 0x31,
    QDPID_GET_EVENT_LIST = 0x32,
    QDPID_CHECK_RDB = 0x33,
    QDPID_ZIP_XSLTS = 0x34,
    QDPID_GET_TIMEZONE = 0x35,
    QDPID_GET_WINE_DLL_LIST = 0x36,
    QDPID_CPY_DLLS_TO_WINE = 0x37,
    QDPID_GET_ERROR_ACTIVE_STATE = 0x38,
    QDPID_UPDATE_RECOVERED_BLOCK = 0x39,
    QDPID_UPDATE_SUMMARY = 0x3A,
    QDPID_SET_OR_GET_EVENT_CURRENT_INDEX = 0x3B,
    QDPID_COPY_CLIENT_SETUP = 0x3C,
    QDPID_GET_DEVICE_SN = 0x3D,
    QDPID_RESTART_LOGGER = 0x3E,
    QDPID_MOUNTRFS = 0x3F,
    QDPID_GET_DEVICE_MBN = 0x40,
    QDPID_GET_FILESIZE = 0x41,
    QDPID_ERASE_FPGAA = 0x42,
    QDPID_ERASE_FPGAB = 0x43,
    QDPID_ERASE_FPGAC = 0x44,
    QDPID_ERASE_SPARTAN = 0x45,
    QDPID_ERASE_TEMP_FOLDER = 0x46,
    QDPID_TERMINATE_FW_UPDATE = 0x47,
    QDPID_GET_PWFILE = 0x4C,
    QDPID_SET_PWFILE = 0x4D,
    QDPID_RESET_PWD_TO_DEFAULT = 0x4E,
    QDPID_GET_MEM_FILL_LEVEL = 0x4F,
    QDPID_XCP_DEVICE_ANALYSIS = 0x50,
    QDPID_GET_BUSNAMES = 0x51,
    QDPID_GET_CONFIGNAMES = 0x52,
    QDPID_GET_RCMONITORNAMES = 0x53,
    QDPID_GET_ACTIVE_FK = 0x54,
    QDPID_GET_NETWORK_CONFIG = 0x55,
    QDPID_GET_AUDIO_LIST = 0x56,
    QDPID_SET_AUDIO_FILE = 0x57,
    QDPID_GET_QLX_NETWORK = 0x58,
    QDPID_GET_QLX_TIMEOFFSET = 0x59,
    QDPID_GET_CONFIG_VALUE = 0x5A,
    QDPID_GET_NOTIFICATION_CONFIG = 0x5B,
    QDPID_0x5C = 0x5C,
    QDPID_0x5D = 0x5D,
    QDPID_0x5E = 0x5E,
    QDPID_0x5F = 0x5F,
    QDPID_GET_EVENT_INDEX = 0x60,
    QDPID_SET_EVENT_INDEX = 0x61,
    QDPID_GET_QDPBUS_CLIENTS = 0x62,
    QDPID_COMPILE_QRZ_PACKAGE = 0x63,
    QDPID_RUN_QRZ_PACKAGE = 0x64,
    QDPID_STOP_QRZ_PACKAGE = 0x65,
    QDPID_GET_QRZ_RUN_LOG = 0x66,
    QDPID_GET_QRZ_PACKAGE = 0x67,
    QDPID_0x68 = 0x68,
    QDPID_0x69 = 0x69,
    QDPID_0x6A = 0x6A,
    QDPID_0x6B = 0x6B,
    QDPID_0x6C = 0x6C,
    QDPID_0x6D = 0x6D,
    QDPID_0x6E = 0x6E,
    QDPID_0x6F = 0x6F,
    QDPID_SET_PMB_MODE = 0x70,
    QDPID_SET_PRODUCT_INFO = 0x71,
    QDPID_GET_PRODUCT_INFO = 0x72,
    QDPID_SET_DEVICE_CONFIG = 0x73,
    QDPID_GET_DEVICE_CONFIG = 0x74,
    QDPID_GET_DEVICE_COMPONENTS = 0x75,
    QDPID_SETUP_WLAN = 0x78,
    QDPID_SETUP_USBCLIENT = 0x79,
    QDPID_SETUP_EXTERNAL_MEDIA = 0x7A,
    QDPID_0x7B = 0x7B,
    QDPID_0x7C = 0x7C,
    QDPID_GET_QDT_VERSION = 0x7D,
    QDPID_SET_FTP_PASSIVE_PORT_RANGE = 0x7E,
    QDPID_GET_FORWARDED_PORTS = 0x7F,
    QDPID_GET_AVAILABLE_CAMERAS = 0x82,
    QDPID_GET_DEVICE_CODE = 0x83,
    QDPID_SET_ORIENTATION = 0x84,
    QDPID_GET_QRZ_MODULES_INSTALLED = 0x85,
    QDPID_SET_WLAN_CERTIFICATE = 0x86,
    QDPID_GET_WLAN_CERTIFICATE = 0x87,
    QDPID_RM_WLAN_CERTIFICATE = 0x88,
    QDPID_GET_LV_SIGNAL_CONFIG = 0x89,
    QDPID_TERMINATE_NAS_ACCESS = 0x8A,
    QDPID_GET_CALIBRATION_MODE = 0x8B,
    QDPID_SET_CALIBRATION_MODE = 0x8C,
    QDPID_GET_CALIBRATION_DATA = 0x8D,
    QDPID_SET_CALIBRATION_DATA = 0x8E,
    QDPID_COPYADB = 0x8F,
    QDPID_COPYSDB = 0x90,
    QDPID_GET_NAS_STATUS = 0x98,
    QDPID_CP_KX2_BACKUP = 0x99,
    QDPID_LSS_SET_COMMAND = 0x9A,
    QDPID_LSS_GET_STATUS = 0x9B,
    QDPID_PBU_CONNECTED = 0x9C,
    QDPID_PBU_UPDATE = 0x9D,
    QDPID_PBU_GET_FIRMWARE_FILES = 0x9E,
    QDPID_LSS_GET_IPADDR = 0xA5,
    QDPID_SET_WUL = 0xA6,
    // The own identifier of every response, in front of the identifier it answers.
    QDPID_STATUS = 0xFF,
  };

  // Header word and time stamp 0, empty payload, name "NotSet", valid.
  QDPMessageBase(uint16_t messageId, qdpMsgID_t id);
  // The same with a copy of [data, data + length) as payload (none for null data).
  QDPMessageBase(uint16_t messageId, qdpMsgID_t id, const uint8_t* data, size_t length);
  // The same with an empty payload that has room for capacity bytes (at most the largest payload
  // a record can carry), so that a constructor from values encodes its fields with one allocation.
  QDPMessageBase(uint16_t messageId, qdpMsgID_t id, PayloadCapacity capacity);
  QDPMessageBase(const QDPMessageBase& other);
  ~QDPMessageBase() override;

  qdpMsgID_t getId() const { return id_; }
  // Address of the payload byte at index; null when index is not below the payload size.
  const uint8_t* getPayload(size_t index) const { return index < payload_.size() ? payload_.data() + index : nullptr; }
  size_t getPayloadSize() const { return payload_.size(); }
  const std::vector<uint8_t>& getPayloadBytes() const { return payload_; }
  bool isValid() const { return valid_; }
  const std::string& getName() const;

  // The text whose length prefix (1 byte, or 2 big-endian bytes) stands at position in the
  // payload; empty when the prefix is not there. A length that runs past the payload gives the
  // empty text and an ERROR line in the client log.
  std::string getString(size_t position, size_t lengthBytes) const;

  // Whether the payload of a request (or of a response to a request) with this identifier
  // carries a secret: password files and their path, WLAN credentials, seeds and keys. Text
  // forms print such payloads replaced, whatever the status of a response.
  static bool requestCarriesSecret(qdpMsgID_t id);
  static bool responseCarriesSecret(qdpMsgID_t requestId);

  // The largest payload whose record length still fits the 16-bit length word, for requests
  // (header 12 + identifier 1) and responses (header 12 + 3).
  static constexpr size_t kMaxRequestPayload = 65522;
  static constexpr size_t kMaxResponsePayload = 65520;

 protected:
  std::vector<uint8_t>& payload() { return payload_; }
  // A decoding constructor found the bytes too short for its fields.
  void setInvalid() { valid_ = false; }

 private:
  std::vector<uint8_t> payload_;
  qdpMsgID_t id_;
  bool valid_ = true;
};

// Written in place of a secret in the text forms.
extern const char* const kQdpHiddenText;

