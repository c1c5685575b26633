#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/BusTypeNames.h"
#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_LV_SIGNAL_CONFIG: the logger's LV signal configuration.
//
// Payload: signal entries one after the other up to its end, no count. One entry:
//   name, webappName, userName, unit   each a length byte and that many bytes
//   bus (1), channel (1), qlxOffset (1), type (1), scale (8), offset (8)   floats as IEEE 754
//   V (2), then V value texts: value (8), Lk (1), Lk bytes
//
// Decoded whatever the status. An entry is taken only while the bytes that an entry at least
// needs remain (22 before the name and the web-app name, 21 before the user name, 20 before the
// unit, 22 before the fixed fields); the first shortfall ends the decoding and drops the entry
// being read. Value texts are read while at least 9 bytes remain; one whose text does not fit
// ends the value texts of its entry, which still counts. The response is valid exactly when at
// least one entry was read. The received payload is written back unchanged.
class QDPResponseGetLVSignalConfig : public QDPMessageResponse {
 public:
  struct signalConfig_t {
    std::string name;
    std::string webappName;
    std::string userName;
    std::string unit;
    busid_t bus = BUSID_UNKNOWN;  // one byte on the wire, kept as received
    uint8_t channel = 0;
    uint8_t qlxOffset = 0;
    uint8_t type = 0;
    double scale = 0.0;
    double offset = 0.0;
    // Texts for single values, by ascending value; a repeated value keeps its first text.
    std::map<uint64_t, std::string> valueTexts;
    bool operator==(const signalConfig_t& other) const = default;
  };

  QDPResponseGetLVSignalConfig(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetLVSignalConfig(const QDPResponseGetLVSignalConfig& other);
  ~QDPResponseGetLVSignalConfig() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const std::vector<signalConfig_t>& getSignals() const { return signals_; }

 private:
  std::vector<signalConfig_t> signals_;
};

// Common response line, then for status OK per entry "[name=" name ",userName=" userName
// ",webappName=" webappName ",unit=" unit ",bus=" bus name ",channel=" ",qlxOffset=" ",type="
// ",scale=" ",offset=", then when there are value texts "," and "(" text ")" for each in
// ascending order of value, and "] ". scale and offset in fixed notation with the stream's
// precision.
std::ostream& operator<<(std::ostream& os, const QDPResponseGetLVSignalConfig& response);
