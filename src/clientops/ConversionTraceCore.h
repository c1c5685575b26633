#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConversionFileContainer;
class ConversionRunHost;
class ConversionSet;
class MessageBase;
struct TraceFileSelection;

// The trace data of one conversion: the selected trace files of all modules (or cluster
// members) merged by time and written into every output file of the set, span by span.
//
// Set-up: the set's channels that the device lacks are dropped; in an offline cluster whose
// data the client sorted into one trace (first block from the "client" module), the channels
// are matched by their cluster numbers with mainboard number 0, on a copy of the set, so the
// caller's set stays fit for the next run; the writer manager makes the set's writers (its
// failure is the last error); the conversion log file is opened; an Eso trace output is
// validated once against the recorded configuration backups (error 43 stops the run); the
// sequencer is initialised over the client's loggers (failure: 32 with the sequencer's
// errors, else 53).
// Loop: every message goes to the writers of the spans holding its time (containers unpacked,
// each inner message taking the container's module); a change of time zone splits the files
// at the new zone's midnights; where the recorded configuration changes and an output needs
// it (XQDT), the backups the sequencer names are fetched and handed to those outputs (error
// 60 with the backup's name when that fails); progress every 250 ms (the listeners hear each new percentage); a cancel leaves the loop
// after the current message. A message the sequencer fails to deliver ends the run with the entry
// (38, "NULL message in " + source) and the critical flag. With a resume message, everything up
// to it (same time: also other content of that time) is skipped.
// End: the log file is closed (deleted when empty), the output files closed and named; the
// sequencer's errors join the error list; an interruption (code 6 in the list) hands the last
// written message to the private listeners so that the run can be resumed.
//
// The sequencer reads and decodes on a thread of its own (SequencerReadAhead), a few batches
// ahead of the routing; its state at each message comes with the message. Each output writes on
// a thread of its own (ConversionPipeline), in the order of the routing; the routing waits for
// the writers before it splits or closes outputs or changes their settings, and the writers
// have written everything before the log file is closed and the outputs are named. The loop's
// end, a failure and a cancel stop that reading before the sequencer's errors are collected;
// after a cancel they may include those of records read ahead but not written, and the writers
// stop at the message they are writing.
//
// A failure or a cancel leaves no output under a final name for data that was not complete:
// the output writer discards a cancelled conversion's open files; a failed run closes them the
// same way. Either way the error list names the outputs that were complete (entry 32,
// kCompleteOutputsText); after a failure the failure's own entry comes first, then every output
// that was lost, by the final name it would have had, when there is more to say than the last
// error tells.
class ConversionTraceCore {
 public:
  static constexpr const char* kLogTag = "KRNXClient::convertTraceData";
  static constexpr uint64_t kProgressIntervalMs = 250;
  static constexpr int32_t kErrorInterrupted = 6;
  static constexpr const char* kFallbackZone = "UTC0";
  // The text of the error-list entry (32) that names the outputs a failed or cancelled run left
  // complete under their final names, one per line after it.
  static constexpr const char* kCompleteOutputsText = "Complete outputs:\n";

  explicit ConversionTraceCore(ConversionRunHost& host) : host_(host) {}

  // True when the trace part ended normally (also without trace blocks, and after a cancel).
  bool convertTraceData(ConversionSet& set, const TraceFileSelection& selection, const std::string& folder,
                        bool& critical, const MessageBase* resume);
  // After a run that ended normally and was not cancelled: each channel of the set of which no
  // file holds a record ("CAN #2 of mainboard 26: no record of it was written (BLF)") and each
  // format that wrote no file ("GPX: no file was written (for CAN #1 of mainboard 26)").
  const std::vector<std::string>& unproducedOutputs() const { return unproduced_; }
  // What unproducedOutputs holds for the set and the run's files.
  static std::vector<std::string> unproducedOutputsOf(const ConversionSet& set, const ConversionFileContainer& files);

 private:
  ConversionRunHost& host_;
  std::vector<std::string> unproduced_;
};
