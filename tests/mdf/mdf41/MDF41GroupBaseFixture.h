#pragma once

// A data group with a fixed record layout for the tests of the group base: the master time
// channel, a 16-bit speed with a linear conversion and a variable-length payload channel.

#include "mdf/mdf41/MDFMsgDGBlockBase_4_10.h"
#include "mdf/mdf41/MDFStreamVLSDChannel.h"
#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mdf41test {

inline uint64_t readU64(const std::string& bytes, uint64_t at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes.at(at + i))) << (8 * i);
  }
  return value;
}

// Link index of a block whose header starts at at.
inline uint64_t linkAt(const std::string& bytes, uint64_t at, int index) { return readU64(bytes, at + 24 + 8 * index); }

inline std::string blockId(const std::string& bytes, uint64_t at) { return bytes.substr(at, 4); }

class TestGroup : public MDFMsgDGBlockBase_4_10 {
public:
  using MDFMsgDGBlockBase_4_10::MDFMsgDGBlockBase_4_10;

  uint64_t addData(const MessageBase&, uint64_t) override { return 0; }
  void writeBlocks(std::ostream& out) override {
    out << *this;
    writeChannels(out);
  }
  bool setup(const MessageBase&) override { return true; }
  void calcChannelPositions(int64_t& position) override { placeChannelsInOrder(position); }

  // Name, source and comment of the channel group, and the time channel.
  void setUpBase(uint32_t dataBytes) {
    getCGBlock().setDataBytes(dataBytes);
    getAcquisitionName().setText("CAN1");
    getAcquisitionSource().setUp(2, 2, "CAN #01", "");
    getGroupComment().setText("<CGcomment><TX>g</TX></CGcomment>");
    createTimeChannel();
  }

  // Record: time, speed (16 bits at byte 8), payload offset (64 bits at byte 10).
  void setUpSignals() {
    setUpBase(18);
    auto speed = std::make_unique<mdf_v4_10::MDFChannel>(false);
    auto cn = std::make_unique<mdf_v4_10::CNBLOCK>(0, 0, 0, 0, 0, 0);
    cn->setByteOffset(8);
    cn->setBitCount(16);
    speed->setCNBlock(std::move(cn));
    speed->setNameBlock(std::make_unique<mdf_v4_10::TXBLOCK>("Speed", 5));
    speed->setCommentBlock(std::make_unique<mdf_v4_10::MDBLOCK>("<CNcomment><TX>v</TX></CNcomment>", 33));
    speed->setUnitBlock(std::make_unique<mdf_v4_10::TXBLOCK>("km/h", 4));
    auto conversion = std::make_unique<mdf_v4_10::MDFChannelConversion>(mdf_v4_10::CCBLOCK::kLinear, "km/h");
    conversion->getCCBlock().setLinear(1.0, 0.5);
    speed->setConversion(std::move(conversion));
    addChannel(std::move(speed));

    auto payload = std::make_unique<mdf41::MDFStreamVLSDChannel>(getRecords().getSink(), getRecords().getBlockLimit());
    auto vcn = std::make_unique<mdf_v4_10::CNBLOCK>(1, 0, 10, 0, 0, 0);
    vcn->setByteOffset(10);
    vcn->setBitCount(64);
    payload->setCNBlock(std::move(vcn));
    payload->setNameBlock(std::make_unique<mdf_v4_10::TXBLOCK>("Payload", 7));
    payload->setCommentBlock(std::make_unique<mdf_v4_10::MDBLOCK>("<CNcomment><TX>p</TX></CNcomment>", 33));
    payload_ = payload.get();
    addChannel(std::move(payload));
  }

  void addSignalRecord(uint64_t time, uint16_t speed, const std::vector<uint8_t>& payload) {
    addTimeStamp(time);
    const uint8_t speedBytes[2] = {static_cast<uint8_t>(speed), static_cast<uint8_t>(speed >> 8)};
    appendRecordBytes(speedBytes, 2);
    const uint64_t offset = payload_->getSignalDataSize();
    uint8_t offsetBytes[8];
    for (int i = 0; i < 8; ++i) {
      offsetBytes[i] = static_cast<uint8_t>(offset >> (8 * i));
    }
    appendRecordBytes(offsetBytes, 8);
    payload_->appendSignalData(payload.data(), static_cast<uint32_t>(payload.size()));
    countRecord();
  }

  mdf41::MDFStreamVLSDChannel* payload() { return payload_; }

private:
  mdf41::MDFStreamVLSDChannel* payload_ = nullptr;
};

} // namespace mdf41test
