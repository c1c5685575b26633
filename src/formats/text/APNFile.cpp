#include "formats/text/APNFile.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/ShortCopy.h"
#include "conversion/text/MessageCast.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace apnfile {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
// "DD.MM.YYYY hh:mm:ss.ffff": where the fraction digits of a calendar time end.
constexpr size_t kFractionEnd = 24;
// The most bytes of a record assembled at a time: one bit each in a 64-bit mask.
constexpr size_t kPiece = 64;
// Bytes the masks are taken over at a time.
constexpr size_t kChunk = 16;

// Which bytes of a piece are LF, CR or a lead byte of a stamped line (0xAA, 0xBB): bit i for
// byte i.
struct ByteClasses {
  uint64_t lf = 0;
  uint64_t cr = 0;
  uint64_t lead = 0;
};

// The classes of count bytes (1 to 64) at from, read only inside them,
// and the bytes copied to to on the way.
inline ByteClasses classifyCopying(const uint8_t* from, size_t count, uint8_t* to) {
  ByteClasses classes;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i aa = _mm_set1_epi8(static_cast<char>(0xAA));
  const __m128i bb = _mm_set1_epi8(static_cast<char>(0xBB));
  // Lanes below half hold bytes from 0, lanes from half hold bytes from at.
  const auto add = [&](__m128i bytes, size_t half, size_t at) {
    const auto bitsOf = [&](__m128i equal) {
      const auto lanes = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(equal)));
      const uint64_t low = lanes & ((uint64_t{1} << half) - 1);
      return low | ((lanes >> half) << at);
    };
    classes.lf |= bitsOf(_mm_cmpeq_epi8(bytes, lf));
    classes.cr |= bitsOf(_mm_cmpeq_epi8(bytes, cr));
    classes.lead |= bitsOf(_mm_or_si128(_mm_cmpeq_epi8(bytes, aa), _mm_cmpeq_epi8(bytes, bb)));
  };
  if (count >= kChunk) {
    const auto chunk = [&](size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), bytes);
      add(bytes, 0, at);
    };
    for (size_t at = 0; at + kChunk <= count; at += kChunk) chunk(at);
    if (count % kChunk != 0) chunk(count - kChunk);
  } else {
    uint64_t low = 0;
    uint64_t high = 0;
    size_t half = 1;
    if (count >= 8) {
      half = 8;
      std::memcpy(&low, from, 8);
      std::memcpy(&high, from + count - 8, 8);
      std::memcpy(to, &low, 8);
      std::memcpy(to + count - 8, &high, 8);
    } else if (count >= 4) {
      half = 4;
      uint32_t first = 0;
      uint32_t second = 0;
      std::memcpy(&first, from, 4);
      std::memcpy(&second, from + count - 4, 4);
      std::memcpy(to, &first, 4);
      std::memcpy(to + count - 4, &second, 4);
      low = first | static_cast<uint64_t>(second) << 32;
    } else if (count >= 2) {
      half = 2;
      uint16_t first = 0;
      uint16_t second = 0;
      std::memcpy(&first, from, 2);
      std::memcpy(&second, from + count - 2, 2);
      std::memcpy(to, &first, 2);
      std::memcpy(to + count - 2, &second, 2);
      low = first | static_cast<uint64_t>(second) << 16;
    } else {
      to[0] = from[0];
      low = from[0] | static_cast<uint64_t>(from[0]) << 8;
    }
    add(_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)), half, count - half);
  }
#else
  std::memcpy(to, from, count);
  for (size_t at = 0; at < count; ++at) {
    const uint64_t bit = uint64_t{1} << at;
    if (from[at] == kLf) classes.lf |= bit;
    if (from[at] == kCr) classes.cr |= bit;
    if (from[at] == 0xAA || from[at] == 0xBB) classes.lead |= bit;
  }
#endif
  return classes;
}

// The serial record behind a message of the serial ID. The exact class is checked first: the
// general cast walks both bases of the record class and costs more than the rest of a short
// record's work.
inline const SerialDataTraceMessage* asSerialRecord(const MessageBase& message) {
  if (typeid(message) == typeid(SerialDataTraceMessage)) return static_cast<const SerialDataTraceMessage*>(&message);
  return messageAs<SerialDataTraceMessage>(message);
}

}  // namespace apnfile

const FormatInfo& APNFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension("_APN.txt");
    info.setId("APN");
    info.setBinary(true);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "APN ASCII Format"}, {"en", "APN ASCII Format"}});
    info.setSupportedChannels({CH_SERIAL});
    return info;
  }();
  return description;
}

APNFile::APNFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_.insert(MSGID_SERIAL);
  acceptedMessageIds_.insert(MSGID_MARKER);
}

