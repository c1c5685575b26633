#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "protocol/QDPRequestTemplates.h"

// Ends the logger's access to its network storage (QDPID_TERMINATE_NAS_ACCESS).
//
// Payload:
//    0  1  flags: bit 0 urgent
//    1  1  reason: the network-storage state behind the end (printNasState)
class QDPRequestTerminateNasAccess
    : public Simple2MessageRequest<QDPMessageBase::QDPID_TERMINATE_NAS_ACCESS, uint8_t, uint8_t> {
  using Base = Simple2MessageRequest<QDPMessageBase::QDPID_TERMINATE_NAS_ACCESS, uint8_t, uint8_t>;

 public:
  template <std::integral A, std::integral B>
  QDPRequestTerminateNasAccess(A flags, B reason) : Base(flags, reason) {}
  QDPRequestTerminateNasAccess(const uint8_t* data, size_t length);
  QDPRequestTerminateNasAccess(const QDPRequestTerminateNasAccess& other);
  ~QDPRequestTerminateNasAccess() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  uint8_t getFlags() const { return getValue1(); }
  bool isUrgent() const { return (getValue1() & 0x01) != 0; }
  uint8_t getReason() const { return getValue2(); }
};
