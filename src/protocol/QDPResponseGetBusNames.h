#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "messages/core/BusTypeNames.h"
#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_BUSNAMES: the logger's bus names and its channel mapping.
//
// Payload of status OK (big-endian):
//   2      N, number of bus names
//   N x    busId (1), number1 (1), number2 (1), name length L (2), L name bytes
//   2      M, number of channel-mapping entries (optional)
//   M x    busId (1), number1 (1), number2 (1)
//
// Only status OK is decoded. Invalid: fewer than 2 bytes, fewer bus names than N (the mapping is
// then not read), fewer mapping entries than M. A payload that ends right after the bus names
// has no mapping and stays valid. Entries read before a shortfall stay.
class QDPResponseGetBusNames : public QDPMessageResponse {
 public:
  struct busName_t {
    busid_t busId = BUSID_UNKNOWN;
    uint8_t number1 = 0;
    uint8_t number2 = 0;
    std::string name;
    bool operator==(const busName_t& other) const = default;
  };
  using ChannelMappingEntry = std::pair<busid_t, std::pair<uint8_t, uint8_t>>;

  QDPResponseGetBusNames(uint8_t status, const uint8_t* data, size_t length);
  // Status OK with the encoded members as payload; throws as encodePayload does.
  QDPResponseGetBusNames(std::vector<busName_t> busNames, std::vector<ChannelMappingEntry> channelMapping);
  QDPResponseGetBusNames(const QDPResponseGetBusNames& other);
  ~QDPResponseGetBusNames() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const std::vector<busName_t>& getBusNames() const { return busNames_; }
  const std::vector<ChannelMappingEntry>& getChannelMapping() const { return channelMapping_; }

  // Appends both lists (the mapping count always written) to the stored payload, which is not
  // cleared first. A list over 65535 entries, a name over 65535 bytes or a payload too long for
  // the record throws std::length_error and appends nothing.
  void encodePayload();

 private:
  std::vector<busName_t> busNames_;
  std::vector<ChannelMappingEntry> channelMapping_;
};

// Common response line; for status OK "[empty]" or per bus "[CAN,2,0,Body] "; then, when the
// mapping is not empty, "Channel Mapping " and per entry "[Ethernet,1,3] ".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetBusNames& response);
