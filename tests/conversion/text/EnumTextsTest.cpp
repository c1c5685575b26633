#include "conversion/text/EnumTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TextCase {
  const char* name;
  std::function<std::string()> text;
  std::string expected;
};

void expectTexts(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.text(), c.expected) << c.name;
}

TEST(EnumTextsTest, NumbersAndBytes) {
  const std::vector<uint8_t> twoBytes{0x01, 0xAB};
  expectTexts({
      {"signed decimal", [] { return numberToString(4294967295U, false); }, "-1"},
      {"hex", [] { return numberToString(4294967295U, true); }, "ffffffff"},
      {"hex without leading zeros", [] { return numberToString(0x0A, true); }, "a"},
      {"64-bit decimal", [] { return uint64ToString(18446744073709551615ULL, false); }, "18446744073709551615"},
      {"64-bit hex", [] { return uint64ToString(0xABCDEF0123ULL, true); }, "abcdef0123"},
      {"printf format", [] { return formatValue(9, "%3lld"); }, "  9"},
      {"upper-case format", [] { return formatValue(0x1a, "0x%02llX"); }, "0x1A"},
      {"two bytes", [&] { return bytesToHexString(twoBytes); }, "01 ab"},
      {"no bytes", [] { return bytesToHexString({}); }, ""},
      {"dump with prefix", [&] { return hexDumpWithPrefix(twoBytes, "data="); }, "data=01 ab"},
      {"empty dump", [] { return hexDumpWithPrefix({}, "data="); }, "data=Empty"},
      {"printable", [] { return printableText(std::string("ab\x00\x7F\xE4", 5)); }, "ab..."},
      {"unknown value", [] { return unknownValueToString(300); }, "<unknown: 0x12c>"},
  });
}

TEST(EnumTextsTest, EscapedQuotedText) {
  expectTexts({
      {"one byte in single quotes", [] { return escapedQuotedString("A"); }, "'A'"},
      {"tab", [] { return escapedQuotedString("\tB"); }, "\"\\tB\""},
      {"byte above 0x7f", [] { return escapedQuotedString("\xFF"); }, "'\\xFF'"},
      {"empty", [] { return escapedQuotedString(""); }, "\"\""},
      {"named escapes", [] { return escapedQuotedString(std::string("\0\a\b\n\v\f\r\\", 8)); },
       "\"\\0\\a\\b\\n\\v\\f\\r\\\\\""},
      {"other control bytes and quotes", [] { return escapedQuotedString("\x1B\"'\x7F\xC4"); },
       "\"\\x1B\"'\\x7F\\xC4\""},
  });
}

TEST(EnumTextsTest, AnalogValues) {
  expectTexts({
      {"micro sign at -8", [] { return unitPrefixToString(-8); }, "\xC2\xB5"},
      {"micro at -6", [] { return unitPrefixToString(-6); }, "u"},
      {"deca", [] { return unitPrefixToString(1); }, "de"},
      {"yocto", [] { return unitPrefixToString(-24); }, "y"},
      {"yotta", [] { return unitPrefixToString(24); }, "Y"},
      {"no prefix", [] { return unitPrefixToString(0); }, ""},
      {"exponent without prefix", [] { return unitPrefixToString(5); }, "E5"},
      {"negative exponent without prefix", [] { return unitPrefixToString(-7); }, "E-7"},
      {"unit 1", [] { return unitToString(1); }, ""},
      {"volt", [] { return unitToString(2); }, "V"},
      {"ampere", [] { return unitToString(3); }, "A"},
      {"unit outside", [] { return unitToString(4); }, "<unknown: 0x4>"},
      {"millivolt", [] { return analogValueToString(1200, 2, -3); }, "1200mV"},
      {"bare number", [] { return analogValueToString(7, 1, 0); }, "7"},
      {"raw hex", [] { return analogValueToString(255, 0, 3); }, "ff"},
      {"unit code in decimal", [] { return analogValueToString(5, 5, 0); }, "55"},
      {"negative unit", [] { return analogValueToString(5, -1, 0); }, "5<unknown: 0xffffffff>"},
      {"signed value", [] { return analogValueToString(0xFFFFFFFE, 3, -3); }, "-2mA"},
      {"exponent without prefix", [] { return analogValueToString(12, 2, 5); }, "12E5V"},
  });
}

// The value written in place is the text, for every exponent, the units around the named ones
// and values at the edges of the signed reading; each into exactly the room it claims.
TEST(EnumTextsTest, AnalogValuesInPlaceAreTheirTexts) {
  for (const int32_t unit : {-1, 0, 1, 2, 3, 4, 200, 2147483647}) {
    for (int exponent = -128; exponent <= 127; ++exponent) {
      for (const uint32_t value : {0U, 7U, 1200U, 0x7FFFFFFFU, 0x80000000U, 0xFFFFFFFFU}) {
        const auto e = static_cast<int8_t>(exponent);
        std::vector<char> room(kAnalogValueRoom);
        const char* const end = putAnalogValue(room.data(), value, unit, e);
        ASSERT_EQ(std::string(room.data(), static_cast<size_t>(end - room.data())), analogValueToString(value, unit, e))
            << "unit " << unit << ", exponent " << exponent << ", value " << value;
      }
    }
  }
}

