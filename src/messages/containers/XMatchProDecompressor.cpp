#include "messages/containers/XMatchProDecompressor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {
// The longest code (flag, "01" and four literal bytes) is 35 bits; the encoder's buffer is
// topped up below that, by at most eight bytes. Where it took its last byte decides how the
// block end is checked, so the decoder follows the same steps.
constexpr uint64_t kXmpDecRefillBelow = 35;
constexpr uint64_t kXmpDecRefillBytes = 8;
// A packed tuple: the bytes in bits 0..31, the length above them (as Dictionary::pack).
constexpr int kXmpDecLengthShift = 32;
constexpr uint64_t kXmpDecZeroTuple = uint64_t(4) << kXmpDecLengthShift;
constexpr uint64_t kXmpDecWordMask = 0xFFFFFFFFu;

// Literal-length codes by their next four bits: "1" no byte, "001" one, "0001" two, "0000"
// three, each closed by a space; "01" four bytes and no space.
struct XmpDecLiteralCode {
  uint8_t bits;
  uint8_t bytes;
  bool closingSpace;
};
constexpr XmpDecLiteralCode xmpDecLiteralCode(unsigned next4) {
  if (next4 >= 8) return {1, 0, true};
  if (next4 >= 4) return {2, 4, false};
  if (next4 >= 2) return {3, 1, true};
  return {4, uint8_t(next4 == 1 ? 2 : 3), true};
}
constexpr auto kXmpDecLiteralCodes = [] {
  std::array<XmpDecLiteralCode, 16> t{};
  for (unsigned i = 0; i < 16; ++i) t[i] = xmpDecLiteralCode(i);
  return t;
}();

// Match-type codes by their next six bits (see XMatchPro.h); mask 0 stands for a run.
struct XmpDecMatchCode {
  uint8_t bits;
  uint8_t mask;
};
constexpr XmpDecMatchCode xmpDecMatchCode(unsigned next6) {
  if (next6 >= 32) return {1, 15};       // "1"
  switch (next6 >> 3) {                  // "0xx"
    case 0: return {3, 7};               // "000"
    case 2: return {3, 14};              // "010"
    case 3: return {3, 0};               // "011", a run
    default: break;                      // "001"
  }
  if ((next6 & 4) == 0) return {4, 12};  // "0010"
  constexpr uint8_t kMasks[] = {3, 6, 11, 13};
  return {6, kMasks[next6 & 3]};         // "0011xx"
}
constexpr auto kXmpDecMatchCodes = [] {
  std::array<XmpDecMatchCode, 64> t{};
  for (unsigned i = 0; i < 64; ++i) t[i] = xmpDecMatchCode(i);
  return t;
}();

// A partial match against an entry of four bytes, by match type: the entry's bytes that stay,
// and where the literal bytes go (one or two of them, the first at the lower position).
struct XmpDecPartialMatch {
  uint32_t keep = 0;
  uint8_t literals = 0;
  uint8_t firstShift = 0;
  uint8_t secondShift = 0;
  uint8_t secondMask = 0;
};
constexpr auto kXmpDecPartialMatches = [] {
  std::array<XmpDecPartialMatch, 16> t{};
  for (unsigned mask = 0; mask < 16; ++mask) {
    XmpDecPartialMatch& m = t[mask];
    for (unsigned p = 0; p < 4; ++p) {
      if (mask & (8u >> p)) {
        m.keep |= uint32_t(0xFF) << (8 * p);
      } else if (m.literals++ == 0) {
        m.firstShift = uint8_t(8 * p);
      } else {
        m.secondShift = uint8_t(8 * p);
        m.secondMask = 0xFF;
      }
    }
  }
  return t;
}();

