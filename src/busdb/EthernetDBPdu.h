#pragma once

#include <cstdint>

#include "busdb/DBMessage.h"
#include "busdb/EthernetDBSignal.h"

// A PDU carried in Ethernet frames, known by its 64-bit PDU id; the id is its key in the
// Ethernet database.
class EthernetDBPdu : public DBMessage<EthernetDBSignal> {
 public:
  // The PDU id of a PDU that has none.
  static constexpr uint64_t kNoPduId = UINT64_MAX;

  EthernetDBPdu() = default;

  // The PDU id.
  uint64_t getId() const override { return pduId_; }
  uint64_t getPduId() const { return pduId_; }
  void setPduId(uint64_t pduId) { pduId_ = pduId; }

 private:
  uint64_t pduId_ = kNoPduId;
};
