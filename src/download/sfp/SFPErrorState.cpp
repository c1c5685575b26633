/*
 * Keeps the first reported failure text of a client's threads and turns exceptions that end a
 * thread into such a record. runGuarded wraps a thread's body and calls set in each handler; set
 * then wakes whoever registered a callback. One mutex guards flag, text and callback.
 */
#include "download/sfp/SFPErrorState.h"

#include "client/base/KRNXClientException.h"
#include "common/LogInstance.h"
#include "platform/StructuredExceptionWrapper.h"

void SFPErrorState::set(const std::string& text) {
  std::function<void()> onSet;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // hasError_ is separate because a failure may have no text. An empty text does not block a
    // later one: "" followed by "abc" leaves "abc".
    if (text_.empty()) text_ = text;
    hasError_ = true;
    onSet = onSet_;
  }
  // Called from a copy after the lock is released, so the callback may itself call isSet or
  // getText.
  if (onSet) onSet();
}

// The callback stays registered.
void SFPErrorState::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  hasError_ = false;
  text_.clear();
}

void SFPErrorState::setOnSet(std::function<void()> onSet) {
  std::lock_guard<std::mutex> lock(mutex_);
  onSet_ = std::move(onSet);
}

bool SFPErrorState::isSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasError_;
}

std::string SFPErrorState::getText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

void SFPErrorState::runGuarded(const LogInstance& log, const char* method, const char* threadName,
                               SFPErrorState& errorState, const std::function<void()>& body) {
  installStructuredExceptionTranslator();
  try {
    body();
  } catch (const KRNXClientException& e) {
    errorState.set(e.getErrorCode() == KRNXClientException::kProxyThreadEndedWithText ? e.getErrorText()
                                                                                      : std::string());
  } catch (const StructuredExceptionWrapper& e) {
    log.logError(method, "Unhandled Exception occurred - create mini dump");
    const std::string path = writeMiniDump(e.getExceptionPointers());
    errorState.set(path);
    log.logError(method, std::string(threadName) + " crashed. Mini dump written to " + path);
  } catch (...) {
    log.logError(method, std::string(threadName) + " crashed without Mini dump");
    errorState.set("");
  }
}
