#pragma once

#include <cstdint>
#include <string>

#include "common/LogInstance.h"

class QDPMessageResponse;

namespace RequestState {

// Where a request stands. The names are those of the log lines.
enum StateValue : int32_t {
  RS_UNUSED = 0,    // not in use: new, outcome consumed, or send failed
  RS_WAITING = 1,   // sent (or about to be), no final answer yet
  RS_PROGRESS = 2,  // the last answer was a progress report
  RS_FINISHED = 3,  // an OK answer was read (and parsed)
  RS_FAILED = 4,    // an error answer, or an OK answer that did not decode
};

const char* stateName(int32_t state);

// A request waiting for its answer. The communication object's message callback feeds it the
// answers to its protocol ID on the bus proxy's thread; the requesting thread reads the outcome.
// States are shared (std::shared_ptr) between the registry, the waiter and the callback, so a
// state replaced in the registry lives on until nobody reads it any more.
class IRequestState : public LogInstance {
 public:
  IRequestState() = default;
  virtual ~IRequestState() = default;
  IRequestState(const IRequestState&) = delete;
  IRequestState& operator=(const IRequestState&) = delete;

  virtual int32_t getMessageId() const = 0;
  virtual void readResponseMessage(const QDPMessageResponse& response) = 0;
  virtual int32_t getState() = 0;
  virtual void setStateID(int32_t state) = 0;
  virtual int32_t getErrorCode() = 0;
  virtual std::string getErrorInfo() = 0;
  virtual bool getProgressFlag() = 0;
  virtual void setProgressFlag(bool flag) = 0;
  // Whether the state failed on a refusal its requester expects and handles (an optional
  // service the logger lacks): such a refusal is logged below ERROR.
  virtual bool isExpectedRefusal() { return false; }
};

}  // namespace RequestState
