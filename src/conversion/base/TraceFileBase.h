#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/TimeStampTexts.h"
#include "common/TimeZoneConversion.h"
#include "conversion/base/ConversionFileListener.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/base/OutputFileBuffer.h"

class MessageBase;

// The message IDs a writer takes: read like a std::set<uint16_t>, and with one bit per ID, so
// that the check every message goes through is a single load.
class MessageIdSet {
 public:
  using const_iterator = std::set<uint16_t>::const_iterator;

  MessageIdSet() = default;
  MessageIdSet(std::initializer_list<uint16_t> ids) { insert(ids); }
  MessageIdSet& operator=(std::initializer_list<uint16_t> ids) {
    clear();
    insert(ids);
    return *this;
  }

  std::pair<const_iterator, bool> insert(uint16_t id) {
    bits_[id / 64] |= uint64_t{1} << (id % 64);
    return ids_.insert(id);
  }
  void insert(std::initializer_list<uint16_t> ids) {
    for (const uint16_t id : ids) insert(id);
  }
  size_t erase(uint16_t id) {
    bits_[id / 64] &= ~(uint64_t{1} << (id % 64));
    return ids_.erase(id);
  }
  void clear() {
    bits_.fill(0);
    ids_.clear();
  }

  bool contains(uint16_t id) const { return (bits_[id / 64] >> (id % 64) & 1) != 0; }
  size_t count(uint16_t id) const { return contains(id) ? 1 : 0; }
  const_iterator find(uint16_t id) const { return contains(id) ? ids_.find(id) : ids_.end(); }
  bool empty() const { return ids_.empty(); }
  size_t size() const { return ids_.size(); }
  const_iterator begin() const { return ids_.begin(); }
  const_iterator end() const { return ids_.end(); }

 private:
  std::array<uint64_t, 65536 / 64> bits_{};
  std::set<uint16_t> ids_;
};

// The base of the conversion writers: the output stream and what every writer keeps (its
// format description, the message IDs it takes, the time zone, the time span, the first and
// last time stamps written, its listeners).
//
// A writer's life: constructed (the derived constructor copies its format's description into
// formatInfo_ and fills acceptedMessageIds_) -> configured -> open -> write ... -> close ->
// open again for a further file, or destroyed. The output goes to a temporary file beside the
// path given to open; close renames it to that path only when every byte reached the disk, and
// otherwise removes it and returns false (getLastError says why). A writer destroyed while a
// file is open leaves nothing under the path: writers that finish their file on destruction
// call their own close in their destructor.
//
// The derived writer implements write. The contract it keeps: a message whose ID is not
// accepted is ignored; the first message written after open sets firstTimeStamp_ and
// hasWrittenData_; every message written sets lastTimeStamp_; a message accepted by ID that
// the format cannot carry goes to notifyInvalidMessage and is not written.
//
// A format that is not binary is written in text mode: every LF the writer emits reaches the
// file as CR LF, and the size counts the file's bytes. A binary format's bytes reach the file
// as they are. Writers put whole lines and records through appendText and writeBytes, which
// land in a large buffer that goes to the file in big pieces; stream() is for the rare field
// that is easier to write with the stream (numbers come out in the classic locale).
//
// Time texts: localTimeOf and appendDisplayTime give a time stamp in the writer's zone (the
// conversion's POSIX rule; an empty zone text means UTC), keeping the last second's conversion
// so that the many messages of one second cost one. A writer that overrides setTimeZone calls
// this class's setTimeZone from it.
class TraceFileBase : public ostrelin::IConversionFile {
 public:
  TraceFileBase();
  ~TraceFileBase() override;
  TraceFileBase(const TraceFileBase&) = delete;
  TraceFileBase& operator=(const TraceFileBase&) = delete;

  // Starts a new file at path (an existing file there is replaced when the new one is
  // complete). hasWrittenData_ is cleared whether or not the file could be opened; time
  // stamps, time span and listeners stay. False while a file is open already.
  bool open(const std::string& path) override;
  bool close() override;
  uint64_t getFileSize() const override;
  bool hasData() const override;
  void setTimeZone(const std::string& timeZone) override;
  void setTimeSpan(uint64_t begin, uint64_t end) override {
    timeSpanBegin_ = begin;
    timeSpanEnd_ = end;
  }
  uint64_t getFirstTimeStamp() const override { return firstTimeStamp_; }
  uint64_t getLastTimeStamp() const override { return lastTimeStamp_; }
  const IFormatInfo& getFormatInfo() const override { return formatInfo_; }
  // The same listener may be added twice; it then hears every event twice.
  void addListener(ostrelin::ConversionFileListener* listener) override;
  // Removes the first entry of that listener; nothing when it is absent.
  void removeListener(ostrelin::ConversionFileListener* listener) override;

  bool isOpen() const { return buffer_.isOpen(); }
  // Whether a large file's bytes are written on a thread of their own (OutputFileBuffer), as a
  // conversion asks of the writers on its lanes; off by default.
  void setWriteBehind(bool on) { buffer_.setWriteBehind(on); }
  bool writesBehind() const { return buffer_.writesBehind(); }
  // Waits until every byte written so far is in the file, those the thread writes included;
  // false once the output has failed.
  bool flush() { return !out_.flush().bad() && !buffer_.failed(); }
  // Why the last open or close failed; empty when nothing failed since open.
  const std::string& getLastError() const { return buffer_.errorText(); }
  const std::string& getTimeZone() const { return timeZone_; }
  // The writer's zone's offsets from UTC at the time stamp's second (zoneOffsetsAt). False when
  // the zone text cannot convert it; offsets are then unchanged.
  bool zoneOffsetsOf(uint64_t timeStamp, ZoneOffsets& offsets) const;
  uint64_t getTimeSpanBegin() const { return timeSpanBegin_; }
  uint64_t getTimeSpanEnd() const { return timeSpanEnd_; }

