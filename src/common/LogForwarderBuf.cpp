#include "common/LogForwarderBuf.h"

#include "common/LogForwarder.h"

LogForwarderBuf::LogForwarderBuf(LogForwarder* owner) : owner_(owner) {}

LogForwarderBuf::int_type LogForwarderBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  std::string finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (traits_type::to_char_type(c) != '\n') {
      line_ += traits_type::to_char_type(c);
      return c;
    }
    finished.swap(line_);
    line_.reserve(200);
  }
  // Forwarded outside the lock: a receiver that writes to the standard streams again must
  // not block on it.
  owner_->forwardLine(finished);
  return c;
}
