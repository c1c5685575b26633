#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "messages/XMatchPro.h"
#include "messages/XMatchProCompressor.h"
#include "messages/XMatchProDecompressor.h"

namespace XMatchProTest {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes compress(const Bytes& in, uint64_t dictionarySize = 16, uint64_t blockSize = 0) {
  XMatchProCompressor c(dictionarySize, blockSize ? blockSize : in.size());
  Bytes out;
  EXPECT_EQ(c.process(in.data(), in.data() + in.size(), out), XMatchPro::NO_ERROR);
  return out;
}

Bytes expand(const Bytes& in, uint64_t dictionarySize, uint64_t blockSize) {
  XMatchProDecompressor d(dictionarySize, blockSize);
  Bytes out;
  EXPECT_EQ(d.process(in.data(), in.data() + in.size(), out), XMatchPro::NO_ERROR);
  return out;
}

// A random seed, or the one in KRNX_TEST_SEED to repeat a failed run.
uint32_t testSeed() {
  const char* fixed = std::getenv("KRNX_TEST_SEED");
  return fixed ? uint32_t(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
}

bool startsWith(const Bytes& all, const Bytes& prefix) {
  return all.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), all.begin());
}

// Builds a hand-made stream code by code; the end is padded with zero bits to a byte.
struct StreamBuilder {
  Bytes bytes;
  XMatchPro::BitString bits;
  StreamBuilder& put(const std::string& pattern) {
    for (char c : pattern) push(c == '1');
    return *this;
  }
  StreamBuilder& byte(uint8_t b) {
    for (int i = 7; i >= 0; --i) push((b >> i) & 1);
    return *this;
  }
  StreamBuilder& literal4(const std::string& four) { return put("101").byte(four[0]).byte(four[1]).byte(four[2]).byte(four[3]); }
  Bytes finish() {
    while (bits.size() % 8) bits.appendBit(false);
    while (!bits.empty()) bytes.push_back(uint8_t(bits.take(8)));
    return bytes;
  }

 private:
  void push(bool bit) {
    bits.appendBit(bit);
    if (bits.size() == 64)
      for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(bits.take(8)));
  }
};

Bytes repeat(const std::string& unit, size_t times) {
  Bytes b;
  for (size_t i = 0; i < times; ++i) b.insert(b.end(), unit.begin(), unit.end());
  return b;
}


// A slow, obvious decoder kept apart from the codec: bits as a text of '0' and '1', the
// dictionary as a double-ended queue that gains a front entry for every new tuple and is cut
// back to D + 4 entries. The codec shares one array dictionary between its two coders, so a
// fault there would not show in round trips; against this decoder it does.
class ReferenceDecoder {
 public:
  ReferenceDecoder(uint64_t d, uint64_t b) : d_(d), b_(b) {}

  Bytes run(const Bytes& in) {
    Bytes out;
    restart();
    size_t next = 0;
    while (next < in.size()) {
      if (bits_.size() < 35)
        for (int i = 0; i < 8 && next < in.size(); ++i)
          for (int j = 7; j >= 0; --j) bits_.push_back(((in[next] >> j) & 1) ? '1' : '0'), (void)(j == 0 && ++next);
      decode();
      emit(out, false);
      if (blockBytes_ >= b_) restart();
    }
    if (in.empty()) return out;
    do {
      decode();
      emit(out, true);
    } while (!bits_.empty());
    return out;
  }

 private:
  using T4 = std::vector<uint8_t>;

