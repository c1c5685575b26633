#include "messages/system/SystemMessageTypes.h"

#include <ostream>

#include "common/StreamWriters.h"

namespace {

struct TypeName {
  uint8_t value;
  const char* name;
};

constexpr TypeName kSubtypeNames[] = {
    {SYSMSG_INFO, "INFO"},
    {SYSMSG_VERSION, "VERSION"},
    {SYSMSG_USAGE, "USAGE"},
    {SYSMSG_DEBUG, "DEBUG"},
    {SYSMSG_ACTION, "ACTION"},
    {SYSMSG_COUNTER, "COUNTER"},
    {SYSMSG_SUCCESS, "SUCCESS"},
    {SYSMSG_EVENT, "EVENT"},
    {SYSMSG_TERMINAL, "TERMINAL"},
    {SYSMSG_ETHERNET, "ETHERNET"},
    {SYSMSG_ERROR_LOG, "ERROR_LOG"},
    {SYSMSG_ERROR_SEND, "ERROR_SEND"},
    {SYSMSG_ECU, "ECU"},
    {SYSMSG_FILE, "FILE"},
    {SYSMSG_SEPARATOR, "SEPARATOR"},
    {SYSMSG_NG_EVENT, "NG_EVENT"},
    {SYSMSG_LOGGER_STATUS, "LOGGER_STATUS"},
    {SYSMSG_NETWORK, "NETWORK"},
    {SYSMSG_TRIGGER, "TRIGGER"},
    {SYSMSG_REGISTER_RX, "REGISTER_RX"},
    {SYSMSG_LOG_TX, "LOG_TX"},
    {SYSMSG_LOG_RX, "LOG_RX"},
    {SYSMSG_KEYBOARD, "KEYBOARD"},
    {SYSMSG_REGISTER_QLX, "REGISTER_QLX"},
    {SYSMSG_RCTEXT, "RCTEXT"},
    {SYSMSG_RCMON, "RCMON"},
    {SYSMSG_REGISTER_QDPBUS, "REGISTER_QDPBUS"},
    {SYSMSG_UNREGISTER_QDPBUS, "UNREGISTER_QDPBUS"},
    {SYSMSG_SET_STATE_QDPBUS, "SET_STATE_QDPBUS"},
    {SYSMSG_USAGE_EXT, "USAGE_EXT"},
    {SYSMSG_LOGGER_START, "LOGGER_START"},
    {SYSMSG_LOGGER_TIMER, "LOGGER_TIMER"},
    {SYSMSG_QLX_NETWORK, "QLX_NETWORK"},
    {SYSMSG_RCTEXT2, "RCTEXT2"},
    {SYSMSG_QRZ_OUT, "QRZ_OUT"},
    {SYSMSG_CLOUD, "CLOUD"},
    {SYSMSG_RECOVERED_FILE, "RECOVERED_FILE"},
    {SYSMSG_FPGA, "FPGA"},
    {SYSMSG_NML, "NML"},
    {SYSMSG_ROUTING_ERROR, "ROUTING_ERROR"},
    {SYSMSG_WARNING, "WARNING"},
    {SYSMSG_ERROR, "ERROR"},
};

}  // namespace

const char* systemMessageTypeName(uint8_t type) {
  for (const auto& entry : kSubtypeNames)
    if (entry.value == type) return entry.name;
  return nullptr;
}

std::ostream& printSystemMessageType(std::ostream& os, uint8_t type) {
  const char* name = systemMessageTypeName(type);
  if (name != nullptr) return os << name;
  return writeUnknownEnumValue(os, type);
}

std::ostream& printLoggerState(std::ostream& os, uint8_t state) {
  static const char* const kNames[] = {"OK", "ERROR", "NoSync", "Warning", "FWUpdate", "Memory", "Ring"};
  if (state < sizeof(kNames) / sizeof(kNames[0])) return os << kNames[state];
  return writeUnknownEnumValue(os, state);
}
