#include "messages/MessageFactoryRegistration.h"


#include "messages/MessageFactory.h"
#include "messages/MessageIds.h"

// Includes of the registered classes, one block per group of message classes.

// -- record, message base, factory, identifiers, raw records
#include "messages/SimpleMessage.h"

// -- containers and XMatchPro
#include "messages/ContainerMessage.h"

// -- CAN, CCP and XCP
#include "messages/CANExtTraceMessage.h"
#include "messages/CCP_DTO_Message.h"
#include "messages/XCP_Message.h"

// -- system, event, identification and file records
#include "messages/EofMessage.h"
#include "messages/FileTimeMessage.h"
#include "messages/LoggerIdentificationMessage.h"
#include "messages/ShutDownMessage.h"
#include "messages/SystemMessage.h"

// -- marker, analog, ECU log, TTY, PHY status and PDU
#include "messages/AnalogTraceMessage.h"
#include "messages/EcuLogMessage.h"
#include "messages/MarkerMessage.h"
#include "messages/PhyStatusExtMessage.h"
#include "messages/PhyStatusMessage.h"
#include "messages/TTYTraceMessage.h"

// -- FlexRay, LIN, CCP command, GPIO
#include "messages/CCP_CRO_Message.h"
#include "messages/FlexRayExtTraceMessage.h"
#include "messages/GpioTraceMessage.h"
#include "messages/LINTraceMessage.h"

// -- MOST150 and MOST150 streaming
#include "messages/MOST150TraceMessageBase.h"

// -- Ethernet, MII, MAC, test-tool configuration
#include "messages/EthernetTraceMessage.h"
#include "messages/MIITraceMessage.h"
#include "messages/TesttoolsConfigMessage.h"

// -- GPS, trace-file meta info, serial
#include "messages/GPSTraceMessage.h"
#include "messages/SerialDataTraceMessage.h"
#include "messages/TraceFileMetaInfoMessage.h"

// -- system subclasses, NAS identification, ping
// NasIdentificationMessage stays out of the table: its records are decoded only on request.
#include "messages/PingMessage.h"

// -- bus load, lost, temperature, ECL
#include "messages/BusLoadExtMessage.h"
#include "messages/BusLoadMessage.h"
#include "messages/ECLMessage.h"
#include "messages/LostExtMessage.h"
#include "messages/LostMessage.h"
#include "messages/TemperatureMessage.h"

// -- MOST25, router, keyboard, padding, wrapper
#include "messages/InvalidMessage.h"
#include "messages/KeyboardMessage.h"
#include "messages/MOST25TraceMessageBase.h"
#include "messages/PaddingBytesMessage.h"
#include "messages/RouterMessage.h"
#include "messages/WrapperMessage.h"