// Moves bytes between ranges that may overlap. Most moves of the dictionary's order are a few
// entries long, where the library call costs more than the move: those load both ends before
// storing either, so an overlap does no harm.
template <size_t N>
inline void xmpDecMoveEnds(uint8_t* dst, const uint8_t* src, size_t bytes) {
  uint8_t head[N];
  uint8_t tail[N];
  std::memcpy(head, src, N);
  std::memcpy(tail, src + bytes - N, N);
  std::memcpy(dst, head, N);
  std::memcpy(dst + bytes - N, tail, N);
}
inline void xmpDecMove(void* to, const void* from, size_t bytes) {
  auto* dst = static_cast<uint8_t*>(to);
  const auto* src = static_cast<const uint8_t*>(from);
  if (bytes > 64)
    std::memmove(dst, src, bytes);
  else if (bytes >= 32)
    xmpDecMoveEnds<32>(dst, src, bytes);
  else if (bytes >= 16)
    xmpDecMoveEnds<16>(dst, src, bytes);
  else if (bytes >= 8)
    xmpDecMoveEnds<8>(dst, src, bytes);
  else if (bytes >= 4)
    xmpDecMoveEnds<4>(dst, src, bytes);
  else if (bytes >= 2)
    xmpDecMoveEnds<2>(dst, src, bytes);
  else if (bytes == 1)
    *dst = *src;
}

// The next 64 bits of the input from a bit position, first bit highest, zeros past its end.
// The longest code is 36 bits and the shift drops at most 7: one look serves a whole code.
inline uint64_t xmpDecWindow(const uint8_t* input, uint64_t bytes, uint64_t position) {
  const uint64_t byte = position >> 3;
  uint64_t w = 0;
  if (byte + 8 <= bytes) [[likely]] {
    std::memcpy(&w, input + byte, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  } else {
    for (uint64_t i = 0; i < 8; ++i) w = (w << 8) | (byte + i < bytes ? input[byte + i] : 0);
  }
  return w << (position & 7);
}

// Stores the four bytes of a packed tuple, byte 0 first; the next tuple overwrites those
// beyond its length.
inline void xmpDecStore(uint8_t* dst, uint64_t packed) {
  const uint32_t word = uint32_t(packed);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, &word, 4);
  } else {
    dst[0] = uint8_t(word);
    dst[1] = uint8_t(word >> 8);
    dst[2] = uint8_t(word >> 16);
    dst[3] = uint8_t(word >> 24);
  }
}
}  // namespace

XMatchProDecompressor::XMatchProDecompressor(uint64_t dictionarySize, uint64_t blockSize)
    : XMatchPro(dictionarySize, blockSize) {}

XMatchProDecompressor::~XMatchProDecompressor() = default;

int XMatchProDecompressor::process(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out) {
  if (const int e = checkParameters()) return e;
  if (begin == nullptr || end <= begin || outputLimit_ == 0) return NO_ERROR;
  return decodeAll(begin, uint64_t(end - begin), out.size(), out);
}

