#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/StdMutex.h"
#include "communication/logger/IRequestState.h"

namespace RequestState {

// The state of one protocol ID (ID -1: the ID is given at run time). It turns an answer's status
// into a state value and keeps the protocol error of the last error answer.
//
// The reading runs under stateMutex; the classes that parse results call
// readResponseMessageNoMutex from their own readResponseMessage while they hold it.
class RequestStateCore : public IRequestState {
 public:
  explicit RequestStateCore(int32_t messageId) : messageId_(messageId) {}

  int32_t getMessageId() const override { return messageId_; }
  void readResponseMessage(const QDPMessageResponse& response) override;
  int32_t getState() override;
  void setStateID(int32_t state) override;
  int32_t getErrorCode() override;
  std::string getErrorInfo() override;
  bool getProgressFlag() override;
  void setProgressFlag(bool flag) override;
  bool isExpectedRefusal() override;
  // The request asks for an optional service: a logger without it refuses with
  // ERR_ID_NOT_AVAILABLE, which the requester handles. Set before the request is sent.
  void expectUnavailable();

 protected:
  // The reading proper; the caller holds stateMutex.
  void readResponseMessageNoMutex(const QDPMessageResponse& response);
  // The method name of this state's error line, "RequestState::RequestStateBase<ID>::...".
  virtual std::string methodName() const;
  bool refusedAsExpectedNoMutex() const;

  int32_t messageId_;
  int32_t state_ = RS_UNUSED;
  int32_t errorCode_ = 0;
  std::string errorInfo_;
  bool progressFlag_ = false;
  bool unavailableExpected_ = false;
  StdMutex progressMutex_;
  StdMutex stateMutex_;
};

template <int32_t ID>
class RequestStateBase : public RequestStateCore {
 public:
  RequestStateBase() : RequestStateCore(ID) {}
};

// The run-time instance: the ID comes from the constructor.
template <>
class RequestStateBase<-1> : public RequestStateCore {
 public:
  explicit RequestStateBase(int32_t id) : RequestStateCore(id) {}
};

}  // namespace RequestState
