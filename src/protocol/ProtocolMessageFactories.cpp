#include "protocol/ProtocolMessageFactories.h"

#include "messages/MessageFactory.h"
#include "messages/MessageIds.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"

void registerProtocolMessageFactories() {
  registerMessageFactory(MSGID_QDP_CLIENT_REQUEST, &QDPMessageRequest::create);
  registerMessageFactory(MSGID_QDP_CLIENT_RESPONSE, &QDPMessageResponse::create);
}