namespace {

struct FactoryRow {
  uint16_t messageId;
  MessageFactory factory;
};

// One row per registered ID. Rows are grouped by the classes' group, so additions of different
// groups touch different lines; a commented row marks an ID whose class is still to come: put
// the row in its place. Order does not matter to the registry.
const FactoryRow kFactoryRows[] = {
    // -- record, message base, factory, identifiers, raw records
    {MSGID_CONFIGURATIONDATA, &StringMessageBase<MSGID_CONFIGURATIONDATA>::parse},
    {MSGID_TIMEJUMP, &SimpleMessage<MSGID_TIMEJUMP>::parse},
    {MSGID_DATALOGGINGSTOPPED, &SimpleMessage<MSGID_DATALOGGINGSTOPPED>::parse},
    {MSGID_DATALOGGINGSTARTED, &SimpleMessage<MSGID_DATALOGGINGSTARTED>::parse},
    {MSGID_STARTUP, &SimpleMessage<MSGID_STARTUP>::parse},
    {MSGID_TRIGGERCLEAR, &SimpleMessage<MSGID_TRIGGERCLEAR>::parse},
    {MSGID_TIMEZONE, &StringMessageBase<MSGID_TIMEZONE>::parse},
    {MSGID_CUSTOMER, &SimpleMessage<MSGID_CUSTOMER>::parse},

    // -- containers and XMatchPro
    {MSGID_CONTAINER, &ContainerMessage::parse},

    // -- CAN, CCP and XCP
    {MSGID_CAN_EXT, &CANExtTraceMessage::parse},
    {MSGID_CCP_DTO, &CCP_DTO_Message::parse},
    {MSGID_XCP, &XCP_Message::parse},

    // -- system, event, identification and file records
    {MSGID_SYSTEMMESSAGE, &SystemMessage::create},
    {MSGID_SHUTDOWN, &ShutDownMessage::create},
    {MSGID_FILETIME, &FileTimeMessage::create},
    {MSGID_ENDOFFILE, &EofMessage::create},
    {MSGID_LOGGER_IDENTIFICATION, &LoggerIdentificationMessage::create},

    // -- marker, analog, ECU log, TTY, PHY status and PDU
    {MSGID_MARKER, &MarkerMessage::create},
    {MSGID_ANALOG, &AnalogTraceMessage::create},
    {MSGID_ECU_LOG, &EcuLogMessage::create},
    {MSGID_TTY, &TTYTraceMessage::create},
    {MSGID_PHY_STATUS, &PhyStatusMessage::create},
    {MSGID_PHY_STATUS_EXT, &PhyStatusExtMessage::create},

    // -- FlexRay, LIN, CCP command, GPIO
    {MSGID_LIN, &LINTraceMessage::create},
    {MSGID_GPIO, &GpioTraceMessage::create},
    {MSGID_FLEXRAY_EXT, &FlexRayExtTraceMessage::create},
    {MSGID_CCP_CRO, &CCP_CRO_Message::create},

    // -- MOST150 and MOST150 streaming
    {MSGID_MOST150, &MOST150TraceMessageBase::create},

    // -- Ethernet, MII, MAC, test-tool configuration
    {MSGID_ETHERNET_RX, &EthernetTraceMessage_RX::create},
    {MSGID_ETHERNET_TX, &EthernetTraceMessage_TX::create},
    {MSGID_MII, &MIITraceMessage::create},
    {MSGID_TESTTOOLS, &TesttoolsConfigMessage::create},

    // -- GPS, trace-file meta info, serial
    {MSGID_SERIAL, &SerialDataTraceMessage::create},
    {MSGID_GPS, &GPSTraceMessage::create},
    {MSGID_METAINFO, &TraceFileMetaInfoMessage::create},

    // -- system subclasses, NAS identification, ping
    {MSGID_PING, &PingMessage::create},

    // -- bus load, lost, temperature, ECL
    {MSGID_ECL, &ECLMessage::create},
    {MSGID_TEMPERATURE, &TemperatureMessage::create},
    {MSGID_LOST, &LostMessage::create},
    {MSGID_LOST_EXT, &LostExtMessage::create},
    {MSGID_BUSLOAD, &BusLoadMessage::create},
    {MSGID_BUSLOADEXT, &BusLoadExtMessage::create},

    // -- MOST25, router, keyboard, padding, wrapper
    {MSGID_MOST25, &MOST25TraceMessageBase::create},
    {MSGID_WRAPPER, &WrapperMessage::create},
    {MSGID_PADDING, &PaddingBytesMessage::create},
    {MSGID_KEYBOARD, &KeyboardMessage::create},
    {MSGID_ROUTER, &RouterMessage::create},

    // -- records kept undecoded by an earlier read, as InvalidMessage writes them
    {MSGID_INVALID, &InvalidMessage::create},

    // -- logger protocol: MSGID_QDP_CLIENT_REQUEST and MSGID_QDP_CLIENT_RESPONSE belong to the
    // protocol library, which lies above this one: its own start-up routine registers them
    // (with registerMessageFactory), called from the client library's start-up.
};

}  // namespace

void registerAllMessageFactories() {
  for (const FactoryRow& row : kFactoryRows)
    if (row.factory != nullptr) registerMessageFactory(row.messageId, row.factory);
  setInvalidMessageMode(1);
}
