#include "client/base/KRNXClientException.h"

KRNXClientException::KRNXClientException(int32_t code, const std::string& text)
    : std::runtime_error("client error " + std::to_string(code) + (text.empty() ? "" : ": " + text)),
      code_(code),
      text_(text) {}
