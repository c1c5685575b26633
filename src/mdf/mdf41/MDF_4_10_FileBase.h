#pragma once

#include "common/LogInstance.h"
#include "conversion/base/IMdfWriterSettings.h"
#include "conversion/base/TraceFileBase.h"
#include "mdf/mdf41/MDFWriteBehind.h"
#include "mdf/v4_10/HDBLOCK.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The frame of an MDF 4.10 file written by the MDF 4.1 writers, as a stream that never holds
// the file in memory:
//
//   0    ID (64)
//   64   HD (104): links first DG, first FH, 0, 0, first EV, comment = 168
//   168  the header comment TX, padded to a multiple of 8
//   ...  data blocks (DT, SD) of the data groups and the marker events (EV, name TX, comment
//        MD), written while messages arrive; each event's next link is set when the next one
//        is written
//   ...  at close: FH, its MD comment, then the data groups' own blocks (DG, data lists, last
//        data blocks, CG, CN, ...)
//
// open writes ID, a provisional HD and the header comment; close appends the rest and then
// rewrites the HD with its final links and times. What goes out while messages arrive (data
// blocks, events) goes through blockStream(), written on a thread of its own (MDFWriteBehind)
// until close takes the output back. Nothing is held per record or per marker, so
// memory does not grow with the file. Every block starts at a multiple of 8. The
// file goes to a temporary name and is renamed only when close has stored every byte
// (TraceFileBase); a writer destroyed without close leaves nothing under the path.
//
// Life: constructed -> configured (time-zone text, logger name, listeners) -> open
// -> write ... -> close -> open again for a further file, or destroyed. Converting thread only.
class MDF_4_10_FileBase : public TraceFileBase, public LogInstance, public ostrelin::IMdfWriterSettings {
public:
  // The fixed start of every file.
  static constexpr uint64_t kHeaderBlockPosition = 64;
  static constexpr uint64_t kHeaderCommentPosition = 168;

  ~MDF_4_10_FileBase() override;

  bool open(const std::string& path) override;
  // Appends the closing blocks (writeHeader, writeDGBlocks), rewrites the HD and renames the
  // file into place. False, with an error line, when anything could not be stored.
  bool close() override;

  void setLoggerName(const std::string& loggerName) override { loggerName_ = loggerName; }
  const std::string& getLoggerName() const { return loggerName_; }
  // The bus-logging writer has no side files and no per-mainboard settings.
  void setOutputFolder(const std::string&) override {}
  void setClientProperties(const IClientProperties*) override {}
  void setMainboardNumber(uint32_t) override {}

  // Marker events written to the file so far.
  uint64_t getMarkerCount() const { return markerCount_; }

  // The header comment text (a TX block at 168).
  static const std::string& headerCommentText();

protected:
  MDF_4_10_FileBase();

  // Writes FH, its comment and the markers behind the data written so far and fills the HD's
  // file-history and event links; nextBlockPosition_ ends behind them.
  virtual void writeHeader() = 0;
  // Writes the data groups from nextBlockPosition_ and fills the HD's data-group link.
  virtual void writeDGBlocks() = 0;
  // Whether any record or payload block failed to reach the file.
  virtual bool hasDataWriteFailed() const { return false; }

  // The HD as it is rewritten at close.
  mdf_v4_10::HDBLOCK& headerBlock() { return hdBlock_; }
  // Where data blocks and events go while the file is open (its position counts every byte
  // given); the output itself once close took it back.
  std::ostream& blockStream() { return writingBehind_ ? writeBehind_->stream() : stream(); }
  // Replaces bytes given to blockStream before, in order with what was given.
  void replaceBlockBytes(uint64_t offset, const uint8_t* data, std::size_t size);

  // The chain of marker events in the file: where the first and the last start.
  uint64_t firstMarkerPosition_ = 0;
  uint64_t lastMarkerPosition_ = 0;
  uint64_t markerCount_ = 0;
  uint64_t nextBlockPosition_ = 0;
  std::string loggerName_;

private:
  mdf_v4_10::HDBLOCK hdBlock_;
  // From open to close; kept until the next open, as the groups of the file hold its stream.
  std::unique_ptr<mdf41::MDFWriteBehind> writeBehind_;
  bool writingBehind_ = false;
};
