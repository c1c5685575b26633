#pragma once

#include "mdf/mdf41/MDFDataStream.h"
#include "mdf/v4_10/MDFChannel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>

// A channel whose values are variable-length: each value is a 32-bit little-endian length and
// that many bytes in the channel's signal data, and the record holds the value's offset in that
// data. The signal data is a data stream of its own ("SD"), written out as it grows when a sink
// is attached, so payloads of any total size cost bounded memory. The CN's data link names the
// signal data block, or the data list of its blocks.
namespace mdf41 {

class MDFStreamVLSDChannel : public mdf_v4_10::MDFChannel {
public:
  explicit MDFStreamVLSDChannel(std::ostream* sink = nullptr,
                                std::size_t blockLimit = MDFDataStream::kDefaultBlockLimit);

  // The offset the next value will start at; the owner stores it in the record first.
  uint64_t getSignalDataSize() const { return data_.size(); }
  // Appends one value (length prefix and bytes).
  void appendSignalData(const uint8_t* data, uint32_t length) {
    uint8_t* value = data_.startFilledItem(std::size_t{4} + length);
    for (int i = 0; i < 4; ++i) {
      value[i] = static_cast<uint8_t>(length >> (8 * i));
    }
    if (length != 0) {
      std::memcpy(value + 4, data, length);
    }
  }

  // The same for data that holds kFixedCopy bytes however few belong to the value (a CAN
  // frame's data): one copy of that fixed size instead of one of each value's length, which
  // would cost a call and branches that go whichever way the next length takes them.
  static constexpr uint32_t kFixedCopy = 64;
  void appendSignalDataFrom64(const uint8_t* data, uint32_t length) {
    if (length > kFixedCopy) {
      appendSignalData(data, length);
      return;
    }
    uint8_t* value = data_.startFilledItem(std::size_t{4} + length, std::size_t{4} + kFixedCopy);
    for (int i = 0; i < 4; ++i) {
      value[i] = static_cast<uint8_t>(length >> (8 * i));
    }
    std::memcpy(value + 4, data, kFixedCopy);
  }

  // The channel's blocks (data link 0), then its signal data, which becomes the data link; the
  // next link points behind the signal data, or stays 0 for the last channel.
  void calcFilePositionsVLSD(int64_t& position);
  // The channel's blocks and its placed signal data, without padding.
  uint64_t getTotalLength() const override;

  MDFDataStream& getSignalData() { return data_; }
  const MDFDataStream& getSignalData() const { return data_; }

private:
  MDFDataStream data_;
};

// The channel's blocks, then its signal data blocks.
std::ostream& operator<<(std::ostream& out, const MDFStreamVLSDChannel& channel);

} // namespace mdf41
