#include "filter/writers/FileWriterCSV.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/TextEncoding.h"
#include "filter/signals/BaseSignal.h"

namespace filewritercsv {

char* putNumber(char* out, uint64_t value) { return std::to_chars(out, out + 20, value).ptr; }

// "00" to "99": two digits per division.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Decimal digits of a value: a sum of comparisons for the values a value's whole part takes (below
// 10^9), without a division.
unsigned digitCount(uint64_t value) {
  unsigned digits = 1 + (value >= 10) + (value >= 100) + (value >= 1000) + (value >= 10000) + (value >= 100000) +
                    (value >= 1000000) + (value >= 10000000) + (value >= 100000000);
  for (uint64_t v = value / 1000000000; v != 0; v /= 10) ++digits;
  return digits;
}

// Thousandths as "<whole>.<three digits>", written in place from the right once the length is
// known: text staged elsewhere and copied in whole would be read back right after its narrow
// stores, which the processor cannot forward.
char* putThousandths(char* out, uint64_t thousandths) {
  const auto fraction = static_cast<unsigned>(thousandths % 1000);
  uint64_t whole = thousandths / 1000;
  char* const end = out + digitCount(whole) + 4;
  char* p = end - 4;
  p[0] = '.';
  p[1] = static_cast<char>('0' + fraction / 100);
  std::memcpy(p + 2, &kDigitPairs[2 * (fraction % 100)], 2);
  while (whole >= 100) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (whole % 100)], 2);
    whole /= 100;
  }
  if (whole >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * whole], 2);
  } else {
    *--p = static_cast<char>('0' + whole);
  }
  return end;
}

