#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "messages/containers/XMatchPro.h"
#include "messages/containers/XMatchProCompressor.h"
#include "messages/containers/XMatchProDecompressor.h"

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
// back to D + 4 entries. The codec's two coders keep their dictionaries by the same rule, so a
// fault in it would not show in round trips; against this decoder it does.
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

// The encoder as it first stood, kept apart from the codec: an array dictionary whose entries
// physically move on every update and a search that scores every entry. The codec's encoder
// keeps a faster dictionary and looks tuples up by hash; its streams must stay bit for bit the
// same as this one's.
class ReferenceEncoder {
 public:
  ReferenceEncoder(uint64_t d, uint64_t b) : d_(d), b_(b) {}

  Bytes run(const Bytes& input) {
    Bytes out;
    in_ = input.data();
    size_ = std::min<uint64_t>(input.size(), b_);
    consumed_ = 0;
    end_ = false;
    pending_ = 0;
    lastWritten_ = 0;
    codeCount_ = 2;
    k_ = 1;
    bits_.clear();
    entries_.assign(d_ + 4, Tuple{});
    for (int i = 0; i < 4; ++i) entries_[i].reset(4);
    c_ = 2;
    p_ = 1;
    t_ = 0;
    n_ = 0;
    while (consumed_ < size_ && !end_) {
      cut();
      for (size_t i = 0; i < batch_.size(); ++i) {
        const Tuple& t = batch_[i];
        uint64_t location;
        unsigned type;
        bool run;
        search(t, location, type, run);
        const bool last = i + 1 == batch_.size() && (end_ || consumed_ >= size_);
        if (!run || last) encode(t, location, type, run, last, out);
        update(t, location, type);
      }
    }
    const int32_t left = bits_.size();
    if (left == 0) {
      out.push_back(0x08);
    } else {
      bits_.write(0, (left <= 32 ? 32 : 64) - left);
      while (!bits_.empty()) out.push_back(uint8_t(bits_.take(8)));
    }
    return out;
  }

 private:
  using Tuple = XMatchPro::Tuple;

  void cut() {
    batch_.clear();
    uint8_t window[4] = {0, 0, 0, 0};
    do {
      Tuple t;
      bool leadingSpace = false, endedBySpace = false;
      do {
        const uint8_t b = in_[consumed_];
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = b;
        t.append(b);
        ++consumed_;
        if (t.length == 1 && b == ' ') leadingSpace = true;
        if (consumed_ >= size_)
          end_ = true;
        else if (b == ' ')
          endedBySpace = !(leadingSpace && in_[consumed_] == ' ');
      } while (t.length < 4 && !end_ && !endedBySpace && consumed_ < size_);
      if (consumed_ == size_ && !endedBySpace && t.length >= 1 && t.length <= 3)
        for (int i = 0; i < 4 && t.length < 4 && t.lastByte() != ' '; ++i) t.append(window[i]);
      if (t.length > 0) batch_.push_back(t);
    } while (consumed_ < size_ && batch_.size() < 256);
  }

  static int score(unsigned mask) {
    switch (mask) {
      case 14: return 7;
      case 7: return 6;
      case 11: case 13: return 5;
      case 12: return 4;
      case 3: case 6: return 3;
      case 8: return 1;
      default: return 0;
    }
  }

  void search(const Tuple& t, uint64_t& location, unsigned& type, bool& run) {
    bool full = false;
    int bestScore = 0;
    unsigned bestMask = 0;
    uint64_t best = c_;
    for (uint64_t i = 0; i < c_ && !full; ++i) {
      const Tuple& e = entries_[i];
      if (e.length == 0) break;
      unsigned mask = 0;
      for (uint64_t j = 0; j < std::min(t.length, e.length); ++j)
        if (t.byte(j) == e.byte(j)) mask |= 8u >> j;
      if (mask == 15 || (t.length == 3 && e.length == 3 && mask == 14) || (t.length == 2 && e.length == 2 && mask == 12)) {
        full = true;
        best = i;
      } else if (score(mask) > bestScore) {
        bestScore = score(mask);
        bestMask = mask;
        best = i;
      }
    }
    run = false;
    if (full) {
      location = best;
      type = 15;
    } else if (bestScore > 0 && bestMask != 8 && t.length == 4) {
      location = best;
      type = bestMask;
    } else {
      location = c_;
      type = 0;
    }
    if (n_ != 0 && type == 15 && location == lastWritten_ && pending_ > 0 && pending_ < (lastWritten_ == 0 ? 255u : 5u)) {
      run = true;
      ++pending_;
    }
  }

  // A held-back run is written with the count of the code written last, as the decoder meets it.
  void writeLocation(uint64_t location) {
    const uint64_t u = (uint64_t(1) << k_) - codeCount_;
    if (location < u)
      bits_.write(location, k_);
    else
      bits_.write(location + u, k_ + 1);
  }

