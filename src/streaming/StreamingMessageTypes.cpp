#include "streaming/StreamingMessageTypes.h"

#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "streaming/OnlineStreamingConfigMessage.h"
#include "streaming/TimeMessage.h"

namespace {

// The records of the message layer that a streaming port carries.
constexpr uint16_t kLoggerRecords[] = {
    MSGID_SERIAL,           MSGID_ETHERNET_RX,        MSGID_LIN,          MSGID_ETHERNET_TX,
    MSGID_CAN_EXT,          MSGID_CONTAINER,          MSGID_MII,          MSGID_MOST150,
    MSGID_ANALOG,           MSGID_GPIO,               MSGID_MOST25,       MSGID_FLEXRAY_EXT,
    MSGID_GPS,              MSGID_CCP_CRO,            MSGID_XCP,          MSGID_ECU_LOG,
    MSGID_PHY_STATUS,       MSGID_PHY_STATUS_EXT,     MSGID_SYSTEMMESSAGE, MSGID_CONFIGURATIONDATA,
    MSGID_TIMEJUMP,         MSGID_DATALOGGINGSTOPPED, MSGID_DATALOGGINGSTARTED, MSGID_STARTUP,
    MSGID_TRIGGERCLEAR,     MSGID_TESTTOOLS,          MSGID_METAINFO,     MSGID_ENDOFFILE,
    MSGID_CUSTOMER,         MSGID_BUSLOAD,            MSGID_BUSLOADEXT,
};

}  // namespace

void registerStreamingMessageTypes() {
  setInvalidMessageMode(1);
  registerMessageFactories(kLoggerRecords);
  registerMessageFactory(MSGID_TIME, &TimeMessage::create);
  registerMessageFactory(MSGID_ONLINESTREAMINGCONFIG, &OnlineStreamingConfigMessage::create);
}
