#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/OutputFileBuffer.h"
#include "conversion/base/TraceFileBase.h"
#include "messages/most/StreamingDataAnalyser.h"

class MessageBase;
class MOST150TraceSyncAllocMessage;
class MOST150TraceSyncMessage;

// The MOST150 streaming-channel divider (M150STREAM): takes the synchronous data records of a
// MOST150 trace apart per connection label and writes the raw byte stream of each handled
// channel into files of its own, beside the name given to open (that file itself is never
// created). Only label 187 is handled.
//
// Files per allocation period of a channel with label L, number n (the first n for which
// neither the data file nor the info file exists yet):
//   ChannelLabel_<L>_#<n>.m150stream       the channel's frames in record order, nothing else
//   ChannelLabel_<L>_#<n>_(2).m150stream   roll-over files once a file holds more than the
//   ChannelLabel_<L>_#<n>_(3).m150stream   roll-over size (1 GiB) after a record; a roll-over
//   ...                                    name that exists already is continued, its bytes kept
//   ChannelLabel_<L>_#<n>_info.txt         "File <path of the first data file>:",
//                                          "ChannelLabel: <L>", "ChannelWidth: <W>",
//                                          "Channel allocated at <time>",
//                                          "Channel deallocation at <time>"  (CR LF line ends)
// A time is "YYYYMMDD_hhmmss.uuuuuu" in UTC, "???" when no allocation record gave it.
//
// An allocation record (state 12) of a handled label ends the channel's open period and starts
// a new one at once, before any data; a deallocation record (state 13) only notes its time,
// which the period's info file shows when the period ends (next allocation or close). Data of a
// label without an open period starts one.
//
// Every file is written under a temporary name and appears under its own only when complete: a
// data file when it rolls over or its period ends, the info file when its period ends and its
// data file is in place. A file that could not be written completely is not left behind, the
// period's info file is then not written, and close reports the first failure (getErrorText).
// The writer itself has no output of its own: its size is 0 and it never has data.
//
// Calling order: construction, open (the folder), write ..., close; open again for further
// files in another folder, or destruction, which removes what is still unfinished.
class MOST150StreamingChannelDividerFile : public TraceFileBase {
 public:
  static const FormatInfo& formatDescription();

  // Files roll over once they hold more than this after a record.
  static constexpr uint64_t kRollOverSize = 0x40000000;
  // The connection label of the one channel written.
  static constexpr uint16_t kHandledLabel = 187;

  MOST150StreamingChannelDividerFile();
  ~MOST150StreamingChannelDividerFile() override;

  // Takes the folder of the path for the files made from now on; a path without a folder
  // means the current folder. Creates nothing; always true.
  bool open(const std::string& path) override;
  // Ends every open period (in label order). False when any file since open could not be
  // written completely.
  bool close() override;
  void write(const MessageBase& message) override;

  // The first failure since open, with the file and the system's reason; empty when none.
  const std::string& getErrorText() const { return errorText_; }
  const std::string& getBaseFolder() const { return baseFolder_; }

  // For tests: a smaller roll-over size.
  void setRollOverSize(uint64_t bytes) { rollOverSize_ = bytes; }

  // The name of the roll-over file that follows a data file: only the file-name part of the
  // path is examined, so a folder with "(" in it changes nothing.
  static std::string rollOverName(const std::string& dataPath, const std::string& extension);
  // "???" for 0, else the UTC time as "YYYYMMDD_hhmmss.uuuuuu".
  static std::string timeText(uint64_t timeStamp);

 private:
  // The open period of a channel.
  struct OpenChannel {
    std::unique_ptr<OutputFileBuffer> data;
    std::string dataName;       // the data file being written (changes at roll-over)
    std::string firstDataName;  // the period's first data file, named in the info file
    std::string infoName;
    uint32_t width = 0;
    bool dataFailed = false;  // a data file of the period was not completed
  };

  void handleAllocation(const MOST150TraceSyncAllocMessage& record);
  void handleSyncData(const MOST150TraceSyncMessage& record);
  void openChannelFiles(uint16_t label, uint32_t width);
  void closeChannel(uint16_t label);
  // Renames the channel's current data file into place; notes a failure.
  bool finishDataFile(OpenChannel& channel);
  void rollOver(OpenChannel& channel);
  // Starts a data file at name; with appendExisting the bytes of a file already there come first.
  bool startDataFile(OpenChannel& channel, const std::string& name, bool appendExisting);
  void noteFailure(const std::string& text);
  bool isHandledLabel(uint16_t label) const { return handledLabels_.count(label) != 0; }

  std::string baseFolder_;
  StreamingDataAnalyser collector_;
  std::set<uint16_t> handledLabels_;
  std::map<uint16_t, OpenChannel> channels_;
  std::map<uint16_t, uint64_t> allocationTimes_;
  std::map<uint16_t, uint64_t> deallocationTimes_;
  uint64_t rollOverSize_ = kRollOverSize;
  bool seenSyncData_ = false;
  std::string errorText_;
};