int XMatchProDecompressor::decodeAll(const uint8_t* input, uint64_t inputBytes, uint64_t outStart,
                                     std::vector<uint8_t>& out) {
  const uint64_t totalBits = inputBytes * 8;
  const uint64_t dictionarySize = dictionarySize_;
  const uint64_t blockSize = blockSize_;
  // Bytes appended after which decoding stops (saturated: no limit is the common case).
  const uint64_t stopAt = outputLimit_ > ~outStart ? ~uint64_t(0) : outStart + outputLimit_;

  // The dictionary as XMatchPro::Dictionary keeps it, without stamps: room for D + 1 entries
  // behind the home slot and three times as many in front of it to grow into.
  const uint64_t room = dictionarySize + 2;
  const uint64_t home = 3 * room;
  entries_.resize(room);
  order_.resize(home + room);
  uint64_t* const entries = entries_.data();
  uint16_t* const order = order_.data();
  uint64_t head = home;
  uint64_t count = 2;         // C
  int64_t previous = 1;       // P, location of the previous tuple
  bool previousFull = false;  // whether the previous tuple was a full match (or run member)
  uint64_t tuples = 0;        // N, tuples in this block
  uint64_t blockBytes = 0;

  const auto startBlock = [&] {
    // Two zero tuples are addressable at first.
    entries[0] = kXmpDecZeroTuple;
    entries[1] = kXmpDecZeroTuple;
    head = home;
    order[home] = 0;
    order[home + 1] = 1;
    count = 2;
    previous = 1;
    previousFull = false;
    tuples = 0;
    blockBytes = 0;
  };
  // An empty tuple beyond the count (only after a block ended inside a run).
  const auto at = [&](uint64_t location) -> uint64_t {
    return location < count ? entries[order[head + location]] : 0;
  };
  const auto pushFront = [&](uint16_t id) {
    if (head == 0) {
      xmpDecMove(order + home, order, count * sizeof(uint16_t));
      head = home;
    }
    order[--head] = id;
  };
  const auto removeAndPushFront = [&](uint64_t location, uint64_t packed) {
    const uint16_t id = order[head + location];
    entries[id] = packed;
    if (location == 0) return;
    if (location <= count - 1 - location) {
      xmpDecMove(order + head + 1, order + head, location * sizeof(uint16_t));
      order[head] = id;
    } else {
      xmpDecMove(order + head + location, order + head + location + 1, (count - 1 - location) * sizeof(uint16_t));
      pushFront(id);
    }
  };
  // XMatchPro::Dictionary::update, step for step.
  const auto update = [&](uint64_t packed, uint64_t location, bool full) {
    if ((previous > int64_t(location) || (previous != 0 && !previousFull)) && location < dictionarySize) ++location;
    if (previous == 0) {
      entries[order[head]] = packed;  // a lone space is overwritten
    } else if (!previousFull) {
      uint16_t id;
      if (count < dictionarySize && tuples >= 1)
        id = uint16_t(count++);
      else
        id = order[head + count - 1];
      entries[id] = packed;
      pushFront(id);
    } else {
      removeAndPushFront(std::min<uint64_t>(uint64_t(previous), count - 1), packed);
    }
    previous = (packed >> kXmpDecLengthShift) == 1 ? 0 : int64_t(location);
    previousFull = full;
    ++tuples;
  };

  // Decoded tuples are at most four bytes: room for the common case spares regrowing. The
  // output grows ahead in large steps and is cut back to what was written at the end.
  out.resize(outStart + std::min<uint64_t>(outputLimit_, inputBytes * 4) + 1024);
  uint8_t* dst = out.data();
  uint64_t outSize = out.size();
  uint64_t written = outStart;
  uint64_t position = 0;  // bits read

  // One code: the tuple (packed), its location, whether it is a full match, how many times.
  uint64_t current = 0;
  uint64_t location = 0;
  bool full = false;
  uint64_t repetitions = 1;

  const auto decodeCode = [&]() -> int {
    const uint64_t w = xmpDecWindow(input, inputBytes, position);
    uint64_t used = 0;
    const auto look = [&](int n) { return (w << used) >> (64 - n); };
    const auto take = [&](int n) {
      const uint64_t v = (w << used) >> (64 - n);
      used += uint64_t(n);
      return v;
    };
    const auto exhausted = [&] { return position + used >= totalBits; };
    uint64_t word = 0;
    uint64_t length = 0;
    const auto append = [&](uint64_t byte) {
      word |= byte << (8 * length);
      ++length;
    };
    const auto finish = [&] { position = std::min<uint64_t>(position + used, totalBits); };

    repetitions = 1;
    if (take(1) == 1) {
      // Literal tuple: the next four bits give the number of literal bytes, whether a space
      // closes the tuple, and the length of the code.
      const XmpDecLiteralCode code = kXmpDecLiteralCodes[look(4)];
      used += code.bits;
      if (position + 64 <= totalBits) [[likely]] {
        // All literal bytes are there: take them at once, the first one into byte 0.
        const uint64_t bits = 8 * uint64_t(code.bytes);
        const uint64_t top = ((w << used) >> 32) & ~(uint64_t(0xFFFFFFFFu) >> bits);
        used += bits;
        word = __builtin_bswap32(uint32_t(top));
        length = code.bytes;
      } else {
        for (unsigned i = 0; i < code.bytes && !exhausted(); ++i) append(take(8));
      }
      if (code.closingSpace) append(kSpace);
      current = word | (length << kXmpDecLengthShift);
      location = count;
      full = false;
      finish();
      return NO_ERROR;
    }

    // The location in truncated binary: k - 1 bits below u, else k bits as location + u, where
    // k is the smallest with 2^k >= C (C is at least 2).
    const int k = 64 - __builtin_clzll(count - 1);
    const uint64_t u = (uint64_t(1) << k) - count;
    const uint64_t a = look(k);
    if (a < 2 * u) {
      used += uint64_t(k - 1);
      location = a / 2;
    } else {
      used += uint64_t(k);
      location = a - u;
    }

    const XmpDecMatchCode match = kXmpDecMatchCodes[look(6)];
    used += match.bits;
    const unsigned mask = match.mask;

    if (location >= count) [[unlikely]] {  // never reached: the code covers the entries only
      finish();
      return DECOMP_ILEGAL_DIC_LOCATION;
    }

    const uint64_t entry = entries[order[head + location]];
    full = mask == kFullMatch || mask == 0;
    if (mask == kFullMatch) {
      current = entry;
    } else if (mask == 0) {
      // Run of full matches at one location.
      if (location == 0) {
        repetitions = take(8);
      } else {
        const uint64_t r = take(2);
        repetitions = r < 2 ? r + 4 : r;
      }
      current = entry;
    } else {
      const uint64_t entryLength = entry >> kXmpDecLengthShift;
      if (entryLength == 4 && position + 64 <= totalBits) [[likely]] {
        // Every position is filled: the entry's bytes stay, the one or two literal bytes go in
        // at theirs.
        const XmpDecPartialMatch& fill = kXmpDecPartialMatches[mask];
        const uint64_t next16 = (w << used) >> 48;
        used += 8 * uint64_t(fill.literals);
        const uint64_t first = next16 >> 8;
        const uint64_t second = next16 & fill.secondMask;
        current = (entry & (fill.keep | (uint64_t(0xFF) << kXmpDecLengthShift))) | (first << fill.firstShift) |
                  (second << fill.secondShift);
        finish();
        return NO_ERROR;
      }
      for (unsigned p = 0; p < 4; ++p) {
        if ((mask & (8u >> p)) == 0) {
          if (exhausted()) break;  // a code cut short by the end of the stream
          append(take(8));
        } else if (p < entryLength) {
          append((entry >> (8 * p)) & 0xFF);
        }
      }
      current = word | (length << kXmpDecLengthShift);
    }
    finish();
    return NO_ERROR;
  };

  // Writes the current tuple repetitions times; false once the output limit is reached.
  const auto outputTuples = [&](bool checkBlockPerTuple) -> bool {
    if (written + 4 * repetitions + 8 > outSize) {
      out.resize(std::max<uint64_t>(outSize * 2, written + 4 * repetitions + 1024));
      dst = out.data();
      outSize = out.size();
    }
    uint64_t tuple = current;
    for (uint64_t i = 0; i < repetitions; ++i) {
      xmpDecStore(dst + written, tuple);
      const uint64_t length = tuple >> kXmpDecLengthShift;
      written += length;
      blockBytes += length;
      update(tuple, location, full);
      // Run members are each re-read from the dictionary as the previous one left it.
      if (i + 1 < repetitions) tuple = at(location);
      if (checkBlockPerTuple && blockBytes >= blockSize) startBlock();
      if (written >= stopAt) return false;
    }
    return true;
  };

  startBlock();
  int result = NO_ERROR;
  // Main phase: the input is taken in eight-byte steps whenever fewer than kRefillBelow bits of
  // it are waiting; the block ends after a whole code. Once the last byte has been taken the
  // final phase decodes down to the padding, and the block may end inside a run. One loop
  // serves both, so that the code is decoded in one place.
  uint64_t taken = 0;
  for (;;) {
    const bool mainPhase = taken < inputBytes;
    if (mainPhase && position + kXmpDecRefillBelow > taken * 8)
      taken = std::min<uint64_t>(taken + kXmpDecRefillBytes, inputBytes);
    if ((result = decodeCode()) != NO_ERROR || !outputTuples(!mainPhase)) break;
    if (mainPhase) {
      if (blockBytes >= blockSize) startBlock();
    } else if (position >= totalBits) {
      break;
    }
  }
  out.resize(written);
  return result;
}