// The names as views are the texts of the known values, and empty for the others.
TEST(EnumTextsTest, NamesAsViewsAreTheKnownTexts) {
  for (int32_t value = -2; value <= 12; ++value) {
    const std::string_view protocol = protocolTypeName(value);
    if (!protocol.empty()) {
      EXPECT_EQ(protocol, protocolTypeToString(value)) << value;
    }
    EXPECT_EQ(protocol.empty(), value < 0 || value > 9) << value;
    const std::string_view direction = portDirectionName(value);
    if (!direction.empty()) {
      EXPECT_EQ(direction, portDirectionToString(value)) << value;
    }
    EXPECT_EQ(direction.empty(), value < 0 || value > 2) << value;
  }
}

// Each table: its first and last entry, a gap where it has one, and its fallback (a value past
// the end and a negative one).
TEST(EnumTextsTest, FieldTables) {
  expectTexts({
      {"bus 0", [] { return busTypeToString(0); }, "Unknown bus"},
      {"bus 1", [] { return busTypeToString(1); }, "CAN"},
      {"bus 15", [] { return busTypeToString(15); }, "COMPLEXFILTER"},
      {"bus 19", [] { return busTypeToString(19); }, "ETH SPY"},
      {"bus 20", [] { return busTypeToString(20); }, "Unknown bus"},
      {"bus -1", [] { return busTypeToString(-1); }, "Unknown bus"},
      {"sub-type 0", [] { return channelSubTypeToString(0); }, "UNDEF"},
      {"sub-type 8", [] { return channelSubTypeToString(8); }, "OUT"},
      {"sub-type 9", [] { return channelSubTypeToString(9); }, "UNDEF"},
      {"CAN error 0", [] { return canErrorTypeToString(0); }, "NO"},
      {"CAN error 7", [] { return canErrorTypeToString(7); }, "OVERRUN"},
      {"CAN error 8", [] { return canErrorTypeToString(8); }, "<unknown: 0x8>"},
      {"CAN error -1", [] { return canErrorTypeToString(-1); }, "<unknown: 0xffffffff>"},
      {"ECL 0", [] { return eclTypeToString(0); }, "ECL_WAKEUP"},
      {"ECL 10", [] { return eclTypeToString(10); }, "ECL_UNDEF_PULSE"},
      {"ECL 11", [] { return eclTypeToString(11); }, "<unknown: 0xb>"},
      {"ECU log 0", [] { return ecuLogTypeToString(0); }, "INFO"},
      {"ECU log 4", [] { return ecuLogTypeToString(4); }, "RX"},
      {"ECU log 5", [] { return ecuLogTypeToString(5); }, "<unknown: 0x5>"},
      {"ECU log protocol 0", [] { return ecuLogProtocolToString(0); }, "UNKNOWN"},
      {"ECU log protocol 5", [] { return ecuLogProtocolToString(5); }, "KWP"},
      {"ECU log protocol 6", [] { return ecuLogProtocolToString(6); }, "<unknown: 0x6>"},
      {"protocol 0", [] { return protocolTypeToString(0); }, "RUVIREVI"},
      {"protocol 8", [] { return protocolTypeToString(8); }, "Spy+"},
      {"protocol 9", [] { return protocolTypeToString(9); }, "TCPSERVER"},
      {"protocol 10", [] { return protocolTypeToString(10); }, "<unknown: 0xa>"},
      {"event 0", [] { return systemEventTypeToString(0); }, "NOT_SET"},
      {"event 19", [] { return systemEventTypeToString(19); }, "DEFAULT NETCONFIG"},
      {"event 20", [] { return systemEventTypeToString(20); }, "INVALID"},
      {"event 21", [] { return systemEventTypeToString(21); }, "INVALID"},
      {"symbol 0", [] { return flexRaySymbolToString(0); }, "WUS"},
      {"symbol 5", [] { return flexRaySymbolToString(5); }, "MTS"},
      {"symbol 6", [] { return flexRaySymbolToString(6); }, "Invalid"},
      {"symbol 16", [] { return flexRaySymbolToString(16); }, "Static"},
      {"symbol 17", [] { return flexRaySymbolToString(17); }, "Dynamic"},
      {"symbol 18", [] { return flexRaySymbolToString(18); }, "Invalid"},
      {"FlexRay status 0", [] { return flexRayStatusToString(0); }, ""},
      {"FlexRay status 1", [] { return flexRayStatusToString(1); }, "Frame Data "},
      {"FlexRay status 4", [] { return flexRayStatusToString(4); }, "Error      "},
      {"FlexRay status 8", [] { return flexRayStatusToString(8); }, "RAW        "},
      {"FlexRay status 9", [] { return flexRayStatusToString(9); }, "UNKNOWN:  9"},
      {"FlexRay status -1", [] { return flexRayStatusToString(-1); }, "UNKNOWN: -1"},
      {"MOST bus 0", [] { return mostBusTypeToString(0); }, "MOST150"},
      {"MOST bus 2", [] { return mostBusTypeToString(2); }, "MOST25"},
      {"MOST bus 3", [] { return mostBusTypeToString(3); }, "<unknown: 0x3>"},
      {"MOST bus 16", [] { return mostBusTypeToString(16); }, "FLEX"},
      {"MOST channel 3", [] { return mostChannelTypeToString(3); }, "MEP"},
      {"MOST channel 4", [] { return mostChannelTypeToString(4); }, "<unknown: 0x4>"},
      {"MOST channel 16", [] { return mostChannelTypeToString(16); }, "FLEX"},
      {"PDU bus 0", [] { return pduBusTypeToString(0); }, "NONE"},
      {"PDU bus 8", [] { return pduBusTypeToString(8); }, "USB"},
      {"PDU bus 9", [] { return pduBusTypeToString(9); }, "INVALID_SYSTEMMESSAGETYPE"},
      {"port 0", [] { return portDirectionToString(0); }, "PortDirUnknown"},
      {"port 1", [] { return portDirectionToString(1); }, "In "},
      {"port 2", [] { return portDirectionToString(2); }, "Out"},
      {"port 3", [] { return portDirectionToString(3); }, "<unknown: 0x3>"},
      {"serial 0", [] { return serialTypeToString(0); }, "None"},
      {"serial 3", [] { return serialTypeToString(3); }, "DLT VRN"},
      {"serial 4", [] { return serialTypeToString(4); }, "<INVALID>"},
      {"test-tool protocol 0", [] { return testToolProtocolToString(0); }, "SP_SERIAL_NO"},
      {"test-tool protocol 3", [] { return testToolProtocolToString(3); }, "DLT_VRN"},
      {"test-tool protocol 7", [] { return testToolProtocolToString(7); }, "7"},
      {"system type 0", [] { return systemMessageTypeToString(0); }, "INFO"},
      {"system type 22", [] { return systemMessageTypeToString(22); }, "KEYBOARD"},
      {"system type 23", [] { return systemMessageTypeToString(23); }, "INVALID_SYSTEMMESSAGETYPE"},
      {"system type 128", [] { return systemMessageTypeToString(128); }, "WARNING"},
      {"system type 129", [] { return systemMessageTypeToString(129); }, "INVALID_SYSTEMMESSAGETYPE"},
      {"system type low byte", [] { return systemMessageTypeToString(0x190); }, "ERROR"},
      {"sync status 0", [] { return qlxSyncStatusToString(0); }, "QLX_OK"},
      {"sync status 3", [] { return qlxSyncStatusToString(3); }, "QLX_SYSTEM_ERR"},
      {"sync status 5", [] { return qlxSyncStatusToString(5); }, "INVALID"},
      {"role 0", [] { return clusterRoleToString(0); }, "NONE"},
      {"role 3", [] { return clusterRoleToString(3); }, "MERGED"},
      {"role 4", [] { return clusterRoleToString(4); }, "<unknown: 0x4>"},
      {"meta info 0", [] { return metaInfoTypeToString(0); }, "TIME SPAN"},
      {"meta info 7", [] { return metaInfoTypeToString(7); }, "DATA_MIX_MODE"},
      {"meta info 8", [] { return metaInfoTypeToString(8); }, "<unknown: 0x8>"},
      {"PHY 0", [] { return phyTypeToString(0); }, "<unknown phy type>"},
      {"PHY outside", [] { return phyTypeToString(-1); }, "INVALID"},
      {"TTY 0", [] { return ttyKindToString(0); }, "none"},
      {"TTY 3", [] { return ttyKindToString(3); }, "QXDM_BIN"},
      {"TTY 4", [] { return ttyKindToString(4); }, "<INVALID>"},
  });
}

TEST(EnumTextsTest, SerialErrorFlagsKeepTheirBlanksInBitOrder) {
  expectTexts({
      {"none", [] { return serialErrorFlagsToString(0); }, ""},
      {"overrun", [] { return serialErrorFlagsToString(0x01); }, "OVERRUN "},
      {"all four", [] { return serialErrorFlagsToString(0x0F); }, "OVERRUN PARITYERROR FRAMINGERROR BREAK "},
      {"parity and break", [] { return serialErrorFlagsToString(0x0A); }, "PARITYERROR BREAK "},
      {"high bits ignored", [] { return serialErrorFlagsToString(0xF4); }, "FRAMINGERROR "},
  });
}

}  // namespace