  uint64_t take(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 2 + (i < bits_.size() && bits_[i] == '1');
    bits_.erase(0, std::min(n, bits_.size()));
    return v;
  }
  uint64_t peek(size_t n) const {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 2 + (i < bits_.size() && bits_[i] == '1');
    return v;
  }
  void restart() {
    q_.assign(4, T4(4, 0));
    c_ = 2;
    p_ = 1;
    t_ = 0;
    n_ = 0;
    blockBytes_ = 0;
  }
  void decode() {
    reps_ = 1;
    cur_.clear();
    if (take(1)) {
      size_t count;
      bool space = true;
      if (peek(1) == 1) {
        take(1);
        count = 0;
      } else if (peek(2) == 1) {
        take(2);
        count = 4;
        space = false;
      } else if (peek(3) == 1) {
        take(3);
        count = 1;
      } else {
        count = take(4) == 0 ? 3 : 2;
      }
      for (size_t i = 0; i < count && !bits_.empty(); ++i) cur_.push_back(uint8_t(take(8)));
      if (space) cur_.push_back(' ');
      loc_ = c_;
      type_ = 0;
      return;
    }
    size_t k = 1;
    while ((uint64_t(1) << k) < c_) ++k;
    const uint64_t u = (uint64_t(1) << k) - c_;
    const uint64_t a = peek(k);
    if (a < 2 * u) {
      take(k - 1);
      loc_ = a / 2;
    } else {
      take(k);
      loc_ = a - u;
    }
    const std::string codes[] = {"1", "010", "000", "0010", "001100", "001101", "001110", "001111", "011"};
    const unsigned masks[] = {15, 14, 7, 12, 3, 6, 11, 13, 0};
    unsigned mask = 99;
    for (int i = 0; i < 9 && mask == 99; ++i)
      if (bits_.compare(0, codes[i].size(), codes[i]) == 0 ||
          (bits_.size() < codes[i].size() && (bits_ + std::string(8, '0')).compare(0, codes[i].size(), codes[i]) == 0)) {
        mask = masks[i];
        take(codes[i].size());
      }
    if (mask == 0) {
      if (loc_ == 0) {
        reps_ = take(8);
      } else {
        const uint64_t r = take(2);
        reps_ = r < 2 ? r + 4 : r;
      }
      cur_ = q_[loc_];
      type_ = 15;
      return;
    }
    const T4 entry = q_[loc_];
    for (unsigned pos = 0; pos < 4; ++pos) {
      if ((mask & (8u >> pos)) == 0) {
        if (bits_.empty()) break;
        cur_.push_back(uint8_t(take(8)));
      } else if (pos < entry.size()) {
        cur_.push_back(entry[pos]);
      }
    }
    type_ = mask;
  }
  void update(const T4& t, uint64_t l, unsigned type) {
    if ((p_ > int64_t(l) || (p_ != 0 && t_ != 15)) && l < d_) ++l;
    if (t_ != 15 && p_ != 0 && c_ < d_ && n_ >= 1) ++c_;
    if (t_ == 15) {
      // (P can lie beyond the queue only after a block ended inside a run; those entries are
      // never read.)
      for (int64_t n = p_; n >= 1; --n)
        if (uint64_t(n) != c_ && uint64_t(n) < q_.size()) q_[n] = q_[n - 1];
    } else if (p_ != 0) {
      q_.push_front(T4(4, 0));
    }
    q_[0] = t;
    if (q_.size() > d_ + 4) q_.resize(d_ + 4);
    p_ = t.size() == 1 ? 0 : int64_t(l);
    t_ = type;
    ++n_;
  }
  void emit(Bytes& out, bool perTuple) {
    for (uint64_t i = 0; i < reps_; ++i) {
      out.insert(out.end(), cur_.begin(), cur_.end());
      blockBytes_ += cur_.size();
      const uint64_t l = loc_;
      update(cur_, l, type_);
      // After a block has ended inside a run the location may lie beyond the new dictionary's
      // count: the codec reads an empty tuple there.
      cur_ = l < c_ ? q_[l] : T4{};
      if (perTuple && blockBytes_ >= b_) restart();
    }
  }

  uint64_t d_, b_;
  std::string bits_;
  std::deque<T4> q_;
  uint64_t c_ = 2, n_ = 0, blockBytes_ = 0, loc_ = 0, reps_ = 1;
  int64_t p_ = 1;
  unsigned t_ = 0, type_ = 0;
  T4 cur_;
};

}  // namespace

TEST(XMatchProBitString, WritesPeeksAndDropsMostSignificantFirst) {
  XMatchPro::BitString s;
  s.write(0b101, 3);
  s.write(0, 0);  // nothing
  s.appendBit(true);
  s.write(0xABCDEF0123456789ULL, 64);
  EXPECT_EQ(s.size(), 68);
  EXPECT_EQ(s.toString().substr(0, 8), "10111010");
  EXPECT_EQ(s.peek(4), 0b1011u);
  EXPECT_EQ(s.take(4), 0b1011u);
  EXPECT_EQ(s.take(64), 0xABCDEF0123456789ULL);
  EXPECT_TRUE(s.empty());

  XMatchPro::BitString other;
  other.write(0b11, 2);
  s.write(0b0, 1);
  s.append(other);
  EXPECT_EQ(s.toString(), "011");
  // Reading past the end gives zero bits; dropping past the end empties.
  EXPECT_EQ(s.peek(5), 0b01100u);
  s.drop(10);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.take(8), 0u);
}

