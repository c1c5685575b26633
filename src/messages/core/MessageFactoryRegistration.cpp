#include "messages/core/MessageFactoryRegistration.h"


#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"

// Includes of the registered classes, one block per group of message classes.

// -- record, message base, factory, identifiers, raw records
#include "messages/system/SimpleMessage.h"

// -- containers and XMatchPro
#include "messages/containers/ContainerMessage.h"

// -- CAN, CCP and XCP
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"

// -- system, event, identification and file records
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/system/LoggerIdentificationMessage.h"
#include "messages/system/ShutDownMessage.h"
#include "messages/system/SystemMessage.h"

// -- marker, analog, ECU log, TTY, PHY status and PDU
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/inputs/TTYTraceMessage.h"

// -- FlexRay, LIN, CCP command, GPIO
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

// -- MOST150 and MOST150 streaming
#include "messages/most/MOST150TraceMessageBase.h"

// -- Ethernet, MII, MAC, test-tool configuration
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/system/TesttoolsConfigMessage.h"

// -- GPS, trace-file meta info, serial
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/TraceFileMetaInfoMessage.h"

// -- system subclasses, NAS identification, ping
// NasIdentificationMessage stays out of the table: its records are decoded only on request.
#include "messages/system/PingMessage.h"

// -- bus load, lost, temperature, ECL
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/BusLoadMessage.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/buslevel/LostMessage.h"
#include "messages/buslevel/TemperatureMessage.h"

// -- MOST25, router, keyboard, padding, wrapper
#include "messages/core/InvalidMessage.h"
#include "messages/inputs/KeyboardMessage.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/core/PaddingBytesMessage.h"
#include "messages/system/RouterMessage.h"
#include "messages/core/WrapperMessage.h"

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

std::vector<uint16_t> registerMessageFactories(std::span<const uint16_t> messageIds) {
  std::vector<uint16_t> missing;
  for (const uint16_t id : messageIds) {
    const FactoryRow* found = nullptr;
    for (const FactoryRow& row : kFactoryRows)
      if (row.messageId == id && row.factory != nullptr) found = &row;
    if (found == nullptr)
      missing.push_back(id);
    else
      registerMessageFactory(id, found->factory);
  }
  return missing;
}
