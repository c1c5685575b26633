// Windows-1252 and UTF-8 conversion: every byte text survives the way through UTF-8, and
// any input to the UTF-8 reader gives either its input back or a text that converts back.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text = input.substr(0, input.find('\0'));  // both stop at the first NUL

  if (utf8ToAnsi(ansiToUtf8(input)) != text) std::abort();

  const std::string ansi = utf8ToAnsi(input);
  if (ansi != text) {
    // A conversion took place, so the input was well-formed UTF-8 and maps one byte per
    // character; characters without a Windows-1252 form turned into "?".
    if (ansi.size() > text.size()) std::abort();
    if (utf8ToAnsi(ansiToUtf8(ansi)) != ansi) std::abort();
  }
  return 0;
}
