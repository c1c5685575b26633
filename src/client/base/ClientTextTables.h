#pragma once

#include <cstdint>

// The two tables of status, progress and error texts: English and German, the same entries at
// the same indices, each German entry carrying the placeholders of its English one. Entries
// without a text are empty, never null. Texts are UTF-8 constants that live as long as the
// library.
namespace ClientTextTables {

constexpr int32_t kClientTextCount = 225;

// Where crash reports are to be sent: the address entry 220 names and the crash message of the
// exports' guard starts with.
const char* supportAddress();

// The entry at the index; the empty text outside 0 .. kClientTextCount - 1.
const char* englishText(int32_t index);
const char* germanText(int32_t index);

}  // namespace ClientTextTables
