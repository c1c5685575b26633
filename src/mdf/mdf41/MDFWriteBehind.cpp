/*
 * Gathers bytes in a stream buffer whose put area is a chunk of the writer, and turns the writer's
 * chunks into appends and in-place replacements on the output. overflow, sync and replaceLater go
 * through take, which hands over what was put and fetches new room; finish hands over the last
 * bytes and waits for the result.
 */
#include "mdf/mdf41/MDFWriteBehind.h"

#include <errno.h>

#include <algorithm>
#include <utility>

namespace mdf41 {

int MDFWriteBehind::Appender::write(uint64_t offset, const char* data, std::size_t size) {
  // Chunks never start behind the end: the stream only appends, and replacements patch bytes
  // given before.
  if (offset > end_) return EIO;
  // The part before end_ patches, the rest appends: with end_ 100, ten bytes at 96 replace four
  // and append six, leaving end_ at 106.
  if (offset < end_) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, end_ - offset));
    if (!output_.replace(offset, reinterpret_cast<const uint8_t*>(data), n)) return EIO;
    data += n;
    size -= n;
  }
  if (size == 0) return 0;
  if (!output_.write(data, size)) return EIO;
  end_ += size;
  return 0;
}

MDFWriteBehind::MDFWriteBehind(Output output, uint64_t position)
    : output_(std::move(output), position), behind_(output_, position, kChunks), stream_(this) {
  take();
}

MDFWriteBehind::~MDFWriteBehind() { finish(); }

bool MDFWriteBehind::take() {
  if (pbase() != nullptr) behind_.advance(static_cast<std::size_t>(pptr() - pbase()));
  std::size_t available = 0;
  char* room = behind_.room(&available);
  setp(room, room + available);
  return room != nullptr;
}

MDFWriteBehind::int_type MDFWriteBehind::overflow(int_type ch) {
  if (!take()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int MDFWriteBehind::sync() { return take() ? 0 : -1; }

MDFWriteBehind::pos_type MDFWriteBehind::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode mode) {
  // Only the position can be asked: the bytes go out in order.
  if (offset != 0 || dir != std::ios_base::cur || (mode & std::ios_base::out) == 0 || pbase() == nullptr) {
    return pos_type(off_type(-1));
  }
  return pos_type(static_cast<off_type>(behind_.position() + static_cast<uint64_t>(pptr() - pbase())));
}

void MDFWriteBehind::replaceLater(uint64_t offset, const uint8_t* data, std::size_t size) {
  // Handing over the put area first makes position() count its bytes, so they can be patched too
  // and the patch follows them.
  if (!take()) return;
  // Only bytes given before can be replaced.
  const uint64_t end = behind_.position();
  if (offset >= end) return;
  behind_.patch(offset, data, static_cast<std::size_t>(std::min<uint64_t>(size, end - offset)));
  take();
}

bool MDFWriteBehind::finish() {
  if (pbase() != nullptr) behind_.advance(static_cast<std::size_t>(pptr() - pbase()));
  // With pbase null, a second finish, such as the destructor's after the caller's, does not
  // advance the same bytes again.
  setp(nullptr, nullptr);
  return behind_.finish() == 0;
}

} // namespace mdf41
