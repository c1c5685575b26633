#include "client/base/ClientMode.h"

#include "common/Mutex.h"

namespace ClientMode {

namespace {

struct ModeState {
  Mutex mutex;
  bool java = false;
};

ModeState& state() {
  static ModeState s;
  return s;
}

}  // namespace

void setJavaClientMode() {
  ModeState& s = state();
  MutexLocker lock(s.mutex);
  s.java = true;
}

bool isJavaClientMode() {
  ModeState& s = state();
  MutexLocker lock(s.mutex);
  return s.java;
}

}  // namespace ClientMode
