#include "download/sfp/MessageIDManager.h"

MessageIDManager& MessageIDManager::getInstance() {
  // A function-local static is created once, also under concurrent first use.
  static MessageIDManager instance;
  return instance;
}

uint16_t MessageIDManager::getNextId() {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_++;
}
