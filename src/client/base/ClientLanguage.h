#pragma once

#include <cstdint>

#include "common/OutputNamingSettings.h"

// The library-wide language of the status texts: 0 German, 1 English (the value after load),
// anything else selects no table, so every status text is empty. One value for the whole
// process, read and written under its own lock; any thread may call.
//
// Only the texts follow it. The process's locale stays as the host set it: weekday names and
// other locale-dependent words come from our own tables (dayNameLanguage below).
namespace ClientLanguage {

constexpr int32_t kGerman = 0;
constexpr int32_t kEnglish = 1;

// Stores the value as given.
void setLanguageID(int32_t language);
int32_t getLanguageID();

// The language of our weekday and month tables: German for 0, English for every other value.
DayNameLanguage dayNameLanguage();

}  // namespace ClientLanguage
