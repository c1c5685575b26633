#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPMessageResponse.h"

// Versions of the power-backup unit and its firmware files: the bytes in payload order,
// written in decimal joined by ".".
struct PBVersion2 {
  std::array<uint8_t, 2> parts{255, 255};  // unknown until read
  bool operator==(const PBVersion2& other) const = default;
};

struct PBVersion4 {
  std::array<uint8_t, 4> parts{0, 0, 0, 0};
  bool operator==(const PBVersion4& other) const = default;
};

// The parts in the stream's current integer format: "255.255", "4.5.6.7".
std::ostream& operator<<(std::ostream& os, const PBVersion2& version);
std::ostream& operator<<(std::ostream& os, const PBVersion4& version);
// The parts in decimal: "2.3", "4.5.6.7".
std::string versionToString(const PBVersion2& version);
std::string versionToString(const PBVersion4& version);

// Common base of the power-backup responses; adds nothing to the response and is never
// created on its own. Its text is the common response line.
class QDPResponseGetPBVersionBase : public QDPMessageResponse {
 public:
  ~QDPResponseGetPBVersionBase() override;
  std::unique_ptr<MessageBase> clone() const override = 0;

 protected:
  QDPResponseGetPBVersionBase(qdpMsgID_t requestId, uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetPBVersionBase(const QDPResponseGetPBVersionBase& other);
};