void APNFile::write(const MessageBase& message) {
  // Serial records, the bulk, skip the look-up in the accepted set, which holds their ID.
  const uint16_t id = message.getMessageId();
  if (id != MSGID_SERIAL && !isAcceptedMessage(message)) return;
  if (id == MSGID_MARKER) {
    // Markers only name the file; one before the first serial record names none.
    if (!hasWrittenData_) return;
    if (const auto* marker = messageAs<MarkerMessage>(message)) notifyMarker(marker->getMarkerNumber());
    return;
  }
  const auto* serial = apnfile::asSerialRecord(message);
  if (serial == nullptr) return;
  const uint64_t timeStamp = message.getTimeStamp();
  if (!hasWrittenData_) {
    firstTimeStamp_ = timeStamp;
    hasWrittenData_ = true;
  }
  const std::string& data = serial->getData();
  if (data.empty()) return;

  writeRecord(reinterpret_cast<const uint8_t*>(data.data()), data.size(), timeStamp);
  lastTimeStamp_ = timeStamp;
}

void APNFile::setTimeZone(const std::string& timeZone) {
  TraceFileBase::setTimeZone(timeZone);
  stampSecondValid_ = false;
}

void APNFile::makeStamp(uint64_t timeStamp) {
  uint32_t tenths = static_cast<uint32_t>(timeStamp % 1000000U) / 100U;
  for (size_t at = sizeof fraction_; at > 0; --at) {
    fraction_[at - 1] = static_cast<char>('0' + tenths % 10);
    tenths /= 10;
  }
  // Most records of a serial line share their second: its text is made once and only the
  // fraction digits change, put into each copy in the output.
  const uint64_t second = timeStamp / 1000000U;
  if (stampSecondValid_ && second == stampSecond_) return;
  stampSize_ = formatDisplayTime(timeStamp, true, stamp_);
  // Only a calendar time has the fraction in its place; the texts for other times are made anew.
  stampSecondValid_ = stampSize_ == apnfile::kFractionEnd && stamp_[apnfile::kFractionEnd - 5] == '.';
  stampSecond_ = second;
  stamp_[stampSize_++] = ' ';
}

void APNFile::writeRecord(const uint8_t* data, size_t size, uint64_t timeStamp) {
  // A long record goes in pieces, each assembled in one place of the output. The line rules
  // between records are those inside one, so a piece ends as a record would; all pieces
  // carry the record's time.
  bool made = false;
  for (size_t at = 0; at < size; at += apnfile::kPiece)
    writePiece(data + at, std::min(apnfile::kPiece, size - at), timeStamp, made);
}

void APNFile::writePiece(const uint8_t* data, size_t size, uint64_t timeStamp, bool& made) {
  // Room for the bytes and the most time texts they can hold: one where the piece begins and
  // one per three bytes behind it (CR LF lead). Each time text is copied whole, its full array,
  // so that the copy has a fixed size; what follows overwrites the rest.
  uint8_t* const begin = room(size + (size / 3 + 2) * sizeof stamp_);
  const uint8_t last = data[size - 1];
  const bool lineStart = lineStart_;
  const bool crPending = crPending_;
  // The stream ends at a line start when it ends with CR LF: inside this piece, or with a
  // piece that is the LF alone after a CR.
  lineStart_ = last == apnfile::kLf && (size >= 2 ? data[size - 2] == apnfile::kCr : crPending);
  crPending_ = last == apnfile::kCr;
  if (begin == nullptr) return;  // the output failed: the bytes are dropped, close says so

  // Most pieces hold no line start: all their bytes go in one copy, made as they are classified.
  // A line begins at byte i after CR LF: bytes i - 2 and i - 1 of the piece, or of the bytes
  // before it for the first two (CR LF there, or CR there and LF first here).
  const apnfile::ByteClasses classes = apnfile::classifyCopying(data, size, begin);
  const uint64_t before = lineStart ? 1U : 0U;
  uint64_t stamps =
      classes.lead & ((classes.lf << 1) | before) & ((classes.cr << 2) | (crPending ? 2U : 0U) | before);
  if (stamps == 0) {
    commitRoom(size);
    return;
  }

  // The bytes before the first line start are in place; the rest go behind the time texts.
  if (!made) {
    makeStamp(timeStamp);
    made = true;
  }
  size_t copied = static_cast<size_t>(__builtin_ctzll(stamps));
  uint8_t* out = begin + copied;
  for (;;) {
    std::memcpy(out, stamp_, sizeof stamp_);
    if (stampSecondValid_) {
      // Byte by byte, as fraction_ was made: a wider load of narrower stores stalls.
      uint8_t* const fraction = out + apnfile::kFractionEnd - sizeof fraction_;
      for (size_t i = 0; i < sizeof fraction_; ++i) fraction[i] = static_cast<uint8_t>(fraction_[i]);
    }
    out += stampSize_;
    stamps &= stamps - 1;
    const size_t next = stamps == 0 ? size : static_cast<size_t>(__builtin_ctzll(stamps));
    copyShort(out, data + copied, next - copied);
    out += next - copied;
    copied = next;
    if (stamps == 0) break;
  }
  commitRoom(static_cast<size_t>(out - begin));
}
