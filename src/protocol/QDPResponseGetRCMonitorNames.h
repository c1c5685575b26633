#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_RCMONITORNAMES: the monitors of the logger's remote control.
//
// Payload of status OK (big-endian):
//   2    N, number of monitors
//   N x  index (1), name length L (2), L name bytes
//
// Indices need not be unique or sorted; the list keeps the payload's order. Only status OK is
// decoded; fewer than 2 bytes or fewer monitors than N make it invalid (the monitors read stay).
class QDPResponseGetRCMonitorNames : public QDPMessageResponse {
 public:
  using MonitorName = std::pair<uint8_t, std::string>;

  QDPResponseGetRCMonitorNames(uint8_t status, const uint8_t* data, size_t length);
  // Status OK with the encoded list as payload; throws as encodePayload does.
  explicit QDPResponseGetRCMonitorNames(std::vector<MonitorName> monitorNames);
  QDPResponseGetRCMonitorNames(const QDPResponseGetRCMonitorNames& other);
  ~QDPResponseGetRCMonitorNames() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const std::vector<MonitorName>& getMonitorNames() const { return monitorNames_; }

  // Appends the list to the stored payload, which is not cleared first. More than 65535
  // monitors, a name over 65535 bytes or a payload too long for the record throw
  // std::length_error and append nothing.
  void encodePayload();

 private:
  std::vector<MonitorName> monitorNames_;
};

// Common response line, then for status OK "[]" or per monitor "[7:abc] ".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetRCMonitorNames& response);
