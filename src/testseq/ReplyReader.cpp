/*
 * Turns a byte source into the numbers and texts of a reply. Numbers and texts both go through
 * readExact, which collects partial reads until a field is whole. A new failure is recorded by
 * fail, which keeps the reason for the caller. A text reads its length as a number first and is
 * converted only once all its bytes are there.
 */
#include "testseq/ReplyReader.h"

#include <algorithm>
#include <cstring>

#include "testseq/Windows1252.h"

namespace testseq {

ReadResult BufferSource::readSome(char* buffer, size_t size, size_t& got, int& /*error*/) {
  if (bytes_.empty()) return ReadResult::Closed;
  got = std::min(size, bytes_.size());
  std::memcpy(buffer, bytes_.data(), got);
  bytes_.remove_prefix(got);
  return ReadResult::Ok;
}

bool ReplyReader::fail(std::string why) {
  failed_ = true;
  problem_ = std::move(why);
  return false;
}

bool ReplyReader::readExact(char* out, size_t size) {
  // After a failure the position within the reply is no longer known, so nothing more is read and
  // the first problem text stays.
  if (failed_) return false;
  size_t done = 0;
  while (done < size) {
    size_t got = 0;
    int error = 0;
    switch (source_.readSome(out + done, size - done, got, error)) {
      case ReadResult::Ok:
        done += got;
        break;
      case ReadResult::Closed:
        return fail("the server closed the connection");
      case ReadResult::TimedOut:
        return fail("no reply within the time-out");
      case ReadResult::Failed:
        return fail("receive failed: " + std::string(std::strerror(error)) + " (" + std::to_string(error) + ")");
    }
  }
  return true;
}

bool ReplyReader::readNumber(uint32_t& value) {
  unsigned char b[4];
  if (!readExact(reinterpret_cast<char*>(b), sizeof b)) return false;
  // The most significant byte comes first: 00 00 01 40 gives 320. Widening each byte before its
  // shift keeps the top one from overflowing a signed int.
  value = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  return true;
}

bool ReplyReader::readText(std::string& text) {
  text.clear();
  uint32_t length = 0;
  if (!readNumber(length)) return false;
  if (length > limits_.maxTextBytes)
    return fail("a text of " + std::to_string(length) + " bytes is longer than the limit of " +
                std::to_string(limits_.maxTextBytes));
  // Grows with the bytes that really arrive, so a length that is announced but never sent
  // costs nothing.
  std::string raw;
  constexpr size_t kChunk = 64 * 1024;
  while (raw.size() < length) {
    const size_t before = raw.size();
    // A length of 100000 is taken in two steps, 65536 and then 34464 bytes.
    const size_t step = std::min<size_t>(kChunk, length - before);
    raw.resize(before + step);
    if (!readExact(raw.data() + before, step)) return false;
  }
  text = toWindows1252(raw);
  return true;
}

bool ReplyReader::acceptCount(uint32_t count) {
  if (failed_) return false;
  if (count > limits_.maxRecords)
    return fail("a count of " + std::to_string(count) + " records is above the limit of " +
                std::to_string(limits_.maxRecords));
  return true;
}

}  // namespace testseq