  void group(Bytes& out) {
    if (bits_.size() < 64) return;
    const uint64_t g = bits_.take(64);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(g >> shift));
  }

  void encode(const Tuple& t, uint64_t location, unsigned type, bool run, bool last, Bytes& out) {
    if (pending_ != 0) {
      writeLocation(lastWritten_);
      if (pending_ == 1) {
        bits_.write(1, 1);
      } else {
        bits_.write(0b011, 3);
        if (lastWritten_ == 0)
          bits_.write(pending_, 8);
        else
          bits_.write(pending_ > 3 ? pending_ - 4 : pending_, 2);
      }
      pending_ = 0;
      group(out);
    }
    codeCount_ = c_;
    k_ = 1;
    while ((uint64_t(1) << k_) < c_) ++k_;
    if (type == 15) {
      if (last && !run) {
        writeLocation(location);
        bits_.write(1, 1);
      } else {
        pending_ = 1;
      }
    } else if (location == c_) {
      bits_.write(1, 1);
      if (t.length == 1) {
        bits_.write(1, 1);
      } else if (t.length == 2) {
        bits_.write(0b001, 3);
        bits_.write(t.byte(0), 8);
      } else if (t.length == 3) {
        bits_.write(0b0001, 4);
        bits_.write(t.byte(0), 8);
        bits_.write(t.byte(1), 8);
      } else if (t.byte(3) == ' ') {
        bits_.write(0, 4);
        for (int i = 0; i < 3; ++i) bits_.write(t.byte(i), 8);
      } else {
        bits_.write(0b01, 2);
        for (int i = 0; i < 4; ++i) bits_.write(t.byte(i), 8);
      }
    } else {
      writeLocation(location);
      const std::pair<unsigned, std::pair<uint64_t, int>> codes[] = {
          {14, {0b010, 3}}, {7, {0b000, 3}}, {12, {0b0010, 4}}, {3, {0b001100, 6}},
          {6, {0b001101, 6}}, {11, {0b001110, 6}}, {13, {0b001111, 6}}};
      for (const auto& [mask, code] : codes)
        if (mask == type) bits_.write(code.first, code.second);
      for (unsigned pos = 0; pos < 4; ++pos)
        if ((type & (8u >> pos)) == 0) bits_.write(t.byte(pos), 8);
    }
    lastWritten_ = location;
    group(out);
  }

  void update(const Tuple& t, uint64_t l, unsigned type) {
    const bool full = t_ == 15;
    if ((p_ > int64_t(l) || (p_ != 0 && !full)) && l < d_) ++l;
    if (!full && p_ != 0 && c_ < d_ && n_ >= 1) ++c_;
    if (full) {
      uint64_t top = uint64_t(p_) < entries_.size() ? uint64_t(p_) : entries_.size() - 1;
      if (top == c_) --top;
      std::copy_backward(entries_.begin(), entries_.begin() + int64_t(top), entries_.begin() + int64_t(top) + 1);
    } else if (p_ != 0) {
      std::copy_backward(entries_.begin(), entries_.begin() + int64_t(c_) - 1, entries_.begin() + int64_t(c_));
    }
    entries_[0] = t;
    p_ = t.length == 1 ? 0 : int64_t(l);
    t_ = type;
    ++n_;
  }

  uint64_t d_, b_;
  const uint8_t* in_ = nullptr;
  uint64_t size_ = 0, consumed_ = 0, pending_ = 0, lastWritten_ = 0, c_ = 2, n_ = 0, codeCount_ = 2;
  int32_t k_ = 1;
  bool end_ = false;
  int64_t p_ = 1;
  unsigned t_ = 0;
  std::vector<Tuple> entries_, batch_;
  XMatchPro::BitString bits_;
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

