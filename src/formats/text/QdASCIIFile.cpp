#include "formats/text/QdASCIIFile.h"

#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/text/MessageCast.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"

// Named, not anonymous: the library builds in unity mode.
namespace qdasciifile {

// Copies size bytes of text to out with each CR and LF written as ".", in one pass.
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
    // The last bytes in a block that ends with the text: the bytes it shares with the one
    // before come out the same.
    if (at != size) copyBlock(size - kBlock);
    return;
  }
#endif
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    out[i] = c == '\r' || c == '\n' ? '.' : c;
  }
}

}  // namespace qdasciifile

const FormatInfo& QdASCIIFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".txt");
    info.setId("QDASC");
    info.setBinary(false);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "Ostrelin ASCII Format"}, {"en", "Ostrelin ASCII Format"}});
    info.setSupportedChannels({CH_MOST150_CTRL, CH_MOST150_MEP, CH_MOST150_MDP, CH_MOST25_CTRL, CH_MOST25_MDP, CH_CAN,
                               CH_SERIAL, CH_ETHERNET, CH_MII, CH_FLEXRAY, CH_LIN, CH_ANALOG_IN, CH_DIGITAL_IN,
                               CH_CCPXCP, CH_GPS, CH_ECL, CH_TTY});
    return info;
  }();
  return description;
}

std::string QdASCIIFile::headerText() {
  return "Ostrelin-ASCII-Format Ostrelin Tavrelo v" + MessageTextFormatter::getTextFormatVersion();
}

QdASCIIFile::QdASCIIFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  // No accepted IDs: every message gets its line.
}

void QdASCIIFile::write(const MessageBase& message) {
  const bool marker = message.getMessageId() == MSGID_MARKER;
  // A file that only markers would open stays empty, and such markers name no file.
  if (marker && !hasWrittenData_) return;
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    const SystemMessage header(SYSMSG_VERSION, headerText(), firstTimeStamp_);
    line_.clear();
    formatter_.format(header, line_);
    writeLine();
    hasWrittenData_ = true;
  }
  line_.clear();
  formatter_.format(message, line_);
  writeLine();
  lastTimeStamp_ = message.getTimeStamp();
  if (marker) {
    if (const auto* markerMessage = messageAs<MarkerMessage>(message))
      notifyMarker(markerMessage->getMarkerNumber());
  }
}

void QdASCIIFile::setTimeZone(const std::string& timeZone) {
  TraceFileBase::setTimeZone(timeZone);
  formatter_.setFormatterTimeZone(timeZone);
}

void QdASCIIFile::writeText(std::string text) { appendText(text); }

bool QdASCIIFile::setTimeStampDigits(uint8_t digits) {
  if (digits > 6) return false;
  formatter_.setTimeStampDecimals(digits);
  return true;
}

void QdASCIIFile::setTimeStampFractionDigits(int32_t digits) {
  if (digits >= 0 && digits <= 6) setTimeStampDigits(static_cast<uint8_t>(digits));
}

void QdASCIIFile::writeLine() {
  // Recorded texts (configuration data, GPS sentences, names) may carry line ends; inside a
  // line they would start a line without a time column. The line goes straight into the
  // output with them replaced, in the one pass that copies it.
  const char* const text = line_.data();
  const size_t size = line_.size();
  putLine(size, [text, size](char* out) {
    qdasciifile::copyAsOneLine(out, text, size);
    return out + size;
  });
}
