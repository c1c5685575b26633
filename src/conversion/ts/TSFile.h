#pragma once

#include <cstdint>
#include <memory>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "messages/most/StreamingDataAnalyser.h"

class MessageBase;

// Writer of the conversion format "TS" for one MOST150 stream channel (one connection label):
// the file is a plain sequence of 188-byte transport-stream packets in recording order, with
// no header and no trailer.
//
// The bytes come from the analyser that the creating DynamicTSFileCreator feeds with every
// stream record and shares with each writer it creates. In the channel's buffer every packet
// is preceded by one marker byte 0xFD and is 188, 196 or 206 bytes long; the longer ones carry
// 8 or 18 bytes of their own in front of the transport-stream packet, so the file gets their
// last 188 bytes. Bytes before a packet's marker and between one packet's end and the next
// marker are dropped.
//
// On every stream data record given to write, the writer takes every complete packet of its
// channel out of the buffer, so packets that were buffered before the writer existed are
// written at its first write; the start of an incomplete packet stays buffered for the next
// record. A packet's time is that of the record that delivered its last byte; the first packet
// written since open gives the first time stamp, and every stream data record the last one.
// While no file is open (between the parts of a split) the packets wait in the buffer.
//
// The creator reads every record first and reports those it cannot read; this writer only
// skips them. Used on the converting thread only, like its creator, with which it shares the
// analyser without a lock.
class TSFile : public TraceFileBase {
 public:
  static constexpr size_t kPacketBytes = 188;

  TSFile(std::shared_ptr<StreamingDataAnalyser> analyser, uint16_t label);
  ~TSFile() override;

  void write(const MessageBase& message) override;

  uint16_t getChannelLabel() const { return label_; }

  // The description of the format "TS", the same for the creator and each of its writers.
  static const FormatInfo& formatDescription();

 private:
  // Writes the complete packets of a channel that is ready and keeps the rest of its buffer.
  // False when it neither searched for a marker nor wrote a packet.
  bool takePackets(StreamingDataAnalyser::StreamingChannel& channel);

  std::shared_ptr<StreamingDataAnalyser> analyser_;
  uint16_t label_;
};
