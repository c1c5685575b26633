#include "clientops/GuardedOperation.h"

#include "client/base/KRNXClientException.h"
#include "platform/StructuredExceptionWrapper.h"

int32_t GuardedOperation::run(IGuardedOperationHost& host, const GuardedOperationTexts& texts,
                              const std::function<int32_t()>& body) {
  // Outside the handlers, so that it is in force for the whole body.
  installStructuredExceptionTranslator();
  try {
    return body();
  } catch (const KRNXClientException& e) {
    host.setLastError(e.getErrorCode(), e.getErrorText());
  } catch (const StructuredExceptionWrapper& e) {
    host.logError(texts.method, kStructuredExceptionText);
    const std::string report = writeMiniDump(e.getExceptionPointers());
    host.setLastError(kErrorStructuredException, report);
    host.logError(texts.method, report);
  } catch (...) {
    if (texts.logUnknown) host.logError(texts.method, texts.unknownText);
    host.setLastError(kErrorUnknownException, texts.unknownText);
  }
  return 0;
}
