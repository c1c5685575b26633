#include "messages/containers/XMatchProCompressor.h"

#include <algorithm>

namespace {

// How much a partial match saves, by mask; a higher score wins, equal scores keep the lower
// location. 0 for masks with no code or not worth one.
constexpr int8_t kMaskScore[16] = {0, 0, 0, 3, 0, 0, 3, 6, 1, 0, 0, 5, 4, 5, 7, 0};
// The positions a stored tuple of each length can match on (bit 3 - j for byte j).
constexpr unsigned kLengthMask[8] = {0, 8, 12, 14, 15, 15, 15, 15};

// Dictionaries up to this size are searched entry by entry; larger ones through the index,
// which takes about 40 bytes for each input byte: inputs beyond kLargestIndexed (far beyond
// any container block) are searched entry by entry too.
constexpr uint64_t kLargestScanned = 64;
constexpr uint64_t kLargestIndexed = uint64_t(1) << 20;
constexpr int kIndexBits = 13;

uint64_t hashKey(uint64_t key) { return (key * 0x9E3779B97F4A7C15ULL) >> (64 - kIndexBits); }

}  // namespace

XMatchProCompressor::XMatchProCompressor(uint64_t dictionarySize, uint64_t blockSize)
    : XMatchPro(dictionarySize, blockSize) {}

XMatchProCompressor::~XMatchProCompressor() = default;

void XMatchProCompressor::cutBatch() {
  batchSize_ = 0;
  uint8_t window[4] = {0, 0, 0, 0};  // the last four bytes read in this batch, oldest first
  do {
    Tuple t;
    bool leadingSpace = false;
    bool endedBySpace = false;
    do {
      const uint8_t b = input_[consumed_];
      window[0] = window[1];
      window[1] = window[2];
      window[2] = window[3];
      window[3] = b;
      t.append(b);
      ++consumed_;
      if (t.length == 1 && b == kSpace) leadingSpace = true;
      if (consumed_ >= inputSize_) {
        endOfInput_ = true;
      } else if (b == kSpace) {
        // Runs of spaces stay together in tuples of their own.
        endedBySpace = !(leadingSpace && input_[consumed_] == kSpace);
      }
    } while (t.length < 4 && !endOfInput_ && !endedBySpace && consumed_ < inputSize_);

    // The block's last tuple is completed from the window so that it is four bytes or ends in
    // a space, which every tuple must; the decoder yields those bytes as surplus.
    if (consumed_ == inputSize_ && !endedBySpace && t.length >= 1 && t.length <= 3) {
      for (int i = 0; i < 4 && t.length < 4 && t.lastByte() != kSpace; ++i) t.append(window[i]);
    }
    if (t.length > 0) batch_[batchSize_++] = t;
  } while (consumed_ < inputSize_ && batchSize_ < kBatchTuples);
}

uint64_t XMatchProCompressor::keyOf(int kind, uint64_t packed) {
  const uint64_t w = packed & 0xFFFFFFFFu;
  switch (kind) {
    case kKeyFull: return packed;
    case kKey012: return w & 0xFFFFFFu;
    case kKey123: return w >> 8;
    case kKey023: return w & 0xFFFF00FFu;
    case kKey013: return w & 0xFF00FFFFu;
    case kKey01: return w & 0xFFFFu;
    case kKey23: return w >> 16;
    default: return (w >> 8) & 0xFFFFu;  // kKey12
  }
}

bool XMatchProCompressor::indexes(int kind, uint64_t length) {
  // The bytes a key covers must lie inside the tuple; a lone space is never matched.
  switch (kind) {
    case kKeyFull: case kKey01: return length >= 2;
    case kKey012: case kKey12: return length >= 3;
    default: return length == 4;
  }
}

void XMatchProCompressor::startIndex(uint64_t tuples) {
  // Stamps run on from call to call, so the heads of old calls need no clearing: whatever lies
  // below the first stamp of this call is gone. Before the numbers run out, all start again.
  if (heads_.empty() || uint64_t(nextStamp_) + tuples + 16 >= 0xFFFFFFF0u) {
    heads_.assign(size_t(kKeyKinds) << kIndexBits, 0);
    nextStamp_ = 1;
  }
  base_ = nextStamp_;
  const size_t slots = size_t(tuples) + 4;
  if (packed_.size() < slots) {
    packed_.resize(slots);
    live_.resize(slots);
    chain_.resize(slots * kKeyKinds);
  }
}

void XMatchProCompressor::indexEntry(uint32_t stamp, uint64_t packed) {
  const size_t i = stamp - base_;
  packed_[i] = packed;
  live_[i] = 1;
  const uint64_t length = packed >> 32;
  for (int kind = 0; kind < kKeyKinds; ++kind) {
    if (!indexes(kind, length)) continue;
    uint32_t& head = heads_[(size_t(kind) << kIndexBits) + hashKey(keyOf(kind, packed))];
    chain_[i * kKeyKinds + size_t(kind)] = head;
    head = stamp;
  }
}