TEST(XMatchProFormat, ErrorNames) {
  const struct {
    int code;
    const char* name;
  } cases[] = {{0, "NO_ERROR"},
               {1, "INCOMPLETE_PARAMETER_LIST"},
               {2, "ILLEGAL_BLOCK_SIZE"},
               {3, "ILLEGAL_DIC_SIZE"},
               {4, "ILLEGAL_TUPLE_LENGTH"},
               {5, "DECOMP_MATCH_TYPE_NOT_FOUND"},
               {6, "DECOMP_ILEGAL_DIC_LOCATION"},
               {7, "invalid"},
               {-1, "invalid"}};
  for (const auto& c : cases) EXPECT_STREQ(XMatchPro::errorToString(c.code), c.name) << c.code;
}

TEST(XMatchProFormat, BothCodersRefuseBadParametersAndWriteNothing) {
  const struct {
    uint64_t dictionarySize, blockSize;
    int expected;
  } cases[] = {{16, 3, XMatchPro::ILLEGAL_BLOCK_SIZE},  {16, 0, XMatchPro::ILLEGAL_BLOCK_SIZE},
               {48, 16, XMatchPro::ILLEGAL_DIC_SIZE},   {100, 16, XMatchPro::ILLEGAL_DIC_SIZE},
               {20, 16, XMatchPro::ILLEGAL_DIC_SIZE},   {8192, 16, XMatchPro::ILLEGAL_DIC_SIZE},
               {3072, 4, XMatchPro::NO_ERROR},          {4096, 16, XMatchPro::NO_ERROR}};
  const Bytes input = bytesOf("abcdefgh");
  for (const auto& c : cases) {
    XMatchProCompressor comp(c.dictionarySize, c.blockSize);
    XMatchProDecompressor decomp(c.dictionarySize, c.blockSize);
    Bytes out = {1, 2, 3};
    EXPECT_EQ(comp.process(input.data(), input.data() + input.size(), out), c.expected);
    if (c.expected != XMatchPro::NO_ERROR) {
      EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
    Bytes out2 = {1, 2, 3};
    EXPECT_EQ(decomp.process(input.data(), input.data() + input.size(), out2), c.expected);
    if (c.expected != XMatchPro::NO_ERROR) {
      EXPECT_EQ(out2, (Bytes{1, 2, 3}));
    }
  }
}

TEST(XMatchProFormat, DiagnosticPrinters) {
  std::ostringstream os;
  XMatchProCompressor(16, 4096).printParameters(os);
  EXPECT_EQ(os.str(), "Dictionary size is: 16 Block size is: 4096\nParser is: 1 Hardware mode is: 1\n");
  std::ostringstream bytes;
  const uint8_t data[] = {'a', 0x00, ' ', 0x7F, 'Z'};
  XMatchPro::printBytes(bytes, 5, data);
  EXPECT_EQ(bytes.str(), "[5] a? ?Z");
}

// Streams whose bytes are known exactly.
TEST(XMatchProCompressor, KnownStreams) {
  const struct {
    const char* what;
    Bytes input;
    Bytes stream;
  } cases[] = {
      // 'ab ', 'cd ' and 'efd ' (the last completed from the last bytes read) as literals.
      {"text cut at spaces", bytesOf("ab cd ef"),
       {0x8B, 0x0B, 0x14, 0x58, 0xD9, 0x20, 0xCA, 0xCC, 0xC8, 0x00, 0x00, 0x00}},
      // A 35-bit literal, a run of 255 and one of 44 at location 0, padded to 64 bits.
      {"1200 bytes of ABCD", repeat("ABCD", 300), {0xA8, 0x28, 0x48, 0x68, 0x83, 0xFF, 0x19, 0x60}},
      // One run of 250 at location 0 (the initial dictionary's zeros), padded to 32 bits.
      {"1000 zero bytes", Bytes(1000, 0), {0x1F, 0xD0, 0x00, 0x00}},
      // A full match at location 0, written at once as the last tuple.
      {"four zero bytes", Bytes(4, 0), {0x20, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    Bytes out = {0xEE};  // appended behind what is there
    XMatchProCompressor comp(16, c.input.size());
    ASSERT_EQ(comp.process(c.input.data(), c.input.data() + c.input.size(), out), 0) << c.what;
    EXPECT_EQ(Bytes(out.begin() + 1, out.end()), c.stream) << c.what;
    EXPECT_EQ(out[0], 0xEE);
    const Bytes back = expand(c.stream, 16, c.input.size());
    EXPECT_TRUE(startsWith(back, c.input)) << c.what;
  }
  EXPECT_TRUE(startsWith(expand(compress(bytesOf("ab cd ef")), 16, 8), bytesOf("ab cd efd ")));
}

TEST(XMatchProCompressor, NoBitsLeftGivesTheByte08) {
  // An empty input writes no code, so the final group is the single byte 0x08.
  XMatchProCompressor comp(16, 16);
  Bytes out;
  EXPECT_EQ(comp.process(nullptr, nullptr, out), 0);
  EXPECT_EQ(out, (Bytes{0x08}));
}

TEST(XMatchProCompressor, SpacesFormTuplesOfTheirOwn) {
  // 'x ', two spaces, then 'y' completed to 'y ': three literals, the last two of two bytes.
  const Bytes stream = compress(bytesOf("x   y"));
  StreamBuilder expected;
  expected.put("1001").byte('x').put("1001").byte(' ').put("1001").byte('y');
  Bytes e = expected.finish();
  e.resize(8, 0);  // 36 bits, padded to 64
  EXPECT_EQ(stream, e);
  EXPECT_TRUE(startsWith(expand(stream, 16, 5), bytesOf("x   y ")));
}

TEST(XMatchProCompressor, EncodesOnlyTheFirstBlock) {
  const Bytes input = bytesOf("first block|second part that is not encoded");
  const Bytes stream = compress(input, 16, 11);
  const Bytes back = expand(stream, 16, 11);
  EXPECT_TRUE(startsWith(back, bytesOf("first block")));
  EXPECT_LT(back.size(), 20u);
}

TEST(XMatchProDecompressor, KnownStreams) {
  // Four zero bytes: a full match at location 0, then surplus from the padding.
  EXPECT_TRUE(startsWith(expand({0x20, 0x00, 0x00, 0x00}, 16, 4), Bytes(4, 0)));

  // With C = 3 (after two literals) location 0 takes one bit, locations 1 and 2 two bits.
  const struct {
    const char* location;
    std::string expected;
  } locations[] = {{"0", "bbbb"}, {"10", "aaaa"}, {"11", std::string(4, '\0')}};
  for (const auto& l : locations) {
    StreamBuilder s;
    s.literal4("aaaa").literal4("bbbb").put("0").put(l.location).put("1");
    EXPECT_TRUE(startsWith(expand(s.finish(), 16, 4096), bytesOf("aaaabbbb" + l.expected))) << l.location;
  }
}

TEST(XMatchProDecompressor, RunsRereadTheirLocationAfterEachUpdate) {
  // After 'aaaa', 'bbbb', 'cccc' the dictionary is c b a; a run of 4 at location 2 yields
  // a, b, c, a as the entries move to the front one after the other.
  StreamBuilder s;
  s.literal4("aaaa").literal4("bbbb").literal4("cccc").put("0").put("10").put("011").put("00");
  EXPECT_TRUE(startsWith(expand(s.finish(), 16, 4096), bytesOf("aaaabbbbcccc" "aaaabbbbccccaaaa")));

  // Counts "01" 5, "10" 2, "11" 3.
  for (const auto& [bits, n] : std::vector<std::pair<std::string, size_t>>{{"01", 5}, {"10", 2}, {"11", 3}}) {
    StreamBuilder r;
    r.literal4("aaaa").literal4("bbbb").put("0").put("10").put("011").put(bits).literal4("zzzz");
    const Bytes out = expand(r.finish(), 16, 4096);
    ASSERT_GE(out.size(), 12 + 4 * n);
    EXPECT_EQ(std::string(out.begin() + 8 + 4 * n, out.begin() + 12 + 4 * n), "zzzz") << bits;
  }
}

TEST(XMatchProDecompressor, RunOfZeroOutputsNothingAndLeavesTheDictionary) {
  StreamBuilder withRun, without;
  withRun.literal4("abcd").put("0").put("0").put("011").byte(0).put("0").put("0").put("1").literal4("wxyz");
  without.literal4("abcd").put("0").put("0").put("1").literal4("wxyz");
  const Bytes a = expand(withRun.finish(), 16, 4096);
  const Bytes b = expand(without.finish(), 16, 4096);
  EXPECT_TRUE(startsWith(a, bytesOf("abcdabcdwxyz")));
  EXPECT_TRUE(startsWith(b, bytesOf("abcdabcdwxyz")));
}

TEST(XMatchProDecompressor, EveryMatchTypeCode) {
  // Each partial match against 'abcd' at location 0, the missing bytes given as 'X' (or 'Y').
  const struct {
    const char* code;
    int literalBytes;
    const char* expected;
  } cases[] = {{"1", 0, "abcd"},   {"010", 1, "abcX"},  {"000", 1, "Xbcd"},   {"0010", 2, "abXY"},
               {"001100", 2, "XYcd"}, {"001101", 2, "XbcY"}, {"001110", 1, "aXcd"}, {"001111", 1, "abXd"}};
  for (const auto& c : cases) {
    StreamBuilder s;
    s.literal4("abcd").put("00").put(c.code);
    if (c.literalBytes >= 1) s.byte('X');
    if (c.literalBytes == 2) s.byte('Y');
    EXPECT_TRUE(startsWith(expand(s.finish(), 16, 4096), bytesOf(std::string("abcd") + c.expected))) << c.code;
  }
  // Literal length codes: one space, one byte, two and three bytes closed by a space.
  StreamBuilder lit;
  lit.put("11").put("1001").byte('p').put("10001").byte('q').byte('r').put("10000").byte('s').byte('t').byte('u');
  EXPECT_TRUE(startsWith(expand(lit.finish(), 16, 4096), bytesOf(" p qr stu ")));
}

TEST(XMatchProDecompressor, BlockEndRestartsTheDictionary) {
  // 'abcd' then a full match at location 0: within one block it repeats 'abcd'; with a block
  // size of 4 the block has ended and location 0 holds the initial zero tuple again.
  StreamBuilder s;
  s.literal4("abcd").put("001").literal4("wxyz");
  const Bytes stream = s.finish();
  EXPECT_TRUE(startsWith(expand(stream, 16, 8), bytesOf("abcdabcdwxyz")));
  Bytes blocks = bytesOf("abcd");
  blocks.insert(blocks.end(), 4, 0);
  const Bytes wxyz = bytesOf("wxyz");
  blocks.insert(blocks.end(), wxyz.begin(), wxyz.end());
  EXPECT_TRUE(startsWith(expand(stream, 16, 4), blocks));
}

TEST(XMatchProDecompressor, EmptyInputYieldsNothing) {
  XMatchProDecompressor d(16, 16);
  Bytes out;
  EXPECT_EQ(d.process(nullptr, nullptr, out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(XMatchProDecompressor, OutputLimitStopsDecoding) {
  const Bytes stream = compress(Bytes(60000, 0));
  XMatchProDecompressor d(16, 60000);
  d.setOutputLimit(1000);
  Bytes out = {9};
  EXPECT_EQ(d.process(stream.data(), stream.data() + stream.size(), out), 0);
  EXPECT_GE(out.size(), 1001u);
  EXPECT_LE(out.size(), 1 + 1000 + 4u);
  EXPECT_EQ(out[0], 9);
}

// Random and structured data of many sizes: the expanded stream begins with the input, for
// every dictionary size. The seed is printed so that a failure can be repeated.
TEST(XMatchProRoundTrip, CorpusOfManyShapesAndSizes) {
  const uint32_t seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto randomBytes = [&](size_t n, int alphabet) {
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng() % alphabet);
    return b;
  };
  // Trace records as a container holds them: sync word, length, ID, flags, time, payload.
  auto records = [&](size_t n) {
    Bytes b;
    uint64_t t = 1700000000000000ULL;
    while (b.size() < n) {
      const uint8_t payload = uint8_t(8 + rng() % 12);
      const uint16_t len = uint16_t(12 + payload);
      t += rng() % 5000;
      const uint8_t head[] = {0x55, 0xAA, uint8_t(len >> 8), uint8_t(len), 0x00, 0x01, 0x00, 0x00};
      b.insert(b.end(), head, head + 8);
      for (int i = 7; i >= 0; --i) b.push_back(uint8_t(t >> (8 * i)));
      b.push_back(uint8_t(rng() % 4));  // channel
      b.push_back(0x07);
      b.push_back(uint8_t(0x20 + rng() % 3));
      for (int i = 3; i < payload; ++i) b.push_back(uint8_t(i < 6 ? 0 : rng() % 256));
    }
    b.resize(n);
    return b;
  };
  auto text = [&](size_t n) {
    static const char* words[] = {"CAN", "  ", "frame", "0x1A2", " ", "ok", "ERROR", "    ", "a"};
    std::string s;
    while (s.size() < n) s += std::string(words[rng() % 9]) + " ";
    s.resize(n);
    return bytesOf(s);
  };

  const size_t sizes[] = {4,    5,    6,    7,    8,    9,    15,   16,   17,   63,    64,    255,
                          256,  1020, 1023, 1024, 1025, 1027, 2047, 2048, 4095,  4096,  4097,
                          8191, 8192, 12345, 32768, 65535};
  const uint64_t dictionaries[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 3072, 4096};
  size_t checked = 0;
  for (size_t n : sizes) {
    const Bytes shapes[] = {randomBytes(n, 256), randomBytes(n, 3), Bytes(n, 0), Bytes(n, 0xFF),
                            Bytes(n, ' '),       records(n),        text(n),     repeat("ABCD", n / 4 + 1)};
    int shape = 0;
    for (Bytes in : shapes) {
      in.resize(n);
      const uint64_t dictionary = (n > 16384) ? 16 : dictionaries[(checked++) % 10];
      for (uint64_t d : {uint64_t(16), dictionary}) {
        const Bytes stream = compress(in, d);
        const Bytes back = expand(stream, d, n);
        ASSERT_TRUE(startsWith(back, in)) << "size " << n << " shape " << shape << " dictionary " << d;
        // Surplus: the completed last tuple and the padding's few tuples.
        EXPECT_LE(back.size(), n + 3 + 48) << "size " << n << " shape " << shape;
      }
      ++shape;
    }
  }
}

// The input is outside data: any bytes expand without failing, within the size bound.
TEST(XMatchProDecompressor, GarbageAndDamagedStreamsStayBounded) {
  const uint32_t seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const Bytes good = compress(repeat("CAN 0x123 data ", 200));
  for (int round = 0; round < 300; ++round) {
    Bytes in;
    if (round % 3 == 0) {
      in.resize(rng() % 600);
      for (auto& b : in) b = uint8_t(rng());
    } else if (round % 3 == 1) {
      in = good;
      for (int i = 0; i < 5; ++i) in[rng() % in.size()] ^= uint8_t(1u << (rng() % 8));
    } else {
      in.assign(good.begin(), good.begin() + rng() % good.size());
    }
    for (uint64_t d : {16u, 4096u}) {
      XMatchProDecompressor dec(d, 4 + rng() % 5000);
      Bytes out;
      const int rc = dec.process(in.data(), in.data() + in.size(), out);
      EXPECT_EQ(rc, XMatchPro::NO_ERROR);
      // At most 255 four-byte tuples per 13-bit run code, plus one code at the end.
      EXPECT_LE(out.size(), in.size() * 8 / 13 * 1020 + 1020 + 4);
    }
  }
}

// The codec's output, surplus included, is byte for byte what the slow decoder makes of the same
// stream: compressor streams of many shapes and dictionary sizes, and arbitrary bytes with
// small block sizes so that blocks end inside runs and codes.
TEST(XMatchProDecompressor, AgreesWithASlowObviousDecoder) {
  const uint32_t seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const uint64_t dictionaries[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 3072, 4096};
  for (int round = 0; round < 120; ++round) {
    const uint64_t d = dictionaries[round % 10];
    const size_t n = 4 + rng() % 3000;
    Bytes data(n);
    const int alphabet = (round % 3 == 0) ? 256 : (round % 3 == 1 ? 5 : 40);
    for (auto& x : data) x = uint8_t(alphabet == 40 ? (rng() % 3 == 0 ? ' ' : 'a' + rng() % 26) : rng() % alphabet);
    const Bytes stream = compress(data, d);
    ReferenceDecoder slow(d, n);
    ASSERT_EQ(expand(stream, d, n), slow.run(stream)) << "compressed, round " << round;

    Bytes garbage(1 + rng() % 200);
    for (auto& x : garbage) x = uint8_t(rng());
    const uint64_t block = 4 + rng() % 64;
    ReferenceDecoder slowGarbage(d, block);
    const Bytes fast = expand(garbage, d, block);
    const Bytes slowOut = slowGarbage.run(garbage);
    const size_t firstDiff = size_t(std::mismatch(fast.begin(), fast.end(), slowOut.begin(), slowOut.end()).first - fast.begin());
    ASSERT_EQ(fast, slowOut) << "garbage, round " << round << ", dictionary " << d << ", block " << block
                             << ", first difference at " << firstDiff;
  }
}

}  // namespace XMatchProTest
