#include "protocol/ProtocolMessageFactories.h"

#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"

void registerProtocolMessageFactories() {
  registerMessageFactory(MSGID_QDP_CLIENT_REQUEST, &QDPMessageRequest::create);
  registerMessageFactory(MSGID_QDP_CLIENT_RESPONSE, &QDPMessageResponse::create);
}
