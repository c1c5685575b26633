#pragma once

#include <array>
#include <string_view>

namespace KRNXClientParser::AutosarNames {

// Element, attribute and value names read only in AUTOSAR system descriptions (releases 3 and 4),
// compared exactly and case-sensitively with local names and texts. Where the releases name one
// thing apart, both names are here: a CAN channel is a PHYSICAL-CHANNEL in release 3 and a
// CAN-PHYSICAL-CHANNEL in release 4, a signal PDU a SIGNAL-I-PDU and an I-SIGNAL-I-PDU, a FlexRay
// connector a FLEX-RAY-COMMUNICATION-CONNECTOR and a FLEXRAY-COMMUNICATION-CONNECTOR.

// Elements that have a parser of their own.
inline constexpr std::string_view APPLICATION_ENDPOINT = "APPLICATION-ENDPOINT";
inline constexpr std::string_view AUTOSAR = "AUTOSAR";
inline constexpr std::string_view BOOLEAN_LITERAL = "BOOLEAN-LITERAL";
inline constexpr std::string_view CAN_CLUSTER = "CAN-CLUSTER";
inline constexpr std::string_view CAN_CLUSTER_CONDITIONAL = "CAN-CLUSTER-CONDITIONAL";
inline constexpr std::string_view CAN_COMMUNICATION_CONNECTOR = "CAN-COMMUNICATION-CONNECTOR";
inline constexpr std::string_view CAN_FRAME = "CAN-FRAME";
inline constexpr std::string_view CAN_FRAME_TRIGGERING = "CAN-FRAME-TRIGGERING";
inline constexpr std::string_view CAN_PHYSICAL_CHANNEL = "CAN-PHYSICAL-CHANNEL";
inline constexpr std::string_view COMMUNICATION_CONNECTOR = "COMMUNICATION-CONNECTOR";
inline constexpr std::string_view COMPU_DENOMINATOR = "COMPU-DENOMINATOR";
inline constexpr std::string_view CONTAINER_I_PDU = "CONTAINER-I-PDU";
inline constexpr std::string_view DYNAMIC_PART_ALTERNATIVE = "DYNAMIC-PART-ALTERNATIVE";
inline constexpr std::string_view ECU_INSTANCE = "ECU-INSTANCE";
inline constexpr std::string_view ETHERNET_COMMUNICATION_CONNECTOR = "ETHERNET-COMMUNICATION-CONNECTOR";
inline constexpr std::string_view ETHERNET_COMMUNICATION_CONTROLLER = "ETHERNET-COMMUNICATION-CONTROLLER";
inline constexpr std::string_view ETHERNET_PHYSICAL_CHANNEL = "ETHERNET-PHYSICAL-CHANNEL";
inline constexpr std::string_view FLEX_RAY_COMMUNICATION_CONNECTOR = "FLEX-RAY-COMMUNICATION-CONNECTOR";
inline constexpr std::string_view FLEXRAY_ABSOLUTELY_SCHEDULED_TIMING = "FLEXRAY-ABSOLUTELY-SCHEDULED-TIMING";
inline constexpr std::string_view FLEXRAY_CLUSTER = "FLEXRAY-CLUSTER";
inline constexpr std::string_view FLEXRAY_CLUSTER_CONDITIONAL = "FLEXRAY-CLUSTER-CONDITIONAL";
inline constexpr std::string_view FLEXRAY_COMMUNICATION_CONNECTOR = "FLEXRAY-COMMUNICATION-CONNECTOR";
inline constexpr std::string_view FLEXRAY_FRAME = "FLEXRAY-FRAME";
inline constexpr std::string_view FLEXRAY_FRAME_TRIGGERING = "FLEXRAY-FRAME-TRIGGERING";
inline constexpr std::string_view FLEXRAY_PHYSICAL_CHANNEL = "FLEXRAY-PHYSICAL-CHANNEL";
inline constexpr std::string_view FRAME_PORT = "FRAME-PORT";
inline constexpr std::string_view I_PDU_PORT = "I-PDU-PORT";
inline constexpr std::string_view I_PDU_TRIGGERING = "I-PDU-TRIGGERING";
inline constexpr std::string_view I_SIGNAL = "I-SIGNAL";
inline constexpr std::string_view I_SIGNAL_GROUP = "I-SIGNAL-GROUP";
inline constexpr std::string_view I_SIGNAL_I_PDU = "I-SIGNAL-I-PDU";
inline constexpr std::string_view I_SIGNAL_TO_I_PDU_MAPPING = "I-SIGNAL-TO-I-PDU-MAPPING";
inline constexpr std::string_view I_SIGNAL_TRIGGERING = "I-SIGNAL-TRIGGERING";
inline constexpr std::string_view INTEGER_LITERAL = "INTEGER-LITERAL";
inline constexpr std::string_view INTEGER_TYPE = "INTEGER-TYPE";
inline constexpr std::string_view IPV_4_CONFIGURATION = "IPV-4-CONFIGURATION";
inline constexpr std::string_view MULTIPLEXED_I_PDU = "MULTIPLEXED-I-PDU";
inline constexpr std::string_view NETWORK_ENDPOINT = "NETWORK-ENDPOINT";
inline constexpr std::string_view NM_PDU = "NM-PDU";
inline constexpr std::string_view PDU_TO_FRAME_MAPPING = "PDU-TO-FRAME-MAPPING";
inline constexpr std::string_view PDU_TRIGGERING = "PDU-TRIGGERING";
inline constexpr std::string_view PHYSICAL_CHANNEL = "PHYSICAL-CHANNEL";
inline constexpr std::string_view SECURED_I_PDU = "SECURED-I-PDU";
inline constexpr std::string_view SIGNAL_I_PDU = "SIGNAL-I-PDU";
inline constexpr std::string_view SOCKET_ADDRESS = "SOCKET-ADDRESS";
inline constexpr std::string_view SOCKET_CONNECTION = "SOCKET-CONNECTION";
inline constexpr std::string_view SOCKET_CONNECTION_BUNDLE = "SOCKET-CONNECTION-BUNDLE";
inline constexpr std::string_view SOCKET_CONNECTION_IPDU_IDENTIFIER = "SOCKET-CONNECTION-IPDU-IDENTIFIER";
inline constexpr std::string_view SW_BASE_TYPE = "SW-BASE-TYPE";
inline constexpr std::string_view SW_DATA_DEF_PROPS_CONDITIONAL = "SW-DATA-DEF-PROPS-CONDITIONAL";
inline constexpr std::string_view SYSTEM_SIGNAL = "SYSTEM-SIGNAL";
inline constexpr std::string_view SYSTEM_SIGNAL_GROUP = "SYSTEM-SIGNAL-GROUP";
inline constexpr std::string_view VLAN = "VLAN";
inline constexpr std::string_view DATA_CONSTR = "DATA-CONSTR";
inline constexpr std::string_view INTERNAL_CONSTRS = "INTERNAL-CONSTRS";

// Elements read by the parser of the element around them.
inline constexpr std::string_view BASE_TYPE_ENCODING = "BASE-TYPE-ENCODING";
inline constexpr std::string_view BASE_TYPE_REF = "BASE-TYPE-REF";
inline constexpr std::string_view BAUDRATE = "BAUDRATE";
inline constexpr std::string_view CAN_ADDRESSING_MODE = "CAN-ADDRESSING-MODE";
inline constexpr std::string_view CAN_FD_FRAME_SUPPORT = "CAN-FD-FRAME-SUPPORT";
inline constexpr std::string_view CAN_FRAME_RX_BEHAVIOR = "CAN-FRAME-RX-BEHAVIOR";
inline constexpr std::string_view CAN_FRAME_TX_BEHAVIOR = "CAN-FRAME-TX-BEHAVIOR";
inline constexpr std::string_view CLIENT_IP_ADDR_FROM_CONNECTION_REQUEST = "CLIENT-IP-ADDR-FROM-CONNECTION-REQUEST";
inline constexpr std::string_view CLIENT_PORT_FROM_CONNECTION_REQUEST = "CLIENT-PORT-FROM-CONNECTION-REQUEST";
inline constexpr std::string_view CLIENT_PORT_REF = "CLIENT-PORT-REF";
inline constexpr std::string_view COMMUNICATION_CYCLE = "COMMUNICATION-CYCLE";
inline constexpr std::string_view COMMUNICATION_DIRECTION = "COMMUNICATION-DIRECTION";
inline constexpr std::string_view COMPU_METHOD_REF = "COMPU-METHOD-REF";
inline constexpr std::string_view CONNECTOR_REF = "CONNECTOR-REF";
inline constexpr std::string_view CONTAINED_I_PDU_PROPS = "CONTAINED-I-PDU-PROPS";
inline constexpr std::string_view CONTAINED_PDU_TRIGGERING_REF = "CONTAINED-PDU-TRIGGERING-REF";
inline constexpr std::string_view CONTAINED_PDU_TRIGGERING_REFS = "CONTAINED-PDU-TRIGGERING-REFS";
inline constexpr std::string_view DATA_CONSTR_REF = "DATA-CONSTR-REF";
inline constexpr std::string_view DATA_TYPE_REF = "DATA-TYPE-REF";
inline constexpr std::string_view DYNAMIC_LENGTH = "DYNAMIC-LENGTH";
inline constexpr std::string_view DYNAMICALLY_ASSIGNED = "DYNAMICALLY-ASSIGNED";
inline constexpr std::string_view ETHERNET_COMMUNICATION_CONTROLLER_CONDITIONAL =
    "ETHERNET-COMMUNICATION-CONTROLLER-CONDITIONAL";
inline constexpr std::string_view ETHERNET_COMMUNICATION_CONTROLLER_VARIANTS =
    "ETHERNET-COMMUNICATION-CONTROLLER-VARIANTS";
inline constexpr std::string_view FRAME_LENGTH = "FRAME-LENGTH";
inline constexpr std::string_view FRAME_PORT_REF = "FRAME-PORT-REF";
inline constexpr std::string_view FRAME_PORT_REFS = "FRAME-PORT-REFS";
inline constexpr std::string_view FULLY_QUALIFIED_DOMAIN_NAME = "FULLY-QUALIFIED-DOMAIN-NAME";
inline constexpr std::string_view HEADER_ID = "HEADER-ID";
inline constexpr std::string_view HEADER_ID_LONG_HEADER = "HEADER-ID-LONG-HEADER";
inline constexpr std::string_view HEADER_ID_SHORT_HEADER = "HEADER-ID-SHORT-HEADER";
inline constexpr std::string_view I_PDU_PORT_REF = "I-PDU-PORT-REF";
inline constexpr std::string_view I_PDU_PORT_REFS = "I-PDU-PORT-REFS";
inline constexpr std::string_view I_PDU_REF = "I-PDU-REF";
inline constexpr std::string_view I_PDU_TRIGGERING_REF = "I-PDU-TRIGGERING-REF";
inline constexpr std::string_view I_PDU_TRIGGERING_REFS = "I-PDU-TRIGGERING-REFS";
inline constexpr std::string_view I_SIGNAL_GROUP_REF = "I-SIGNAL-GROUP-REF";
inline constexpr std::string_view I_SIGNAL_REFS = "I-SIGNAL-REFS";
inline constexpr std::string_view I_SIGNAL_TRIGGERING_REF = "I-SIGNAL-TRIGGERING-REF";
inline constexpr std::string_view I_SIGNAL_TRIGGERING_REFS = "I-SIGNAL-TRIGGERING-REFS";
inline constexpr std::string_view INIT_VALUE_REF = "INIT-VALUE-REF";
inline constexpr std::string_view IPV_4_ADDRESS = "IPV-4-ADDRESS";
inline constexpr std::string_view LENGTH = "LENGTH";
inline constexpr std::string_view MAC_UNICAST_ADDRESS = "MAC-UNICAST-ADDRESS";
inline constexpr std::string_view NETWORK_ENDPOINT_REF = "NETWORK-ENDPOINT-REF";
inline constexpr std::string_view NETWORK_ENDPOINT_REFS = "NETWORK-ENDPOINT-REFS";
inline constexpr std::string_view NETWORK_MASK = "NETWORK-MASK";
inline constexpr std::string_view PACKING_BYTE_ORDER = "PACKING-BYTE-ORDER";
inline constexpr std::string_view PAYLOAD_REF = "PAYLOAD-REF";
inline constexpr std::string_view PDU_TRIGGERING_REF = "PDU-TRIGGERING-REF";
inline constexpr std::string_view PORT_NUMBER = "PORT-NUMBER";
inline constexpr std::string_view SELECTOR_FIELD_BYTE_ORDER = "SELECTOR-FIELD-BYTE-ORDER";
inline constexpr std::string_view SELECTOR_FIELD_CODE = "SELECTOR-FIELD-CODE";
inline constexpr std::string_view SELECTOR_FIELD_LENGTH = "SELECTOR-FIELD-LENGTH";
inline constexpr std::string_view SELECTOR_FIELD_START_POSITION = "SELECTOR-FIELD-START-POSITION";
inline constexpr std::string_view SERVER_PORT_REF = "SERVER-PORT-REF";
inline constexpr std::string_view START_POSITION = "START-POSITION";
inline constexpr std::string_view SW_DATA_DEF_PROPS = "SW-DATA-DEF-PROPS";
inline constexpr std::string_view SYSTEM_SIGNAL_REF = "SYSTEM-SIGNAL-REF";
inline constexpr std::string_view SYSTEM_SIGNAL_REFS = "SYSTEM-SIGNAL-REFS";
inline constexpr std::string_view TCP_TP = "TCP-TP";
inline constexpr std::string_view TCP_TP_PORT = "TCP-TP-PORT";
inline constexpr std::string_view TP_CONFIGURATION = "TP-CONFIGURATION";
inline constexpr std::string_view UDP_TP = "UDP-TP";
inline constexpr std::string_view UDP_TP_PORT = "UDP-TP-PORT";
inline constexpr std::string_view UPDATE_INDICATION_BIT_POSITION = "UPDATE-INDICATION-BIT-POSITION";
inline constexpr std::string_view VLAN_IDENTIFIER = "VLAN-IDENTIFIER";
inline constexpr std::string_view DATA_CONSTR_RULE = "DATA-CONSTR-RULE";
inline constexpr std::string_view STATIC_PART = "STATIC-PART";
inline constexpr std::string_view STATIC_PARTS = "STATIC-PARTS";

// The attribute of a reference that names the kind of element it refers to.
inline constexpr std::string_view DEST = "DEST";

// Kinds a DEST names.

// The root element's schema location names the release by these namespaces.
inline constexpr std::array<std::string_view, 4> AUTOSAR3_NAMESPACES = {
    "http://autosar.org/3.1.4.DAI.4", "http://autosar.org/3.2.1", "http://autosar.org/3.2.2",
    "http://autosar.org/3.2.3"};
inline constexpr std::string_view AUTOSAR4_NAMESPACE = "http://autosar.org/schema/r4.0";
inline constexpr std::string_view SCHEMA_LOCATION = "xsi:schemaLocation";

}  // namespace KRNXClientParser::AutosarNames
