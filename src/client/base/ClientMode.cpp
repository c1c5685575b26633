/*
 * Holds one process-wide atomic flag that starts false and that the code here only ever sets.
 */
#include "client/base/ClientMode.h"

#include <atomic>

namespace ClientMode {

namespace {

std::atomic<bool>& javaMode() {
  static std::atomic<bool> on{false};
  return on;
}

}  // namespace

void setJavaClientMode() { javaMode().store(true); }

bool isJavaClientMode() { return javaMode().load(); }

}  // namespace ClientMode