  bool isAcceptedMessage(const MessageBase& message) const;
  // Tells every listener, in the order added, that the message cannot be written.
  void notifyInvalidMessage(const MessageBase& message);

  // Room for the longest text of appendDisplayTime.
  static constexpr size_t kDisplayTimeCapacity = 32;

 protected:
  // The output; writes to it after a failure are dropped and close reports the failure.
  std::ostream& stream() { return out_; }
  void writeBytes(const uint8_t* data, size_t size);
  // A binary record assembled in place, for writers whose records are small and many: room
  // gives a place for up to size bytes at the end of the output, or null after a failure (the
  // record is then dropped, as every write is) or when size is more than the output buffer
  // holds; commitRoom then takes the bytes filled (at most size).
  uint8_t* room(size_t size) { return reinterpret_cast<uint8_t*>(buffer_.room(size)); }
  void commitRoom(size_t filled) { buffer_.commitRoom(filled); }
  // Text as it is, in text mode with each LF stored as CR LF. Like every write, dropped after a
  // failure, which close reports.
  void appendText(std::string_view text);
  // A text line assembled in place, for writers whose lines are short and many: fill(out)
  // writes the line without its line end at out, at most maxSize bytes and none of them an LF,
  // and returns the end of what it wrote; the line reaches the file with the file's line end
  // (CR LF in text mode), as appendText stores it. A line too long for the output buffer is
  // assembled in a scratch line first. Dropped after a failure, like every write.
  template <class Fill>
  void putLine(size_t maxSize, Fill&& fill) {
    if (char* const out = buffer_.room(maxSize + 2)) {
      char* end = fill(out);
      if (buffer_.isTextMode()) *end++ = '\r';
      *end++ = '\n';
      buffer_.commitRoom(static_cast<size_t>(end - out));
      return;
    }
    if (!isOpen() || buffer_.failed()) return;
    longLine_.resize(maxSize + 1);
    char* end = fill(longLine_.data());
    *end++ = '\n';
    appendText(std::string_view(longLine_.data(), static_cast<size_t>(end - longLine_.data())));
  }
  // The calendar fields of the time stamp's whole seconds (UTC microseconds) in the writer's
  // zone. False when the zone text cannot convert them; fields are then unchanged.
  bool localTimeOf(uint64_t timeStamp, std::tm& fields);
  // "DD.MM.YYYY hh:mm:ss.fff", or with tenths "DD.MM.YYYY hh:mm:ss.ffff" (units of 100 us), in
  // the writer's zone: the form of timestampToDisplayString, with its texts for MAX_TIME and a
  // time that cannot be converted. Writes at most kDisplayTimeCapacity bytes; returns how many.
  size_t formatDisplayTime(uint64_t timeStamp, bool tenths, char* out);
  // The same appended to a line buffer (std::string, fmt::memory_buffer).
  template <class Buffer>
  void appendDisplayTime(Buffer& out, uint64_t timeStamp, bool tenths) {
    char text[kDisplayTimeCapacity];
    const size_t size = formatDisplayTime(timeStamp, tenths, text);
    out.append(text, text + size);
  }
  // The file cannot be complete for a reason outside its own writes: close removes it and
  // fails, getLastError gives the reason (unless an earlier failure came first).
  void failOutput(const std::string& reason) { buffer_.failFor(reason); }
  // Replaces bytes written earlier (a length or offset known only at the end).
  bool overwriteBytes(uint64_t offset, const uint8_t* data, size_t size);
  // Tells every listener, in the order added, of a marker written.
  void notifyMarker(uint16_t markerNumber);

  FormatInfo formatInfo_;
  MessageIdSet acceptedMessageIds_;
  std::string timeZone_;
  uint64_t firstTimeStamp_ = 0;  // UTC µs
  uint64_t lastTimeStamp_ = 0;   // UTC µs
  std::vector<ostrelin::ConversionFileListener*> listeners_;
  uint64_t timeSpanBegin_ = 0;
  uint64_t timeSpanEnd_ = 0;
  bool hasWrittenData_ = false;

 private:
  // formatDisplayTime for a second other than the one converted last, or with no calendar time.
  size_t formatDisplayTimeOfNewSecond(uint64_t timeStamp, bool tenths, char* out);

  OutputFileBuffer buffer_;
  std::ostream out_;
  // The last whole second that localTimeOf converted in timeZone_, and its fields.
  bool cachedTimeValid_ = false;
  uint64_t cachedSecond_ = 0;
  std::tm cachedFields_{};
  // The calendar text of those fields ("DD.MM.YYYY hh:mm:ss"), made on first use; 0: not yet.
  uint8_t cachedCalendarSize_ = 0;
  char cachedCalendar_[kCalendarTextCapacity] = {};
  std::string longLine_;  // putLine's lines longer than the output buffer
};