// The encoder's streams, bit for bit, are those of the encoder as it first stood: every
// dictionary size, data with many repeats and near-repeats (so that full, partial and run codes
// and both ends of a large dictionary are met), text cut at spaces, and blocks shorter than the
// input.
TEST(XMatchProCompressor, AgreesBitForBitWithTheFirstEncoder) {
  const uint32_t seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const uint64_t dictionaries[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 3072, 4096};
  // Mixed trace records: sync word, length, channel, time stamp, ID and data of 8 to 64 bytes.
  auto records = [&](size_t n) {
    Bytes b;
    uint64_t t = 1700000000000000ULL;
    uint8_t counter = 0;
    while (b.size() < n) {
      t += 100 + rng() % 3000;
      const uint8_t len = uint8_t(rng() % 3 == 0 ? 8 + 4 * (rng() % 15) : 8);
      const uint8_t head[] = {0x55, 0xAA, 0, uint8_t(22 + len), 0, uint8_t(1 + rng() % 2), 0, uint8_t(len > 8 ? 4 : 0)};
      b.insert(b.end(), head, head + 8);
      for (int i = 7; i >= 0; --i) b.push_back(uint8_t(t >> (8 * i)));
      const uint16_t id = uint16_t(0x100 + (rng() % 40) * 0x10);
      const uint8_t frame[] = {uint8_t(rng() % 2), 0, 0, uint8_t(id >> 8), uint8_t(id), len};
      b.insert(b.end(), frame, frame + 6);
      for (uint8_t i = 0; i < len; ++i) b.push_back(i == 0 ? counter++ : (i % 4 == 3 ? uint8_t(rng()) : uint8_t(id + i)));
    }
    b.resize(n);
    return b;
  };
  // Four-byte units drawn from a small pool, some with one byte changed: full and partial
  // matches at every location of the dictionary, and runs.
  auto units = [&](size_t n, size_t pool) {
    std::vector<uint32_t> words(pool);
    for (auto& w : words) w = uint32_t(rng());
    Bytes b;
    while (b.size() < n) {
      uint32_t w = words[rng() % pool];
      if (rng() % 4 == 0) w ^= uint32_t(1 + rng() % 255) << (8 * (rng() % 4));
      const size_t times = rng() % 8 == 0 ? 1 + rng() % 300 : 1;
      for (size_t i = 0; i < times; ++i)
        for (int j = 0; j < 4; ++j) b.push_back(uint8_t(w >> (8 * j)));
      if (rng() % 16 == 0) b.push_back(' ');  // moves the cut by one
    }
    b.resize(n);
    return b;
  };
  auto text = [&](size_t n) {
    static const char* words[] = {"CAN", "  ", "frame", "0x1A2", " ", "ok", "ERROR", "    ", "a", "ab", "abc"};
    std::string s;
    while (s.size() < n) s += std::string(words[rng() % 11]) + (rng() % 3 ? " " : "");
    s.resize(n);
    return bytesOf(s);
  };
  for (int round = 0; round < 160; ++round) {
    const uint64_t d = dictionaries[round % 10];
    const size_t n = 4 + rng() % (round % 4 == 0 ? 40000 : 6000);
    Bytes in;
    switch (round % 5) {
      case 0: in = records(n); break;
      case 1: in = units(n, 2 + rng() % (d + 40)); break;
      case 2: in = text(n); break;
      case 3: in = units(n, 3 * d); break;
      default:
        in.resize(n);
        for (auto& x : in) x = uint8_t(rng() % (2 + round % 7));
    }
    const uint64_t block = rng() % 5 == 0 ? 4 + rng() % n : n;
    ReferenceEncoder first(d, block);
    ASSERT_EQ(compress(in, d, block), first.run(in)) << "round " << round << ", dictionary " << d << ", size " << n
                                                      << ", block " << block;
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

// Trace records as containers carry them, so that full, partial and run codes all occur.
Bytes traceRecords(size_t size) {
  std::mt19937 rng(7);
  Bytes in;
  uint64_t t = 1700000000000000ULL;
  while (in.size() < size) {
    t += 100 + rng() % 900;
    const uint8_t length = (rng() % 3 == 0) ? uint8_t(12 + 4 * (rng() % 13)) : 8;
    const uint8_t head[] = {0x55, 0xAA, 0x00, uint8_t(22 + length), 0x00, uint8_t(1 + rng() % 2), 0x00, 0x00};
    in.insert(in.end(), head, head + 8);
    for (int i = 7; i >= 0; --i) in.push_back(uint8_t(t >> (8 * i)));
    const uint32_t id = 0x100 + (rng() % 12) * 0x10;
    in.insert(in.end(), {uint8_t(rng() % 2), 0x00, 0x00, uint8_t(id >> 8), uint8_t(id), length});
    for (uint8_t i = 0; i < length; ++i) in.push_back(i % 4 == 3 ? uint8_t(rng()) : uint8_t(i % 4 == 1 ? id + i : 0));
  }
  in.resize(size);
  return in;
}

// The largest dictionaries over long blocks: the dictionary fills, entries move from deep
// locations, and the order of locations runs into the start of its array and moves back
// several times within one block. A container's largest block against the slow decoder, and
// blocks four times as long as a round trip (each coder keeps its own dictionary).
TEST(XMatchProDecompressor, LongBlocksAtLargeDictionaries) {
  const Bytes container = traceRecords(65535);
  const Bytes longBlock = traceRecords(4 * 65535);
  for (const uint64_t d : {uint64_t(3072), uint64_t(4096)}) {
    const Bytes stream = compress(container, d);
    ASSERT_EQ(expand(stream, d, container.size()), ReferenceDecoder(d, container.size()).run(stream))
        << "dictionary " << d;
    ASSERT_TRUE(startsWith(expand(compress(longBlock, d), d, longBlock.size()), longBlock)) << "dictionary " << d;
  }
}

}  // namespace XMatchProTest
