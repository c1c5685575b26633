#pragma once

#include "mdf/mdf41/MDFMsgDGBlockBase_4_10.h"
#include "mdf/mdf41/MDFStreamVLSDChannel.h"
#include "mdf/v4_10/MDFChannel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

class MessageBase;

// The common base of the bus-logging data groups: one group per record kind of one logger
// channel, laid out after the ASAM MDF bus-logging convention.
//
// Record: bytes 0-7 the time stamp (ns), then the members of the frame, little-endian, each
// exactly as wide as its channel; the record length N is fixed per group. A payload of variable
// length lives in the signal data of the payload channel (a 32-bit length, then the bytes) and
// the record holds the 64-bit offset of that value.
//
// Channel group: record id 1, flags bus event and plain bus event, path separator ".";
// acquisition name "<bus><c>" (c the group's channel, 0-based), source "<bus> #<c+1, 2 digits>"
// of source type bus, comment with the network name and channel c + 1.
// Channels: the master time channel, then the composed frame channel "<group>" (byte array of
// 8 N - 64 bits at byte 8), whose children are the members "<group>.<member>" chained in table
// order; a maximum-length payload's data link names its length member, a variable-length
// payload is the last member and links its signal data.
//
// Blocks behind the time channel: frame channel, members in list order, payload channel and its
// signal data. calcChannelPositions (one of the three variants) and writeBlocks keep that order.
class MDFMsgDGBlockBusLoggingBase_4_10 : public MDFMsgDGBlockBase_4_10 {
public:
  ~MDFMsgDGBlockBusLoggingBase_4_10() override;

  // Base blocks, frame channel, members, then the payload channel with its signal data.
  void writeBlocks(std::ostream& out) override;

  // The output file that records and payload values go to as they come (borrowed; null keeps
  // them in memory). Call this one rather than the data-group base's, which knows no payloads.
  void setSinks(std::ostream* sink);
  // A write of records or payload values to the output file failed.
  bool hasDataWriteFailed() const;

  const std::string& getNetworkName() const { return networkName_; }
  const std::string& getGroupName() const { return groupName_; }
  mdf_v4_10::MDFChannel& getFrameChannel() { return frameChannel_; }
  mdf41::MDFStreamVLSDChannel* getDataBytesChannel() const { return dataBytesChannel_.get(); }

protected:
  // networkName: the channel's name, written into the group comment. sink and blockLimit: see
  // MDFMsgDGBlockBase_4_10; the payload values use the same.
  MDFMsgDGBlockBusLoggingBase_4_10(const LogInstance* creator, std::string networkName, std::ostream* sink,
                                   std::size_t blockLimit);

  // The common set-up: channel c, channel group, comment, time channel, acquisition name and
  // source, and the frame channel for records of dataBytes bytes.
  void setupGroup(std::string_view busName, std::string_view groupName, uint32_t dataBytes, uint8_t busType,
                  uint8_t channel);
  // What a member of whole bytes holds: an unsigned little-endian number, a byte array of fixed
  // size (addresses), or a payload: a maximum-length byte array whose length is the member
  // placed just before it.
  enum class ByteMember { Number, ByteArray, Payload };
  // A member of byteCount whole bytes at byteOffset, which moves on by byteCount.
  void addByteChannel(uint32_t& byteOffset, std::string_view shortName, uint32_t byteCount,
                      std::string_view description,
                      std::unique_ptr<mdf_v4_10::MDFChannelConversion> conversion = nullptr,
                      ByteMember kind = ByteMember::Number);
  // A member of bitCount bits from bit bitOffset of byte byteOffset; bitOffset moves on.
  void addBitChannel(uint32_t byteOffset, uint8_t& bitOffset, std::string_view shortName, uint8_t bitCount,
                     std::string_view description,
                     std::unique_ptr<mdf_v4_10::MDFChannelConversion> conversion = nullptr);
  // The variable-length payload member (the record holds byteCount offset bytes at byteOffset).
  void addVLSDDataChannel(uint32_t& byteOffset, std::string_view shortName, uint32_t byteCount,
                          std::string_view description);
  // A value-to-text conversion for a member, with its physical range.
  static std::unique_ptr<mdf_v4_10::MDFChannelConversion> makeValueTable(
      std::string_view unit, std::initializer_list<std::pair<double, std::string_view>> entries, double rangeMax);
  // The table of a "Dir" member: 0 "Rx", 1 "Tx", 2 "TxRq" (a transmit request).
  static std::unique_ptr<mdf_v4_10::MDFChannelConversion> makeDirectionTable() {
    return makeValueTable("Dir", {{0, "Rx"}, {1, "Tx"}, {2, "TxRq"}}, 2);
  }

  // The three placements of the channels behind the time channel.
  void calcMemberPositions(int64_t& position);
  void calcMemberPositionsWithLengthLinks(int64_t& position);
  void calcMemberPositionsWithVLSD(int64_t& position);

  // The members of a record composed in place (startRecord), little-endian, in member order.
  class RecordFields {
  public:
    explicit RecordFields(uint8_t* at) : at_(at) {}
    // A value of width bytes (at most 8).
    RecordFields& value(uint64_t value, std::size_t width) {
      for (std::size_t i = 0; i < width && i < 8; ++i) at_[i] = static_cast<uint8_t>(value >> (8 * i));
      at_ += width;
      return *this;
    }
    RecordFields& bytes(const uint8_t* data, std::size_t count) {
      if (count != 0) std::memcpy(at_, data, count);
      at_ += count;
      return *this;
    }
    // Members left zero.
    RecordFields& skip(std::size_t count) {
      at_ += count;
      return *this;
    }

  private:
    uint8_t* at_;
  };
  // The record's 8-byte offset of a new payload value, then the value into the signal data;
  // nothing without a payload channel.
  void appendPayload(RecordFields& record, const uint8_t* data, uint32_t length) {
    if (!dataBytesChannel_) {
      return;
    }
    record.value(dataBytesChannel_->getSignalDataSize(), 8);
    dataBytesChannel_->appendSignalData(data, length);
  }
  // The same for data that holds 64 bytes however few the payload has (a CAN frame's data);
  // without a payload channel the offset member is written as zero, so that it may follow
  // startFilledRecord.
  void appendPayloadFrom64(RecordFields& record, const uint8_t* data, uint32_t length) {
    if (!dataBytesChannel_) {
      record.value(0, 8);
      return;
    }
    record.value(dataBytesChannel_->getSignalDataSize(), 8);
    dataBytesChannel_->appendSignalDataFrom64(data, length);
  }
  // Counts the record and adds recordBytes + payloadBytes to the size; returns that sum.
  uint64_t finishRecord(uint64_t recordBytes, uint64_t payloadBytes) {
    countRecord();
    addSize(recordBytes + payloadBytes);
    return recordBytes + payloadBytes;
  }

  // The message's text form, for the set-up error line.
  static void writeMessageToStream(std::ostream& out, const MessageBase& message);
  // Logs "cannot cast message " and the message's text under method.
  void logCannotCast(std::string_view method, const MessageBase& message) const;

private:
  mdf_v4_10::MDFChannel frameChannel_;
  std::unique_ptr<mdf41::MDFStreamVLSDChannel> dataBytesChannel_;
  std::string networkName_;
  std::string groupName_;
  std::ostream* sink_;
  std::size_t blockLimit_;
};

namespace mdf41 {

// The channel-group comment of a bus-logging group: network name and channel (c + 1), both
// escaped, elements separated by CR LF.
std::string createBusLoggingGroupComment(std::string_view networkName, uint8_t channel);

} // namespace mdf41
