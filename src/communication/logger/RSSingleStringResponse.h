#pragma once

#include <locale>
#include <mutex>
#include <sstream>
#include <string>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseTemplates.h"

namespace RequestState {

// A request answered by one text behind an N-byte length (N = 1 or 2). The text goes into the
// caller's string, which the caller keeps alive and reads only after a successful wait.
//
// An OK answer whose text is cut (its length runs past the payload) fails the request with a
// text that says so: reporting success would hand the caller a text the logger never sent. An
// OK answer without any payload means an empty text (the logger answers so when it has nothing).
template <int32_t ID, unsigned N>
class RSSingleStringResponse : public RequestStateBase<ID> {
 public:
  explicit RSSingleStringResponse(std::string* result) : result_(result) {}

  void readResponseMessage(const QDPMessageResponse& response) override {
    std::lock_guard lock(this->stateMutex_);
    if (this->state_ == RS_UNUSED) return;
    this->readResponseMessageNoMutex(response);
    if (this->state_ != RS_FINISHED && this->state_ != RS_FAILED) return;
    const StringMessageResponse<static_cast<QDPMessageBase::qdpMsgID_t>(ID), N> parsed(
        response.getStatus(), response.getPayload(0), response.getPayloadSize());
    if (this->state_ == RS_FINISHED) {
      if (response.getPayloadSize() == 0) {
        if (result_ != nullptr) result_->clear();
      } else if (parsed.isValid()) {
        if (result_ != nullptr) *result_ = parsed.getText();
      } else {
        this->state_ = RS_FAILED;
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "Answer to " << static_cast<QDPMessageBase::qdpMsgID_t>(ID)
             << " unreadable: its text does not fit the payload";
        this->errorInfo_ = text.str();
        this->logError(this->methodName(), "Received an answer whose text does not fit its payload");
      }
      return;
    }
    if constexpr (N == 2) {
      // Errors of these requests carry code, 2-byte length and text: the text runs from offset 3.
      const size_t size = response.getPayloadSize();
      if (size < 4) {
        this->errorInfo_.clear();
      } else {
        this->errorInfo_.assign(reinterpret_cast<const char*>(response.getPayload(3)), size - 3);
      }
    }
  }

 private:
  std::string* result_;
};

}  // namespace RequestState
