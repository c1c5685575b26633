#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "messages/system/MemoryDeviceTypes.h"
#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_MEM_FILL_LEVEL: capacity, fill level and protected share of each of the
// logger's five memory devices.
//
// Payload, one 4-byte entry per device in memDev_t order (MD_DISK ... MD_LSS):
//   0  2  sizeGBytes        capacity in gigabytes (big-endian)
//   2  1  level             fill level in percent
//   3  1  protectedPercent  share of protected data in percent
//
// The entries are decoded whatever the status (a logger's error payload decodes to entries
// too); only the text form looks at the status. An empty payload is invalid; entries the
// payload does not reach stay zero and the response stays valid. A partial entry at the end is
// ignored.
class QDPResponseGetMemFillLevel : public QDPMessageResponse {
 public:
  struct fillLevel_t {
    uint16_t sizeGBytes = 0;
    uint8_t level = 0;
    uint8_t protectedPercent = 0;
    bool operator==(const fillLevel_t& other) const = default;
  };
  using FillLevels = std::array<fillLevel_t, kMemoryDeviceCount>;

  QDPResponseGetMemFillLevel(uint8_t status, const uint8_t* data, size_t length);
  // Status OK with the 20-byte payload of the entries.
  explicit QDPResponseGetMemFillLevel(const FillLevels& fillLevels);
  QDPResponseGetMemFillLevel(const QDPResponseGetMemFillLevel& other);
  ~QDPResponseGetMemFillLevel() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const FillLevels& getFillLevels() const { return fillLevels_; }
  // The entry of one device; a zero entry for an index outside 0 to 4.
  fillLevel_t getFillLevel(size_t device) const {
    return device < fillLevels_.size() ? fillLevels_[device] : fillLevel_t{};
  }

 private:
  FillLevels fillLevels_{};
};

// Common response line, then for status OK every device as
// "MD_DISK: [RB=64GBytes] [level=50%] [protected=5%] ".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetMemFillLevel& response);
