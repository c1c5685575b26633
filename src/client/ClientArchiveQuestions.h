#pragma once

#include <cstdint>
#include <string>

#include "client/KRNXClientListenerContainer.h"
#include "common/IArchiveExtractListener.h"

// The client's listeners as an archive extraction asks them: whether to replace a file that
// exists, and the archive's password. Hosts answer a password request without an attempt
// number; with askAgain a wrong password asks again (the extraction itself ends when a host
// repeats an answer), without it the host is asked once per archive.
class ClientArchiveQuestions final : public IArchiveExtractListener {
 public:
  static constexpr int kArchivePasswordKind = 1;

  ClientArchiveQuestions(KRNXClientListenerContainer& listeners, bool askAgain)
      : listeners_(listeners), askAgain_(askAgain) {}
  int onFileExists(const char* path) override { return listeners_.onFileExists(path); }
  bool getArchivePassword(uint32_t attempt, std::string& password) override {
    if (attempt > 0 && !askAgain_) return false;
    const char* answer = listeners_.onPasswordRequest(kArchivePasswordKind);
    if (answer == nullptr) return false;
    password = answer;
    return true;
  }

 private:
  KRNXClientListenerContainer& listeners_;
  bool askAgain_;
};
