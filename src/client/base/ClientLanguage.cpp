#include "client/base/ClientLanguage.h"

#include "common/Mutex.h"

namespace ClientLanguage {

namespace {

struct LanguageState {
  Mutex mutex;
  int32_t language = kEnglish;
};

// Made on first use, so the value is there before any other start-up code can ask for it.
// Never destroyed: the first use may be inside a call (an error text), and at exit a call still
// under way on another thread asks for the language after the statics made later have gone.
LanguageState& state() {
  static LanguageState* const s = new LanguageState;
  return *s;
}

}  // namespace

void setLanguageID(int32_t language) {
  LanguageState& s = state();
  MutexLocker lock(s.mutex);
  s.language = language;
}

int32_t getLanguageID() {
  LanguageState& s = state();
  MutexLocker lock(s.mutex);
  return s.language;
}

DayNameLanguage dayNameLanguage() {
  return getLanguageID() == kGerman ? DayNameLanguage::German : DayNameLanguage::English;
}

}  // namespace ClientLanguage
