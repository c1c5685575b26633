#pragma once

// Recorded texts (configuration data, GPS sentences, names) may carry line ends; inside a line
// of a text output they would start a line of their own. They are shown as ".".

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace onelinetext {

// Copies size bytes of text to out with each CR and LF written as ".", both looked for in one
// pass of 16 bytes at a time. out may be text itself.
inline void copyAsOneLine(char* out, const char* text, size_t size) {
#if defined(__SSE2__)
  constexpr size_t kBlock = 16;
  if (size >= kBlock) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i dot = _mm_set1_epi8('.');
    const auto copyBlock = [&](size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                       _mm_or_si128(_mm_andnot_si128(ends, bytes), _mm_and_si128(ends, dot)));
    };
    size_t at = 0;
    for (; at + kBlock <= size; at += kBlock) copyBlock(at);
    // The last bytes in a block that ends with the text: the bytes it shares with the block
    // before come out the same (in place, they are dots already where they were line ends).
    if (at != size) copyBlock(size - kBlock);
    return;
  }
#endif
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    out[i] = c == '\r' || c == '\n' ? '.' : c;
  }
}

}  // namespace onelinetext
