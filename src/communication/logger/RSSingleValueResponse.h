#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPResponseTemplates.h"

namespace RequestState {

// A request answered by one integer. An OK answer that does not decode fails the request.
template <int32_t ID, class T>
class RSSingleValueResponse : public RequestStateBase<ID> {
 public:
  void readResponseMessage(const QDPMessageResponse& response) override {
    std::lock_guard lock(this->stateMutex_);
    if (this->state_ == RS_UNUSED) return;
    this->readResponseMessageNoMutex(response);
    if (this->state_ != RS_FINISHED) return;
    const Simple1MessageResponse<static_cast<QDPMessageBase::qdpMsgID_t>(ID), T> parsed(
        response.getStatus(), response.getPayload(0), response.getPayloadSize());
    if (!parsed.isValid()) {
      this->state_ = RS_FAILED;
      return;
    }
    value_ = parsed.getValue1();
    if constexpr (ID == QDPMessageBase::QDPID_GET_QLX_TIMEOFFSET) {
      this->logInfo("RequestState::RSGetQLXOffset::readResponseMessage",
                    "Logger qlx offset: " + std::to_string(*value_));
    }
  }

  // Set after an OK answer that decoded.
  std::optional<T> getValue() {
    std::lock_guard lock(this->stateMutex_);
    return value_;
  }
  // The same value under the name of what it is.
  std::optional<T> getLoggerStatus()
    requires(ID == QDPMessageBase::QDPID_GET_LOGGERSTATUS)
  {
    return getValue();
  }
  std::optional<T> getFileSize()
    requires(ID == QDPMessageBase::QDPID_GET_FILESIZE)
  {
    return getValue();
  }
  std::optional<T> getOffset()
    requires(ID == QDPMessageBase::QDPID_GET_QLX_TIMEOFFSET)
  {
    return getValue();
  }

 private:
  std::optional<T> value_;
};

// The logger's status byte.
using RSGetLoggerStatus = RSSingleValueResponse<QDPMessageBase::QDPID_GET_LOGGERSTATUS, uint8_t>;
// The size of a file on the logger.
using RSGetFileSize = RSSingleValueResponse<QDPMessageBase::QDPID_GET_FILESIZE, uint32_t>;
// The offset of the logger's clock within its cluster.
using RSGetQLXOffset = RSSingleValueResponse<QDPMessageBase::QDPID_GET_QLX_TIMEOFFSET, int64_t>;

}  // namespace RequestState