uint32_t XMatchProCompressor::findLatest(int kind, uint64_t key, uint32_t floor) const {
  // The chain runs from the latest placement back; entries older than the oldest addressable
  // one are all gone.
  uint32_t s = heads_[(size_t(kind) << kIndexBits) + hashKey(key)];
  while (s >= floor) {
    const size_t i = s - base_;
    if (live_[i] && keyOf(kind, packed_[i]) == key) return s;
    s = chain_[i * kKeyKinds + size_t(kind)];
  }
  return 0;
}

XMatchProCompressor::SearchResult XMatchProCompressor::search(const Tuple& t) {
  SearchResult r;
  const uint64_t count = dictionary_.count();
  const uint64_t tp = Dictionary::pack(t);
  // A full match is the same tuple of two or more bytes; partial codes need four bytes.
  bool full = false;
  unsigned bestMask = 0;
  uint64_t bestLocation = count;

  if (!indexed_) {
    int bestScore = 0;
    if (t.length < 4) {
      if (t.length >= 2)
        for (uint64_t i = 0; i < count; ++i)
          if (dictionary_.packedAt(i) == tp) {
            full = true;
            bestLocation = i;
            break;
          }
    } else {
      for (uint64_t i = 0; i < count; ++i) {
        const uint64_t e = dictionary_.packedAt(i);
        if (e == tp) {
          full = true;
          bestLocation = i;
          break;
        }
        const uint64_t x = (tp ^ e) & 0xFFFFFFFFu;
        const unsigned equal = ((x & 0xFFu) == 0 ? 8u : 0u) | ((x & 0xFF00u) == 0 ? 4u : 0u) |
                               ((x & 0xFF0000u) == 0 ? 2u : 0u) | ((x & 0xFF000000u) == 0 ? 1u : 0u);
        const unsigned mask = equal & kLengthMask[e >> 32];
        if (kMaskScore[mask] > bestScore) {
          bestScore = kMaskScore[mask];
          bestMask = mask;
          bestLocation = i;
        }
      }
    }
    if (!full && (bestScore == 0 || bestMask == 8)) bestLocation = count;
  } else {
    // Through the index: the latest placement is the lowest location. The kinds are asked in
    // the order of their scores; once the better ones have no entry, every entry a key finds
    // matches on exactly that key's bytes.
    const uint32_t floor = std::max(base_, dictionary_.stampAt(count - 1));
    uint32_t found = 0;
    if (t.length >= 2) found = findLatest(kKeyFull, tp, floor);
    if (found) {
      full = true;
    } else if (t.length == 4) {
      const auto either = [&](int a, unsigned maskA, int b, unsigned maskB) {
        const uint32_t sa = findLatest(a, keyOf(a, tp), floor);
        const uint32_t sb = findLatest(b, keyOf(b, tp), floor);
        found = std::max(sa, sb);
        bestMask = sa > sb ? maskA : maskB;
      };
      if ((found = findLatest(kKey012, keyOf(kKey012, tp), floor)) != 0) {
        bestMask = 14;
      } else if ((found = findLatest(kKey123, keyOf(kKey123, tp), floor)) != 0) {
        bestMask = 7;
      } else {
        either(kKey023, 11, kKey013, 13);
        if (!found && (found = findLatest(kKey01, keyOf(kKey01, tp), floor)) != 0) bestMask = 12;
        if (!found) either(kKey23, 3, kKey12, 6);
      }
    }
    if (found) bestLocation = dictionary_.locationOf(found);
  }

  if (full) {
    r.location = bestLocation;
    r.type = kFullMatch;
  } else if (bestLocation < count) {
    r.location = bestLocation;
    r.type = bestMask;
  } else {
    // No usable match, only the first byte, or a short tuple.
    r.location = count;
    r.type = kLiteral;
  }

  if (dictionary_.tuplesInBlock() != 0 && r.type == kFullMatch && r.location == lastWritten_ &&
      pendingRun_ > 0 && pendingRun_ < (lastWritten_ == 0 ? 255u : 5u)) {
    r.run = true;
    ++pendingRun_;
  }
  return r;
}

void XMatchProCompressor::writeLocation(uint64_t location, int32_t k, uint64_t u) {
  // The match flag 0 followed by the location in truncated binary.
  if (location < u)
    bits_.put(location, k);
  else
    bits_.put(location + u, k + 1);
}

void XMatchProCompressor::flushPendingRun() {
  if (pendingRun_ == 0) return;
  // Uses the location code of the count the decoder sees when it meets the run's code.
  writeLocation(lastWritten_, k_, u_);
  if (pendingRun_ == 1) {
    bits_.put(1, 1);  // a single full match
  } else {
    bits_.put(0b011, 3);
    if (lastWritten_ == 0)
      bits_.put(pendingRun_, 8);
    else
      bits_.put(pendingRun_ > 3 ? pendingRun_ - 4 : pendingRun_, 2);
  }
  pendingRun_ = 0;
}