char* putText(char* out, const std::string& text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace filewritercsv

// Three decimals, fixed notation, rounded as the exact value rounds; infinities and NaNs as
// "inf", "-inf", "nan". Below 1e9 the thousandths come from the value times 1000, whose
// rounding error stays below 0.0001 of a thousandth: a value not within 0.0002 of a half
// thousandth rounds the same way as the exact value does, on an integer path (the common case:
// raw values times a scale such as 0.25). The others go the general way.
char* FileWriterCSV::putValue(char* out, double value) {
  const double scaled = value * 1000.0;
  if (std::fabs(scaled) < 1.0e12) {
    // Truncated, then to the nearest; the halves go the general way, so no rounding mode counts.
    int64_t thousandths = static_cast<int64_t>(scaled);
    double off = scaled - static_cast<double>(thousandths);
    if (off > 0.5) {
      ++thousandths;
      off = 1.0 - off;
    } else if (off < -0.5) {
      --thousandths;
      off = 1.0 + off;
    }
    if (std::fabs(off) < 0.4998) {
      const uint64_t magnitude = thousandths < 0 ? static_cast<uint64_t>(-thousandths) : static_cast<uint64_t>(thousandths);
      if (thousandths < 0 || (thousandths == 0 && std::signbit(value))) *out++ = '-';
      return filewritercsv::putThousandths(out, magnitude);
    }
  }
  const auto [end, ec] = std::to_chars(out, out + kMaxValueChars, value, std::chars_format::fixed, 3);
  return ec == std::errc() ? end : out;
}

void FileWriterCSV::appendValue(std::string& line, double value) {
  char text[kMaxValueChars];
  line.append(text, putValue(text, value));
}

FileWriterCSV::FileWriterCSV(FileWriterRegistry* registry) : FileWriterBase(".csv", registry) {}

FileWriterCSV::FileWriterCSV(const BaseSignalSet& signals, uint64_t samplingInterval, bool columnLayout,
                             FileWriterRegistry* registry)
    : FileWriterBase(".csv", signals, samplingInterval, registry), columnLayout_(columnLayout) {}

FileWriterCSV::~FileWriterCSV() = default;

bool FileWriterCSV::writeHeader() {
  rowCount_ = 0;
  std::tm t{};
  if (!fileTimeFields(startTime_, t)) {
    logError("FileWriterCSV::writeHeader", name_ + ": File time error! startTime = " + std::to_string(startTime_ / 1000000));
    return false;
  }
  char head[80];
  std::snprintf(head, sizeof head, "Date,%04d-%02d-%02d\nTime,%02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string text = head;
  ordered_.assign(signals_.begin(), signals_.end());
  cached_.assign(ordered_.size(), CachedValue{});
  prefixes_.clear();
  if (columnLayout_) {
    std::string names = "Time Stamp", units = "sec";
    for (BaseSignal* s : ordered_) {
      names += "," + s->getSignalName();
      units += "," + s->getUnit();
      prefixes_.emplace_back(",");
    }
    text += names + "\n" + units + "\n";
  } else {
    for (BaseSignal* s : ordered_) prefixes_.push_back(s->getSignalName() + " [" + utf8ToAnsi(s->getUnit()) + "],");
  }
  shortPrefixes_.assign(prefixes_.size(), {});
  for (size_t i = 0; i < prefixes_.size(); ++i)
    std::memcpy(shortPrefixes_[i].data(), prefixes_[i].data(), std::min(prefixes_[i].size(), kShortPrefix));
  // "Time Stamp,", the seconds and a line end; per signal its prefix, a value and a line end.
  stepBound_ = 11 + 20 + 1 + 1;
  for (const std::string& prefix : prefixes_) stepBound_ += prefix.size() + kMaxValueChars + 1;
  stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
  return true;
}

void FileWriterCSV::writeStep(uint64_t stepTime) {
  using namespace filewritercsv;
  // The step is formatted straight into the output buffer; a step too large for it (thousands
  // of signals) goes through a buffer of its own.
  char* const room = buffer_.room(stepBound_);
  if (room == nullptr && (!buffer_.isOpen() || buffer_.failed())) return;
  if (room == nullptr) line_.resize(stepBound_);
  char* const first = room != nullptr ? room : line_.data();
  char* out = first;
  static constexpr char kTimeStamp[] = "Time Stamp,";
  if (!columnLayout_) {
    std::memcpy(out, kTimeStamp, sizeof kTimeStamp - 1);
    out += sizeof kTimeStamp - 1;
  }
  out = putNumber(out, (stepTime - startSecond_) / 1000000);
  if (!columnLayout_) *out++ = '\n';
  static const std::string kNoValue = " noValue";
  for (size_t i = 0; i < ordered_.size(); ++i) {
    // A value's room follows each prefix in the step's bound: a short prefix goes as one
    // fixed block of its padded copy, without a call.
    if (prefixes_[i].size() <= kShortPrefix) {
      std::memcpy(out, shortPrefixes_[i].data(), kShortPrefix);
      out += prefixes_[i].size();
    } else {
      out = putText(out, prefixes_[i]);
    }
    double value = 0;
    if (!ordered_[i]->readValue(value)) {
      out = putText(out, kNoValue);
    } else {
      CachedValue& cached = cached_[i];
      uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      if (cached.length != 0 && cached.bits == bits) {
        // A value's room follows each prefix: the whole cache entry goes as one fixed block.
        std::memcpy(out, cached.text.data(), kCachedValueChars);
        out += cached.length;
      } else {
        char* const end = putValue(out, value);
        const auto length = static_cast<size_t>(end - out);
        cached.bits = bits;
        cached.length = static_cast<uint8_t>(length <= kCachedValueChars ? length : 0);
        if (cached.length != 0) std::memcpy(cached.text.data(), out, length);
        out = end;
      }
    }
    if (!columnLayout_) *out++ = '\n';
  }
  if (columnLayout_) *out++ = '\n';
  const auto filled = static_cast<size_t>(out - first);
  if (room != nullptr) {
    buffer_.commitRoom(filled);
  } else {
    buffer_.sputn(first, static_cast<std::streamsize>(filled));
  }
}

bool FileWriterCSV::write(uint64_t /*id*/, uint64_t timeStamp, const MessageBase* /*message*/) {
  MutexLocker lock(mutex_);
  if (sizeLimitReached("FileWriterCSV::write")) closeNoLock();
  if (isOpen() && rowCount_ != 0 && !sampledGapFits(timeStamp, stepBound_, "FileWriterCSV::write")) closeNoLock();
  if (!isOpen()) open(timeStamp);
  // A file that could not be opened takes nothing; the next write tries again.
  if (!isOpen()) return false;
  while (rowCount_ == 0 || (samplingInterval_ != 0 && endTime_ + samplingInterval_ < timeStamp)) {
    const uint64_t stepTime = rowCount_ == 0 ? timeStamp : endTime_ + samplingInterval_;
    endTime_ = stepTime;
    writeStep(stepTime);
    ++rowCount_;
  }
  return true;
}
