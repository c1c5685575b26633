#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/base/MOSTPseudoMsgSettings.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/IIsochronousChannelsTarget.h"
#include "conversion/base/IPseudoMessageSettingsTarget.h"
#include "conversion/base/TraceFileBase.h"
#include "messages/most/StreamingDataAnalyser.h"

class ECLMessage;
class MarkerMessage;
class MessageBase;
class MOST25TraceMessageBase;
class MOST150TraceMessageBase;
class MOST150TraceSyncMessage;

// The MOST image format (IMG): MOST25 and MOST150 traffic of several channels for a MOST data
// analyser, as records (ImgRecords.h) collected in memory and written a block at a time. The
// file has no header; it is a sequence of blocks, all values little-endian:
//
//    0        4  block tag 0x00020000
//    4        4  N, records in the block
//    8     12*N  index: per record its offset in the record area (4) and its time (8)
//    8+12N    4  separator 0x0B0B0B0B
//   12+12N    4  L, bytes of the record area
//   16+12N    L  the records, back to back
//
// A block closes at the 1002nd record or at the first record more than one second after (or
// before) the block's first record; close writes the last one. A time is the count of 100 ns
// units since 1601 of the local wall-clock time in the writer's zone (an empty zone: the host's
// own), the same in the index and in the record.
//
// What is written: MOST25 control and asynchronous data, MOST150 control, packet data, Ethernet
// packets and stream allocations, the bytes of MOST150 stream channels (packets of a packet
// stream, pieces of a raw one), ECL events 6 to 10, and one record per change of a bus's
// light, lock, status bits, SBC or MDC, MPR and node position. Status values, the last bus
// seen and the stream bytes not yet cut carry over into the next file of a split.
//
// Markers are reported to the listeners always; with the MOST pseudo message active they also
// become a control frame of the last MOST bus seen, once the file has started. Messages of IDs
// the format does not take are dropped; ECL events 0 to 5, MOST50 records and frames whose
// counts do not fit their record's fields go to notifyInvalidMessage and are not written.
class ImgFile : public TraceFileBase,
                public ostrelin::IPseudoMessageSettingsTarget,
                public ostrelin::IIsochronousChannelsTarget {
 public:
  static const FormatInfo& formatDescription();

  // Records per block at most.
  static constexpr uint32_t kMaxBlockRecords = 1001;
  // A record more than this after the block's first one starts a new block (µs).
  static constexpr uint64_t kMaxBlockSpan = 1000000;
  // 100 ns units from 1601 to 1970.
  static constexpr uint64_t kEpochOffset = 116444736000000000ULL;

  ImgFile();

  // Writes the block still in memory, then closes as the base does.
  bool close() override;
  // The file's bytes and the block still in memory.
  uint64_t getFileSize() const override;
  void write(const MessageBase& message) override;
  void setTimeZone(const std::string& timeZone) override;

  // The client's MOST pseudo message: when active, markers become control frames of the last
  // MOST bus seen, with these addresses and function.
  void setMostPseudoMsgSettings(const MOSTPseudoMsgSettings& settings) override { pseudoSettings_ = settings; }
  // A MOST image holds no FlexRay frames.
  void setFlexRayPseudoMsgSettings(const FlexRayPseudoMsgSettings& /*settings*/) override {}
  // The widths (decimal, separated by ",") of stream channels that are taken as raw streams at
  // once.
  void setIsochronousChannels(const std::string& text) override { analyser_.setIsochronalChannels(text); }

  // The time of a record written in this writer's zone for a time stamp (UTC µs).
  uint64_t imgTimeOf(uint64_t timeStamp);

 private:
  using StreamingChannel = StreamingDataAnalyser::StreamingChannel;

  // Opens the next record of the block, writing the block first when it is full; the result is
  // the record's time.
  uint64_t beginRecord(uint64_t timeStamp);
  void writeBlock();
  void resetBlock();

  // Each returns whether it wrote a record.
  bool writeMost25Message(const MOST25TraceMessageBase& message);
  void writeMost150Message(const MOST150TraceMessageBase& message);
  bool writeEclMessage(const ECLMessage& message);
  void writeMarker(const MarkerMessage& marker);
  bool writeMost25Status(const MessageBase& message);
  bool writeMost150Status(const MessageBase& message);
  void writeStream(const MOST150TraceSyncMessage& message);
  void cutChunks(StreamingChannel& channel);
  void cutPackets(StreamingChannel& channel);

  std::vector<uint8_t> index_;
  std::vector<uint8_t> data_;
  uint32_t blockRecordCount_ = 0;
  uint64_t blockStartTime_ = 0;
  uint64_t currentTimeStamp_ = 0;
  int32_t mostSpeed_ = 0;

  // The bus status last written, per bus.
  struct Most25Status {
    uint8_t light = 0;
    uint8_t lock = 0;
    uint8_t sbc = 0;
    uint8_t mpr = 0;
  } most25_;
  struct Most150Status {
    uint8_t light = 0;
    uint8_t lock = 0;
    uint8_t status1Bit0 = 0;
    uint8_t status1Bit1 = 0;
    uint8_t mdc = 0;
    uint8_t mpr = 0;
    uint8_t nodePosition = 0;
  } most150_;

  StreamingDataAnalyser analyser_;
  MOSTPseudoMsgSettings pseudoSettings_;

  // The last whole second converted to its local wall-clock second, in µs.
  bool cachedTimeValid_ = false;
  uint64_t cachedSecond_ = 0;
  uint64_t cachedLocalMicros_ = 0;
};