void XMatchProCompressor::encode(const Tuple& t, const SearchResult& r, bool lastOfStream) {
  flushPendingRun();
  const uint64_t count = dictionary_.count();
  locationCodeParameters(count, k_, u_);

  if (r.type == kFullMatch) {
    if (lastOfStream && !r.run) {
      writeLocation(r.location, k_, u_);
      bits_.put(1, 1);
    } else {
      // Held back: the next tuples may extend it into a run. (A last tuple with the run flag
      // was counted into the run just flushed, so this pending run is never written.)
      pendingRun_ = 1;
    }
  } else if (r.location == count) {
    bits_.put(1, 1);
    switch (t.length) {
      case 1:
        bits_.put(0b1, 1);
        break;
      case 2:
        bits_.put(0b001, 3);
        bits_.put(t.byte(0), 8);
        break;
      case 3:
        bits_.put(0b0001, 4);
        bits_.put(t.byte(0), 8);
        bits_.put(t.byte(1), 8);
        break;
      default:
        if (t.byte(3) == kSpace) {
          bits_.put(0b0000, 4);
          for (int i = 0; i < 3; ++i) bits_.put(t.byte(i), 8);
        } else {
          bits_.put(0b01, 2);
          for (int i = 0; i < 4; ++i) bits_.put(t.byte(i), 8);
        }
        break;
    }
  } else {
    writeLocation(r.location, k_, u_);
    switch (r.type) {
      case 14: bits_.put(0b010, 3); break;
      case 7: bits_.put(0b000, 3); break;
      case 12: bits_.put(0b0010, 4); break;
      case 3: bits_.put(0b001100, 6); break;
      case 6: bits_.put(0b001101, 6); break;
      case 11: bits_.put(0b001110, 6); break;
      case 13: bits_.put(0b001111, 6); break;
      default: break;  // search yields no other partial mask
    }
    for (unsigned pos = 0; pos < 4; ++pos)
      if ((r.type & (8u >> pos)) == 0) bits_.put(t.byte(pos), 8);
  }
  lastWritten_ = r.location;
}

void XMatchProCompressor::writeFinalGroup(std::vector<uint8_t>& out) {
  const int32_t left = bits_.count;
  if (out.size() < bits_.written + 8) out.resize(bits_.written + 8);
  if (left == 0) {
    out[bits_.written++] = 0x08;
    return;
  }
  // The last bits, padded with zero bits to 32 or 64.
  const int32_t groupBits = left <= 32 ? 32 : 64;
  const uint64_t group = bits_.bits << (64 - left);
  for (int32_t i = 0; i < groupBits / 8; ++i) out[bits_.written++] = uint8_t(group >> (56 - 8 * i));
}

int XMatchProCompressor::process(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out) {
  if (const int e = checkParameters()) return e;

  input_ = begin;
  const uint64_t available = (begin != nullptr && end > begin) ? uint64_t(end - begin) : 0;
  // A shorter input is one complete block: its last tuple is completed at its end.
  inputSize_ = std::min<uint64_t>(available, blockSize_);
  const bool indexed = dictionarySize_ > kLargestScanned && inputSize_ <= kLargestIndexed;
  indexed_ = indexed;
  if (indexed) {
    startIndex(inputSize_);
    dictionary_.reset(dictionarySize_, true, base_);
    indexEntry(base_, dictionary_.packedAt(1));
    indexEntry(base_ + 1, dictionary_.packedAt(0));
  } else {
    dictionary_.reset(dictionarySize_);
  }
  consumed_ = 0;
  endOfInput_ = false;
  pendingRun_ = 0;
  lastWritten_ = 0;
  locationCodeParameters(dictionary_.count(), k_, u_);
  // Codes take at most nine bits a byte of input (and the completed last tuple and padding a
  // few bytes more); the writer grows the output if ever needed, and it is cut back at the end.
  bits_ = BitWriter{};
  bits_.out = &out;
  bits_.written = out.size();
  out.resize(out.size() + inputSize_ + inputSize_ / 8 + 64);

  while (consumed_ < inputSize_ && !endOfInput_) {
    cutBatch();
    for (size_t i = 0; i < batchSize_; ++i) {
      const Tuple& t = batch_[i];
      const SearchResult r = search(t);
      const bool lastOfStream = i + 1 == batchSize_ && (endOfInput_ || consumed_ >= inputSize_);
      if (!r.run || lastOfStream) encode(t, r, lastOfStream);
      dictionary_.update(t, r.location, r.type);
      if (indexed) {
        if (dictionary_.lastRemoved() != Dictionary::kNoStamp) live_[dictionary_.lastRemoved() - base_] = 0;
        indexEntry(dictionary_.nextStamp() - 1, Dictionary::pack(t));
      }
    }
  }
  if (indexed) nextStamp_ = dictionary_.nextStamp();
  writeFinalGroup(out);
  out.resize(bits_.written);
  return NO_ERROR;
}
