#include "messages/XMatchProCompressor.h"

#include <algorithm>

namespace {

// How much a partial match saves; a higher score wins, equal scores keep the lower location.
int maskScore(unsigned mask) {
  switch (mask) {
    case 14: return 7;
    case 7: return 6;
    case 11: return 5;
    case 13: return 5;
    case 12: return 4;
    case 3: return 3;
    case 6: return 3;
    case 8: return 1;
    default: return 0;  // no code, or not worth one
  }
}

// Bit 3 - j set where byte j exists in both tuples and is equal (j below t's length).
unsigned matchMask(const XMatchPro::Tuple& t, const XMatchPro::Tuple& e) {
  unsigned mask = 0;
  const uint64_t common = std::min(t.length, e.length);
  for (uint64_t j = 0; j < common; ++j)
    if (t.byte(j) == e.byte(j)) mask |= 8u >> j;
  return mask;
}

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

XMatchProCompressor::SearchResult XMatchProCompressor::search(const Tuple& t) {
  SearchResult r;
  const uint64_t count = dictionary_.count();
  bool full = false;
  int bestScore = 0;
  unsigned bestMask = 0;
  uint64_t bestLocation = count;
  for (uint64_t i = 0; i < count && !full; ++i) {
    const Tuple& e = dictionary_.at(i);
    if (e.length == 0) break;
    const unsigned mask = matchMask(t, e);
    if (mask == 15 || (t.length == 3 && e.length == 3 && mask == 14) ||
        (t.length == 2 && e.length == 2 && mask == 12)) {
      full = true;
      bestLocation = i;
    } else if (maskScore(mask) > bestScore) {
      bestScore = maskScore(mask);
      bestMask = mask;
      bestLocation = i;
    }
  }

  if (full) {
    r.location = bestLocation;
    r.type = kFullMatch;
  } else if (bestScore > 0 && bestMask != 8 && t.length == 4) {
    r.location = bestLocation;
    r.type = bestMask;
  } else {
    // No usable match, only the first byte, or a short tuple (partial codes need four bytes).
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
    bits_.write(location, k);
  else
    bits_.write(location + u, k + 1);
}

void XMatchProCompressor::emitFullGroup(std::vector<uint8_t>& out) {
  if (bits_.size() < 64) return;
  const uint64_t group = bits_.take(64);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(group >> shift));
}

void XMatchProCompressor::flushPendingRun(std::vector<uint8_t>& out) {
  if (pendingRun_ == 0) return;
  // Uses the location code of the count the decoder sees when it meets the run's code.
  writeLocation(lastWritten_, k_, u_);
  if (pendingRun_ == 1) {
    bits_.write(1, 1);  // a single full match
  } else {
    bits_.write(0b011, 3);
    if (lastWritten_ == 0)
      bits_.write(pendingRun_, 8);
    else
      bits_.write(pendingRun_ > 3 ? pendingRun_ - 4 : pendingRun_, 2);
  }
  pendingRun_ = 0;
  emitFullGroup(out);
}

void XMatchProCompressor::encode(const Tuple& t, const SearchResult& r, bool lastOfStream,
                                 std::vector<uint8_t>& out) {
  flushPendingRun(out);
  const uint64_t count = dictionary_.count();
  locationCodeParameters(count, k_, u_);

  if (r.type == kFullMatch) {
    if (lastOfStream && !r.run) {
      writeLocation(r.location, k_, u_);
      bits_.write(1, 1);
    } else {
      // Held back: the next tuples may extend it into a run. (A last tuple with the run flag
      // was counted into the run just flushed, so this pending run is never written.)
      pendingRun_ = 1;
    }
  } else if (r.location == count) {
    bits_.write(1, 1);
    switch (t.length) {
      case 1:
        bits_.write(0b1, 1);
        break;
      case 2:
        bits_.write(0b001, 3);
        bits_.write(t.byte(0), 8);
        break;
      case 3:
        bits_.write(0b0001, 4);
        bits_.write(t.byte(0), 8);
        bits_.write(t.byte(1), 8);
        break;
      default:
        if (t.byte(3) == kSpace) {
          bits_.write(0b0000, 4);
          for (int i = 0; i < 3; ++i) bits_.write(t.byte(i), 8);
        } else {
          bits_.write(0b01, 2);
          for (int i = 0; i < 4; ++i) bits_.write(t.byte(i), 8);
        }
        break;
    }
  } else {
    writeLocation(r.location, k_, u_);
    switch (r.type) {
      case 14: bits_.write(0b010, 3); break;
      case 7: bits_.write(0b000, 3); break;
      case 12: bits_.write(0b0010, 4); break;
      case 3: bits_.write(0b001100, 6); break;
      case 6: bits_.write(0b001101, 6); break;
      case 11: bits_.write(0b001110, 6); break;
      case 13: bits_.write(0b001111, 6); break;
      default: break;  // search yields no other partial mask
    }
    for (unsigned pos = 0; pos < 4; ++pos)
      if ((r.type & (8u >> pos)) == 0) bits_.write(t.byte(pos), 8);
  }
  lastWritten_ = r.location;
  emitFullGroup(out);
}

void XMatchProCompressor::writeFinalGroup(std::vector<uint8_t>& out) {
  const int32_t left = bits_.size();
  if (left == 0) {
    out.push_back(0x08);
    return;
  }
  const int32_t groupBits = left <= 32 ? 32 : 64;
  bits_.write(0, groupBits - left);
  while (!bits_.empty()) out.push_back(uint8_t(bits_.take(8)));
}

int XMatchProCompressor::process(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out) {
  if (const int e = checkParameters()) return e;

  dictionary_.reset(dictionarySize_);
  input_ = begin;
  const uint64_t available = (begin != nullptr && end > begin) ? uint64_t(end - begin) : 0;
  // A shorter input is one complete block: its last tuple is completed at its end.
  inputSize_ = std::min<uint64_t>(available, blockSize_);
  consumed_ = 0;
  endOfInput_ = false;
  pendingRun_ = 0;
  lastWritten_ = 0;
  locationCodeParameters(dictionary_.count(), k_, u_);
  bits_.clear();

  while (consumed_ < inputSize_ && !endOfInput_) {
    cutBatch();
    for (size_t i = 0; i < batchSize_; ++i) {
      const Tuple& t = batch_[i];
      const SearchResult r = search(t);
      const bool lastOfStream = i + 1 == batchSize_ && (endOfInput_ || consumed_ >= inputSize_);
      if (!r.run || lastOfStream) encode(t, r, lastOfStream, out);
      dictionary_.update(t, r.location, r.type);
    }
  }
  writeFinalGroup(out);
  return NO_ERROR;
}
