/*
 * Gives the model classes fixed integer tags that do the work of run-time type information. A
 * class such as CanCluster repeats its number as kTypeId and hands the same number to its base
 * constructor. ReferrableMap compares an object's getTypeId with kTypeId and does a static_cast on
 * a match, and it groups its lists by the same number. Two classes sharing a number would
 * therefore be cast into one another with no further check. The highest number taken is 85, so 86
 * is the next free one.
 */
#pragma once

#include <cstdint>

namespace KRNXClientParser {

// The type number of every model class: parents recognise the children they keep by it, and
// builders ask the ID map for all objects of one number. FIBEX classes use 1 to 33, AUTOSAR
// classes 34 to 85; 0, 2, 17, 29 and 30 belong to no class, and the AUTOSAR integer literal has
// none (-1). The numbers are part of the model's vocabulary: never renumber them.
namespace TypeId {

// FIBEX
inline constexpr int32_t FIBEX = 1;
// The clusters have a number per bus, so a look-up by kTypeId finds exactly one kind. A base class
// without kTypeId is matched by dynamic_cast instead, whatever the number of the object.
inline constexpr int32_t FIBEX_FLEXRAY_CLUSTER = 3;
inline constexpr int32_t FIBEX_CAN_CLUSTER = 4;
inline constexpr int32_t FIBEX_LIN_CLUSTER = 5;
inline constexpr int32_t FIBEX_CHANNEL = 6;
inline constexpr int32_t FIBEX_ECU = 7;
inline constexpr int32_t FIBEX_PDU = 8;
inline constexpr int32_t FIBEX_FRAME = 9;
inline constexpr int32_t FIBEX_SIGNAL = 10;
inline constexpr int32_t FIBEX_CODING = 11;
inline constexpr int32_t FIBEX_UNIT = 12;
// Matching is by equal number, not by kinship: getReferrablesByType(13) gives no object numbered
// 27 or 28, even if their classes were related.
inline constexpr int32_t FIBEX_PDU_INSTANCE = 13;
inline constexpr int32_t FIBEX_FRAME_TRIGGERING = 14;
inline constexpr int32_t FIBEX_PDU_TRIGGERING = 15;
inline constexpr int32_t FIBEX_ABSOLUTELY_SCHEDULED_TIMING = 16;
inline constexpr int32_t FIBEX_CONNECTOR = 18;
inline constexpr int32_t FIBEX_OUTPUT = 19;
inline constexpr int32_t FIBEX_OUTPUT_PORT = 20;
inline constexpr int32_t FIBEX_SIGNAL_INSTANCE = 21;
inline constexpr int32_t FIBEX_MULTIPLEXER = 22;
inline constexpr int32_t FIBEX_SWITCH = 23;
inline constexpr int32_t FIBEX_DYNAMIC_PART = 24;
inline constexpr int32_t FIBEX_STATIC_PART = 25;
inline constexpr int32_t FIBEX_SEGMENT_POSITION = 26;
inline constexpr int32_t FIBEX_SWITCHED_PDU_INSTANCE = 27;
inline constexpr int32_t FIBEX_STATIC_PDU_INSTANCE = 28;
inline constexpr int32_t FIBEX_COMPU_METHOD = 31;
inline constexpr int32_t FIBEX_COMPU_SCALE = 32;
inline constexpr int32_t FIBEX_COMPU_NUMERATOR = 33;

// AUTOSAR
inline constexpr int32_t AUTOSAR = 34;
inline constexpr int32_t AUTOSAR_APPLICATION_ENDPOINT = 35;
inline constexpr int32_t AUTOSAR_BOOLEAN_LITERAL = 36;
inline constexpr int32_t AUTOSAR_CAN_CLUSTER = 37;
inline constexpr int32_t AUTOSAR_CAN_CHANNEL = 38;
inline constexpr int32_t AUTOSAR_CAN_CLUSTER_CONDITIONAL = 39;
inline constexpr int32_t AUTOSAR_CAN_FRAME_TRIGGERING = 40;
inline constexpr int32_t AUTOSAR_COMMUNICATION_CONNECTOR = 41;
inline constexpr int32_t AUTOSAR_COMM_CONNECTOR_PORT = 42;
inline constexpr int32_t AUTOSAR_COMPU_DENOMINATOR = 43;
inline constexpr int32_t AUTOSAR_COMPU_INTERNAL_TO_PHYS = 44;
inline constexpr int32_t AUTOSAR_COMPU_METHOD = 45;
inline constexpr int32_t AUTOSAR_COMPU_NUMERATOR = 46;
inline constexpr int32_t AUTOSAR_COMPU_SCALE = 47;
inline constexpr int32_t AUTOSAR_CONTAINER_I_PDU = 48;
inline constexpr int32_t AUTOSAR_DATA_CONSTR = 49;
inline constexpr int32_t AUTOSAR_DATA_CONSTR_RULE = 50;
inline constexpr int32_t AUTOSAR_DYNAMIC_PART_ALTERNATIVE = 51;
inline constexpr int32_t AUTOSAR_ECU_INSTANCE = 52;
inline constexpr int32_t AUTOSAR_ETHERNET_COMMUNICATION_CONTROLLER = 53;
inline constexpr int32_t AUTOSAR_ETHERNET_PHYSICAL_CHANNEL = 54;
inline constexpr int32_t AUTOSAR_FLEXRAY_ABSOLUTE_SCHEDULED_TIMING = 55;
inline constexpr int32_t AUTOSAR_FLEXRAY_CHANNEL = 56;
inline constexpr int32_t AUTOSAR_FLEXRAY_CLUSTER = 57;
inline constexpr int32_t AUTOSAR_FLEXRAY_CLUSTER_CONDITIONAL = 58;
inline constexpr int32_t AUTOSAR_FLEXRAY_FRAME_TRIGGERING = 59;
inline constexpr int32_t AUTOSAR_FRAME = 60;
// The two releases have separate numbers, here 61 and 62, so a typed look-up for one does not find
// an object of the other; code that serves both has to ask for both.
inline constexpr int32_t AUTOSAR_I_SIGNAL_AR3 = 61;
inline constexpr int32_t AUTOSAR_I_SIGNAL_AR4 = 62;
inline constexpr int32_t AUTOSAR_I_SIGNAL_GROUP_AR4 = 63;
inline constexpr int32_t AUTOSAR_I_SIGNAL_I_PDU = 64;
inline constexpr int32_t AUTOSAR_I_SIGNAL_TO_I_PDU_MAPPING = 65;
inline constexpr int32_t AUTOSAR_I_SIGNAL_TRIGGERING = 66;
inline constexpr int32_t AUTOSAR_INTEGER_TYPE = 67;
inline constexpr int32_t AUTOSAR_IP4_CONFIGURATION = 68;
inline constexpr int32_t AUTOSAR_MULTIPLEXED_I_PDU = 69;
inline constexpr int32_t AUTOSAR_NETWORK_ENDPOINT = 70;
inline constexpr int32_t AUTOSAR_NM_PDU = 71;
inline constexpr int32_t AUTOSAR_PDU_TO_FRAME_MAPPING = 72;
inline constexpr int32_t AUTOSAR_PDU_TRIGGERING = 73;
inline constexpr int32_t AUTOSAR_SECURED_I_PDU = 74;
inline constexpr int32_t AUTOSAR_SOCKET_ADDRESS = 75;
inline constexpr int32_t AUTOSAR_SOCKET_CONNECTION = 76;
inline constexpr int32_t AUTOSAR_SOCKET_CONNECTION_BUNDLE = 77;
inline constexpr int32_t AUTOSAR_SOCKET_CONNECTION_I_PDU_IDENTIFIER = 78;
inline constexpr int32_t AUTOSAR_SYSTEM_SIGNAL_AR3 = 79;
inline constexpr int32_t AUTOSAR_SYSTEM_SIGNAL_AR4 = 80;
inline constexpr int32_t AUTOSAR_SYSTEM_SIGNAL_GROUP = 81;
inline constexpr int32_t AUTOSAR_SW_DATA_DEF_PROPS_CONDITIONAL = 82;
inline constexpr int32_t AUTOSAR_UNIT = 83;
inline constexpr int32_t AUTOSAR_VLAN = 84;
inline constexpr int32_t AUTOSAR_SW_BASE_TYPE = 85;
// Needs the signed type: the map keeps type numbers as int32_t throughout, so -1 is an ordinary
// key there and sorts before the others. Objects made with it would be listed together under -1.
inline constexpr int32_t AUTOSAR_INTEGER_LITERAL = -1;

}  // namespace TypeId
}  // namespace KRNXClientParser
