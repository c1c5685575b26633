#pragma once

#include <array>
#include <string_view>

namespace KRNXClientParser::FibexNames {

// Element and attribute names read only in FIBEX documents, compared exactly with local names.

// Elements that have a parser of their own.
inline constexpr std::string_view CHANNEL = "CHANNEL";
inline constexpr std::string_view CLUSTER = "CLUSTER";
inline constexpr std::string_view CODING = "CODING";
inline constexpr std::string_view CONNECTOR = "CONNECTOR";
inline constexpr std::string_view DYNAMIC_PART = "DYNAMIC-PART";
inline constexpr std::string_view ECU = "ECU";
inline constexpr std::string_view FIBEX = "FIBEX";
inline constexpr std::string_view FRAME_TRIGGERING = "FRAME-TRIGGERING";
inline constexpr std::string_view MULTIPLEXER = "MULTIPLEXER";
inline constexpr std::string_view OUTPUT_PORT = "OUTPUT-PORT";
inline constexpr std::string_view OUTPUTS = "OUTPUTS";
inline constexpr std::string_view PDU = "PDU";
inline constexpr std::string_view PDU_INSTANCE = "PDU-INSTANCE";
inline constexpr std::string_view PDU_TRIGGERING = "PDU-TRIGGERING";
inline constexpr std::string_view SEGMENT_POSITION = "SEGMENT-POSITION";
inline constexpr std::string_view SIGNAL = "SIGNAL";
inline constexpr std::string_view SIGNAL_INSTANCE = "SIGNAL-INSTANCE";
inline constexpr std::string_view SIGNAL_INSTANCES = "SIGNAL-INSTANCES";
inline constexpr std::string_view STATIC_PART = "STATIC-PART";
inline constexpr std::string_view STATIC_PDU_INSTANCE = "STATIC-PDU-INSTANCE";
inline constexpr std::string_view SWITCH = "SWITCH";
inline constexpr std::string_view SWITCHED_PDU_INSTANCE = "SWITCHED-PDU-INSTANCE";

// Elements read by the parser of the element around them.
inline constexpr std::string_view BIT_COUNTING_POLICY = "BIT-COUNTING-POLICY";
inline constexpr std::string_view BIT_LENGTH = "BIT-LENGTH";
inline constexpr std::string_view BIT_POSITION = "BIT-POSITION";
inline constexpr std::string_view BYTE_LENGTH = "BYTE-LENGTH";
inline constexpr std::string_view CATEGORY = "CATEGORY";
inline constexpr std::string_view CHANNEL_REF = "CHANNEL-REF";
inline constexpr std::string_view CHANNEL_REFS = "CHANNEL-REFS";
inline constexpr std::string_view CODED_TYPE = "CODED-TYPE";
inline constexpr std::string_view CODING_REF = "CODING-REF";
inline constexpr std::string_view COMPLETE_FRAME = "COMPLETE-FRAME";
inline constexpr std::string_view COMPU_CONST = "COMPU-CONST";
inline constexpr std::string_view DESC = "DESC";
inline constexpr std::string_view FRAME_TRIGGERING_REF = "FRAME-TRIGGERING-REF";
inline constexpr std::string_view IDENTIFIER_VALUE = "IDENTIFIER-VALUE";
inline constexpr std::string_view IS_HIGH_LOW_BIT_ORDER = "IS-HIGH-LOW-BIT-ORDER";
inline constexpr std::string_view IS_HIGH_LOW_BYTE_ORDER = "IS-HIGH-LOW-BYTE-ORDER";
inline constexpr std::string_view PDU_UPDATE_BIT_POSITION = "PDU-UPDATE-BIT-POSITION";
inline constexpr std::string_view PROTOCOL = "PROTOCOL";
inline constexpr std::string_view SEQUENCE_NUMBER = "SEQUENCE-NUMBER";
inline constexpr std::string_view SWITCH_CODE = "SWITCH-CODE";

// Attributes: ID-REF holds the ID of the element a reference names.
inline constexpr std::string_view ID_REF = "ID-REF";
inline constexpr std::string_view ENCODING = "ENCODING";
inline constexpr std::string_view EXTENDED_ADDRESSING = "EXTENDED-ADDRESSING";

// The versions the root element's VERSION may name.
inline constexpr std::array<std::string_view, 5> VERSIONS = {"3.1.0", "3.1.1", "4.0.0", "4.1.0", "4.1.1"};

}  // namespace KRNXClientParser::FibexNames
