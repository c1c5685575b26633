#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "protocol/QDPResponseTemplates.h"

// Answer to QDPID_GET_NAS_STATUS: the state of the logger's network storage, whose bit 0 is set
// while the tray is closed.
//
// Payload (status OK): the state (1, the template's value). Decoding is the template's: an
// empty OK payload is invalid and reads as an open tray.
class QDPResponseGetNasStatus : public Simple1MessageResponse<QDPMessageBase::QDPID_GET_NAS_STATUS, uint8_t> {
  using Base = Simple1MessageResponse<QDPMessageBase::QDPID_GET_NAS_STATUS, uint8_t>;

 public:
  QDPResponseGetNasStatus(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetNasStatus(const QDPResponseGetNasStatus& other);
  ~QDPResponseGetNasStatus() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  bool isTrayClosed() const { return (getValue1() & 0x01) != 0; }
};

// Common response line, then for status OK "[tray closed]" or "[tray open]".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetNasStatus& response);
