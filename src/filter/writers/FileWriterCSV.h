#pragma once

#include <array>
#include <string>
#include <vector>

#include "filter/writers/FileWriterBase.h"

// CSV output of a complex filter: the values of its signals, step by step, as text with line
// feeds. Two lines of date and time (UTC) of the file's start, then per step either a block of
// lines (the default: "Time Stamp,<seconds>", then "<signal name> [<unit>],<value>" per
// signal, the unit in Windows-1252) or one row (column layout: a heading of names and units,
// then "<seconds>,<value>,..."). Seconds count whole seconds from the file's start second;
// values have three decimals; a signal without a value reads " noValue".
//
// The first write after a file is opened writes a step at its time; with a sampling interval,
// every later write writes the steps of the interval grid that lie strictly before its time,
// all with the values as they are at that write.
class FileWriterCSV : public FileWriterBase {
 public:
  explicit FileWriterCSV(FileWriterRegistry* registry);
  FileWriterCSV(const BaseSignalSet& signals, uint64_t samplingInterval, bool columnLayout,
                FileWriterRegistry* registry);
  ~FileWriterCSV() override;

  void setColumnLayout(bool on) { columnLayout_ = on; }
  // A value as the files carry it: three decimals, "inf", "-inf" or "nan".
  static void appendValue(std::string& line, double value);
  // The same at out, which has room for kMaxValueChars; returns the end of the text.
  static constexpr size_t kMaxValueChars = 400;
  static char* putValue(char* out, double value);

  bool write(uint64_t id, uint64_t timeStamp, const MessageBase* message) override;
  bool writeHeader() override;
  bool updateHeader() override { return true; }

 private:
  void writeStep(uint64_t stepTime);

  bool columnLayout_ = false;
  uint64_t rowCount_ = 0;
  // Per signal, made by writeHeader: the text before its value ("Speed [km/h]," or ",").
  std::vector<std::string> prefixes_;
  static constexpr size_t kShortPrefix = 32;
  std::vector<std::array<char, kShortPrefix>> shortPrefixes_;  // the prefixes padded, for one copy
  std::vector<BaseSignal*> ordered_;
  // Per signal, the text of the value it had at the last step: most signals keep their value
  // from one step to the next, and a kept value is copied rather than formatted again.
  static constexpr size_t kCachedValueChars = 24;
  struct CachedValue {
    uint64_t bits = 0;    // the value's bit pattern, so that -0 and NaNs compare as written
    uint8_t length = 0;   // 0: nothing cached
    std::array<char, kCachedValueChars> text{};
  };
  std::vector<CachedValue> cached_;
  size_t stepBound_ = 0;  // the most bytes a step takes, made by writeHeader
  std::string line_;      // a step too large for the output buffer; its storage is kept
};
