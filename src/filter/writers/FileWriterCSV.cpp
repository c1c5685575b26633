#include "filter/writers/FileWriterCSV.h"

#include <charconv>
#include <cstdio>

#include "common/TextEncoding.h"
#include "filter/signals/BaseSignal.h"

namespace filewritercsv {

void appendNumber(std::string& line, uint64_t value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  line.append(digits, end);
}

// Three decimals, fixed notation; infinities and NaNs as "inf", "-inf", "nan".
void appendValue(std::string& line, double value) {
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  if (ec == std::errc()) line.append(text, end);
}

}  // namespace filewritercsv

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
  prefixes_.clear();
  if (columnLayout_) {
    std::string names = "Time Stamp", units = "sec";
    for (BaseSignal* s : ordered_) {
      names += "," + s->getDefinition().signal;
      units += "," + s->getUnit();
      prefixes_.emplace_back(",");
    }
    text += names + "\n" + units + "\n";
  } else {
    for (BaseSignal* s : ordered_) prefixes_.push_back(s->getDefinition().signal + " [" + utf8ToAnsi(s->getUnit()) + "],");
  }
  stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
  return true;
}

void FileWriterCSV::writeStep(uint64_t stepTime) {
  using namespace filewritercsv;
  line_.clear();
  const uint64_t seconds = (stepTime - startSecond_) / 1000000;
  if (!columnLayout_) line_ += "Time Stamp,";
  appendNumber(line_, seconds);
  if (!columnLayout_) line_ += '\n';
  for (size_t i = 0; i < ordered_.size(); ++i) {
    line_ += prefixes_[i];
    double value = 0;
    uint64_t time = 0;
    if (ordered_[i]->read(value, time)) {
      appendValue(line_, value);
    } else {
      line_ += " noValue";
    }
    if (!columnLayout_) line_ += '\n';
  }
  if (columnLayout_) line_ += '\n';
  stream_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

bool FileWriterCSV::write(uint64_t /*id*/, uint64_t timeStamp, const MessageBase* /*message*/) {
  MutexLocker lock(mutex_);
  if (sizeLimitReached("FileWriterCSV::write")) closeNoLock();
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
