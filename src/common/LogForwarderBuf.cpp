#include "common/LogForwarderBuf.h"

#include "common/LogForwarder.h"

LogForwarderBuf::LogForwarderBuf(LogForwarder* owner) : owner_(owner) {}

LogForwarderBuf::int_type LogForwarderBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  std::string finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (traits_type::to_char_type(c) != '\n') {
      std::string& line = lines_[std::this_thread::get_id()];
      if (line.empty()) line.reserve(200);
      line += traits_type::to_char_type(c);
      return c;
    }
    if (auto it = lines_.find(std::this_thread::get_id()); it != lines_.end()) {
      finished.swap(it->second);
      lines_.erase(it);
    }
  }
  // Forwarded outside the lock: a receiver that writes to the standard streams again must
  // not block on it.
  owner_->forwardLine(finished);
  return c;
}
