// A text from the host on the remote control of the client's first logger.
#include <string>

#include "client/KRNXClient.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"

int32_t KRNXClient::broadcastRCTextToQLX(const char* text) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  session_.logInfo("KRNXClient::broadcastRCTextToQLX", "");
  if (!session_.checkConnection()) return 0;
  // The first logger of the cluster order shows it; the text is copied before it goes out.
  QLXMember& first = *session_.members()->first();
  if (first.broadcastRCText(text != nullptr ? std::string(text) : std::string())) return 1;
  // Some sends leave their reason in the communication object rather than the member.
  if (session_.takeLastErrorFromMember(first) == 0) {
    session_.takeLastErrorFromCommunication(first.getLoggerCommunication());
  }
  return 0;
}
