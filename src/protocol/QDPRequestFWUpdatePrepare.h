#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPRequestTemplates.h"

// Makes the logger prepare a firmware update from an uploaded package (QDPID_FWUPDATE_PREPARE).
//
// Payload:
//    0   1  L
//    1   L  path of the package on the logger
//    1+L 1  force: 1 or 0 when sent; any byte but 0 counts as true when read
class QDPRequestFWUpdatePrepare : public StringMessageRequest<QDPMessageBase::QDPID_FWUPDATE_PREPARE, 1> {
  using Base = StringMessageRequest<QDPMessageBase::QDPID_FWUPDATE_PREPARE, 1>;

 public:
  // A path over 255 bytes throws std::length_error.
  QDPRequestFWUpdatePrepare(const std::string& path, bool force);
  QDPRequestFWUpdatePrepare(const uint8_t* data, size_t length);
  QDPRequestFWUpdatePrepare(const QDPRequestFWUpdatePrepare& other);
  ~QDPRequestFWUpdatePrepare() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const std::string& getPath() const { return getText(); }
  bool getForce() const { return force_; }

 private:
  bool force_ = false;
};
