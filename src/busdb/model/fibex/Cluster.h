#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/fibex/BitNumbering.h"

namespace KRNXClientParser::FIBEX {

// A FIBEX CLUSTER: its bus (PROTOCOL), speed, bit numbering and the first channel it names.
// Made only through the subclass of a reader's bus; each subclass accepts its own protocol.
class Cluster : public MappedAbstractReferrableNoChilds {
 public:
  // PROTOCOL codes; there is no 3.
  static constexpr int32_t kCan = 0;
  static constexpr int32_t kFlexRay = 1;
  static constexpr int32_t kLin = 2;
  static constexpr int32_t kNoProtocol = 4;

  ~Cluster() override;

  // A known bit-counting policy and protocol.
  bool isValid() const override;

  int64_t getSpeed() const { return speed_; }
  void setSpeed(int64_t speed) { speed_ = speed; }
  // The ID-REF of the first CHANNEL-REF of the last CHANNEL-REFS (when it has one).
  const std::string& getChannelRef() const { return channelRef_; }
  void setChannelRef(const std::string& channelRef) { channelRef_ = channelRef; }
  // Every channel the cluster names (the ID-REF of each CHANNEL-REF of its CHANNEL-REFS), in
  // document order: a FlexRay cluster names channel A and channel B.
  const std::vector<std::string>& getChannelRefs() const { return channelRefs_; }
  void addChannelRef(const std::string& channelRef) { channelRefs_.push_back(channelRef); }
  int32_t getProtocol() const { return protocol_; }
  void setProtocol(int32_t protocol) { protocol_ = protocol; }
  int32_t getBitCountingPolicy() const { return bitNumbering_.getBitCountingPolicy(); }
  void setBitCountingPolicy(int32_t policy) { bitNumbering_.setBitCountingPolicy(policy); }
  bool getIsHighLowBitOrder() const { return bitNumbering_.getIsHighLowBitOrder(); }
  void setIsHighLowBitOrder(bool highLow) { bitNumbering_.setIsHighLowBitOrder(highLow); }
  const BitNumbering& getBitNumbering() const { return bitNumbering_; }

  // "CAN" 0, "FlexRay" 1, "LIN" 2, any other text 4 (exact comparison).
  static int32_t protocolFromText(std::string_view text);

  // The cluster's BitNumbering::normalize and adjust.
  int64_t normalizeBitPosition(int64_t position, int64_t length, bool littleEndian) const {
    return bitNumbering_.normalize(position, length, littleEndian);
  }
  int64_t adjustBitPosition(int64_t position, bool littleEndian) const {
    return BitNumbering::adjust(position, littleEndian);
  }

 protected:
  explicit Cluster(int32_t typeId);

 private:
  int64_t speed_ = 0;
  std::string channelRef_;
  std::vector<std::string> channelRefs_;
  BitNumbering bitNumbering_;
  int32_t protocol_ = kNoProtocol;
};

}  // namespace KRNXClientParser::FIBEX
