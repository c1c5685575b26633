#include "conversion/text/ColumnValueTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "conversion/text/MessageTextFormatter.h"
#include "messages/core/MessageIds.h"

namespace {

struct TypeName {
  uint16_t id;
  std::string_view name;
};

// Sorted by ID. Trace meta information and the end of file have a row of their own with no name.
constexpr std::array<TypeName, 39> kTypeNames{{
    {MSGID_MARKER, "MARKER"},
    {MSGID_CAN, "CAN"},
    {MSGID_SERIAL, "SERIAL"},
    {MSGID_ETHERNET_RX, "ETHERNET"},
    {MSGID_FLEXRAY, "FLEXRAY"},
    {MSGID_LIN, "LIN"},
    {MSGID_ETHERNET_TX, "ETHERNET"},
    {MSGID_ECL, "ECL"},
    {MSGID_CAN_EXT, "CAN"},
    {MSGID_MII, "ETH SPY"},
    {MSGID_MOST150, "MOST150"},
    {MSGID_ANALOG, "ANALOG"},
    {MSGID_GPIO, "GPIO"},
    {MSGID_MOST25, "MOST25"},
    {MSGID_FLEXRAY_EXT, "FLEXRAY"},
    {MSGID_GPS, "GPS"},
    {MSGID_CCP_CRO, "CCP_CRO"},
    {MSGID_CCP_DTO, "CCP_DTO"},
    {MSGID_XCP, "XCP"},
    {MSGID_ECU_LOG, "ECULOG"},
    {MSGID_PHY_STATUS, "PHY STATUS"},
    {MSGID_PHY_STATUS_EXT, "PHY STATUS"},
    {MSGID_SYSTEMMESSAGE, "SYSTEM"},
    {MSGID_CONFIGURATIONDATA, "SYS CONFIG"},
    {MSGID_DATALOGGINGSTOPPED, "SYSTEM"},
    {MSGID_DATALOGGINGSTARTED, "SYSTEM"},
    {MSGID_STARTUP, "SYSTEM"},
    {MSGID_SHUTDOWN, "SYSTEM"},
    {MSGID_TEMPERATURE, "TEMPERATURE"},
    {MSGID_FILETIME, "FILE TIME"},
    {MSGID_TRIGGERCLEAR, "SYSTEM"},
    {MSGID_TIMEZONE, "TIME ZONE"},
    {MSGID_LOST, "LOST SEND"},
    {MSGID_TESTTOOLS, "TTSDK CONF"},
    {MSGID_METAINFO, ""},
    {MSGID_ENDOFFILE, ""},
    {MSGID_BUSLOAD, "BUS LOAD"},
    {MSGID_BUSLOADEXT, "BUS LOAD"},
    {MSGID_INVALID, "INVALID"},
}};

static_assert(std::is_sorted(kTypeNames.begin(), kTypeNames.end(),
                             [](const TypeName& a, const TypeName& b) { return a.id < b.id; }));

}  // namespace

std::string_view getMessageTypeName(uint16_t messageId) {
  const auto it = std::lower_bound(kTypeNames.begin(), kTypeNames.end(), messageId,
                                   [](const TypeName& entry, uint16_t id) { return entry.id < id; });
  return it != kTypeNames.end() && it->id == messageId ? it->name : std::string_view{};
}

std::string formatConverterTimeStamp(uint64_t timeStamp, const std::string& timeZone, uint8_t decimals,
                                     char dateSeparator) {
  TextLine out;
  MessageTextFormatter::formatTimeColumn(out, timeStamp, timeZone, decimals, dateSeparator);
  return fmt::to_string(out);
}

std::string readIpv4AddressText(const uint8_t*& position) {
  const uint8_t* p = position;
  position += 4;
  return fmt::format("{}.{}.{}.{}", p[0], p[1], p[2], p[3]);
}

std::string readIpv6AddressText(const uint8_t*& position) {
  std::string text;
  text.reserve(39);
  for (int group = 0; group < 8; ++group) {
    if (group != 0) text.push_back(':');
    fmt::format_to(std::back_inserter(text), "{:02x}{:02x}", position[0], position[1]);
    position += 2;
  }
  return text;
}

std::string readMacAddressText(const uint8_t*& position) {
  const uint8_t* p = position;
  position += 6;
  return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", p[0], p[1], p[2], p[3], p[4], p[5]);
}
