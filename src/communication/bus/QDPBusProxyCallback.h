#pragma once

#include <string>

#include "messages/core/MessageBase.h"

// Receiver of what a bus proxy reads. The calls run on the proxy's thread with its callback
// mutex held: a receiver may send through the proxy and ask for its state, but must not add,
// remove or filter callbacks nor run or stop the proxy.
class QDPBusProxyCallback {
 public:
  virtual ~QDPBusProxyCallback() = default;
  // The message stays the proxy's and is valid only during the call. Source and destination
  // are empty when the message did not come in a RouterMessage.
  virtual void qdpBusProxyMessageCb(const MessageBase* message, const std::string& source,
                                    const std::string& destination) = 0;
  // level: 0 information, 1 warning, 2 error; the codes are the proxy's status codes.
  virtual void qdpBusProxyStatusCb(int level, int code, const std::string& text) = 0;
  // After the messages of one read have all been handed over: a receiver may leave work to be
  // done once per read (waking the threads that wait for those messages) until here.
  virtual void qdpBusProxyBatchEndCb() {}
};
