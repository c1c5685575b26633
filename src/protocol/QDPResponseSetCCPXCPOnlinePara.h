#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_SET_CCPXCP_ONLINE_PARA: the logger's CCP/XCP device configurations, each with
// an activity flag and two texts.
//
// Payload (status OK):
//   0  1  N, number of device configurations
//   1     N entries: active (1, any nonzero byte is true), L1 (1), text1 (L1), L2 (1), text2 (L2)
//
// Only an OK response is decoded; other statuses keep their payload for the status readers.
// An OK response with an empty payload, or one that ends before its N-th entry is complete, is
// invalid; the entries before the cut stay in the list. The received payload is kept as it
// came and written back unchanged.
class QDPResponseSetCCPXCPOnlinePara : public QDPMessageResponse {
 public:
  struct deviceConfig_t {
    bool active = false;
    std::string text1;  // at most 255 bytes
    std::string text2;  // at most 255 bytes
    bool operator==(const deviceConfig_t& other) const = default;
  };

  // The one-byte count and lengths bound what the list can state.
  static constexpr size_t kMaxEntries = 255;
  static constexpr size_t kMaxTextLength = 255;

  QDPResponseSetCCPXCPOnlinePara(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseSetCCPXCPOnlinePara(const QDPResponseSetCCPXCPOnlinePara& other);
  ~QDPResponseSetCCPXCPOnlinePara() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // Appends the entry and writes the stored payload anew from the whole list, for building such
  // a response. A 256th entry or a text over 255 bytes throws std::length_error and changes
  // nothing.
  void addDeviceConfig(const deviceConfig_t& config);
  void addDeviceConfig(bool active, const std::string& text1, const std::string& text2);

  const std::vector<deviceConfig_t>& getDeviceConfigs() const { return deviceConfigs_; }

 private:
  std::vector<deviceConfig_t> deviceConfigs_;
};

// Common response line, then for status OK per entry "[active, " (or "[not active, ") text1
// ", " text2 "] ".
std::ostream& operator<<(std::ostream& os, const QDPResponseSetCCPXCPOnlinePara& response);
