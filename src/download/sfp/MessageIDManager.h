#pragma once

#include <cstdint>
#include <mutex>

#include "common/StdMutex.h"
#include "device/base/Singleton.h"

// The one message-ID counter of the process: every SFP client and every message kind draws
// from it, so IDs stay distinct across the short-lived clients too. 16 bits, from 0, wrapping
// from 65535 to 0.
class MessageIDManager : public Singleton<MessageIDManager> {
 public:
  static MessageIDManager& getInstance();
  // The current value, then counts on; atomic for every thread.
  uint16_t getNextId();

 private:
  MessageIDManager() = default;
  StdMutex mutex_;
  uint16_t next_ = 0;
};
