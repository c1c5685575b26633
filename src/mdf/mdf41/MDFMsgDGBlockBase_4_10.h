#pragma once

#include "common/LogInstance.h"
#include "mdf/mdf41/MDFDataStream.h"
#include "mdf/v4_10/CGBLOCK.h"
#include "mdf/v4_10/DGBLOCK.h"
#include "mdf/v4_10/MDBLOCK.h"
#include "mdf/v4_10/MDFChannel.h"
#include "mdf/v4_10/TXBLOCK.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

class MessageBase;

// One data group of an MDF 4.1 file with exactly one channel group, the base of every bus- and
// signal-logging group.
//
// Record: bytes 0-7 the time stamp in nanoseconds since the file's start (unsigned,
// little-endian), then the group's payload; no record id, no invalidation bytes. The CG's data
// bytes count the whole record, its cycle count the records.
//
// Records go to the group's data stream (MDFDataStream): with an output sink attached they are
// written to the file in bounded blocks as they come, otherwise they stay in memory.
//
// Placed at S (calcFilePositions), blocks in this order, each on a multiple of 8:
//   DG (64) -> records: one DT block, or the data lists of the blocks already written and the
//   last DT -> CG (104) -> acquisition name TX -> acquisition source SI, its TX (and MD)
//   -> group comment MD -> time channel "time axis" -> the subclass's channels
// DG links: next DG (behind the last channel, 0 for the last group), first CG, data; CG links:
// first channel (the time channel), acquisition name, source, comment. writeBlocks writes the
// same order, so links and offsets agree.
//
// Life: built by its manager and set up from the first message (setup), fed by addData, placed
// and written once at close, then cleared. Converting thread only.
class MDFMsgDGBlockBase_4_10 : public LogInstance {
public:
  // The log identity is the creator's (its manager's). sink: the output file, borrowed, or null
  // to keep the records in memory.
  explicit MDFMsgDGBlockBase_4_10(const LogInstance* creator, std::ostream* sink = nullptr,
                                  std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  virtual ~MDFMsgDGBlockBase_4_10();
  MDFMsgDGBlockBase_4_10(const MDFMsgDGBlockBase_4_10&) = delete;
  MDFMsgDGBlockBase_4_10& operator=(const MDFMsgDGBlockBase_4_10&) = delete;

  // One trace message as one record; the bytes it adds to the size, 0 when the message does
  // not belong to the group.
  virtual uint64_t addData(const MessageBase& message, uint64_t timeStamp) = 0;
  // The base blocks (writeBaseBlocks), then the subclass's channels.
  virtual void writeBlocks(std::ostream& out) = 0;
  // Sets the group up from its first message; false when it cannot be.
  virtual bool setup(const MessageBase& message) = 0;
  // Places the channels other than the time channel from position, advancing it.
  virtual void calcChannelPositions(int64_t& position) = 0;

  // Takes the channel and adds its length to the size.
  void addChannel(std::unique_ptr<mdf_v4_10::MDFChannel> channel);
  // Starts a record with 8 time-stamp bytes, in memory order.
  void addTimeStamp(const uint8_t* bytes);
  // Starts a record with the time stamp in nanoseconds, written little-endian.
  void addTimeStamp(uint64_t nanoseconds);
  // Starts a record of recordBytes bytes (at least 8) in place at the end of the records, zeroed,
  // with the time stamp in nanoseconds written little-endian into bytes 0-7; gives the place of
  // byte 8 for the rest of the record.
  uint8_t* startRecord(uint64_t nanoseconds, std::size_t recordBytes) {
    uint8_t* record = records_.startItem(recordBytes);
    for (int i = 0; i < 8; ++i) {
      record[i] = static_cast<uint8_t>(nanoseconds >> (8 * i));
    }
    return record + 8;
  }
  // The same for a record whose bytes 8 to recordBytes - 1 the caller writes, every one: they
  // are not zeroed first.
  uint8_t* startFilledRecord(uint64_t nanoseconds, std::size_t recordBytes) {
    uint8_t* record = records_.startFilledItem(recordBytes);
    for (int i = 0; i < 8; ++i) {
      record[i] = static_cast<uint8_t>(nanoseconds >> (8 * i));
    }
    return record + 8;
  }
  // Appends count bytes to the current record; returns count.
  std::size_t appendRecordBytes(const uint8_t* data, std::size_t count);
  // Appends count zero bytes to the current record.
  void appendZeroBytes(std::size_t count);
  // Counts one more record in the CG.
  void countRecord() { cgBlock_.setCycleCount(cgBlock_.getCycleCount() + 1); }
  // Forgets the records (after the file is written).
  void clearData();
  // The master channel "time axis": 64-bit unsigned nanoseconds, linear conversion 1e-9 to s.
  void createTimeChannel();
  // The acquisition source: a bus of the SI bus type named "<busName> #<channel + 1, at least two
  // digits>"; its length is added to the size.
  void setUpBusSource(std::string_view busName, uint8_t busType, uint8_t channel);
  // The same with the whole name given.
  void setUpBusSource(uint8_t busType, const std::string& name);

  // Places the group from position (a multiple of 8) and sets every link; position ends behind
  // the group's last block.
  void calcFilePositions(int64_t& position);
  void setLastDGBlock(bool last) { lastGroup_ = last; }
  bool isLastDGBlock() const { return lastGroup_; }
  uint64_t getSize() const { return size_; }
  void addSize(uint64_t bytes) { size_ += bytes; }
  void setSize(uint64_t bytes) { size_ = bytes; }

  uint8_t getChannel() const { return channel_; }
  void setChannel(uint8_t channel) { channel_ = channel; }
  uint32_t getIdentifier() const { return identifier_; }
  void setIdentifier(uint32_t identifier) { identifier_ = identifier; }

  // The output file records go to (borrowed; null keeps them in memory).
  void setSink(std::ostream* sink) { records_.setSink(sink); }
  // A write of records to the sink failed.
  bool hasWriteFailed() const { return records_.failed(); }

  mdf_v4_10::DGBLOCK& getDGBlock() { return dgBlock_; }
  mdf_v4_10::CGBLOCK& getCGBlock() { return cgBlock_; }
  const mdf_v4_10::CGBLOCK& getCGBlock() const { return cgBlock_; }
  mdf_v4_10::TXBLOCK& getAcquisitionName() { return acquisitionName_; }
  mdf_v4_10::MDFChannelSource& getAcquisitionSource() { return acquisitionSource_; }
  mdf_v4_10::MDBLOCK& getGroupComment() { return groupComment_; }
  mdf_v4_10::MDFChannel& getTimeChannel() { return timeChannel_; }
  mdf41::MDFDataStream& getRecords() { return records_; }
  const mdf41::MDFDataStream& getRecords() const { return records_; }
  const std::vector<std::unique_ptr<mdf_v4_10::MDFChannel>>& getChannels() const { return channels_; }

  friend // The base blocks (writeBaseBlocks).
std::ostream& operator<<(std::ostream& out, const MDFMsgDGBlockBase_4_10& group);

protected:
  // DG, records, CG, acquisition name, source, comment and time channel, each with padding.
  void writeBaseBlocks(std::ostream& out) const;
  // The usual channel placement: every channel in list order with data link 0, the last one
  // without a next link. Variable-length channels place their signal data behind them.
  void placeChannelsInOrder(int64_t& position);
  // Every channel in list order (variable-length ones with their signal data).
  void writeChannels(std::ostream& out) const;
  // The blocks and their order as the subclass placed them: the channels in list order.
  std::vector<std::unique_ptr<mdf_v4_10::MDFChannel>>& channels() { return channels_; }

private:
  mdf_v4_10::DGBLOCK dgBlock_;
  mdf41::MDFDataStream records_;
  mdf_v4_10::CGBLOCK cgBlock_;
  mdf_v4_10::TXBLOCK acquisitionName_;
  mdf_v4_10::MDFChannelSource acquisitionSource_;
  mdf_v4_10::MDBLOCK groupComment_;
  mdf_v4_10::MDFChannel timeChannel_;
  std::vector<std::unique_ptr<mdf_v4_10::MDFChannel>> channels_;
  uint8_t channel_ = 0;
  uint32_t identifier_ = 0;
  bool lastGroup_ = false;
  uint64_t size_ = 0;
};

// The base blocks (writeBaseBlocks).
std::ostream& operator<<(std::ostream& out, const MDFMsgDGBlockBase_4_10& group);
