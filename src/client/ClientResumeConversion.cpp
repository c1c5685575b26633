// Continuing an interrupted conversion from the last message it wrote.

#include "client/KRNXClient.h"
#include "clientops/GuardedOperation.h"
#include "messages/core/MessageFactory.h"

int32_t KRNXClient::resumeConversion(IConversionSet* set, const char* targetFolder, const uint8_t* bytes,
                                     int32_t count) {
  GuardedOperationTexts texts;
  texts.method = "KRNXClient::resumeConversion";
  texts.unknownText = "Unknown exception occurred! ";
  texts.logUnknown = true;
  const std::string target = targetFolder != nullptr ? targetFolder : "";
  return runGuarded(texts, [&]() -> int32_t {
    if (bytes == nullptr || count <= 0) {
      session_.setLastError(kErrorInvalidParameter, "no resume message");
      return 0;
    }
    // A record that does not decode throws, which the guard turns into the last error.
    const std::unique_ptr<MessageBase> resume = createMessage(bytes, static_cast<size_t>(count));
    if (!resume) {
      session_.setLastError(kErrorInvalidParameter, "resume message not readable");
      return 0;
    }
    return convertDataStandard(set, target, resume.get());
  });
}
