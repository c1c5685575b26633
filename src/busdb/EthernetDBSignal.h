#pragma once

#include <memory>

#include "busdb/DBSignal.h"

// A signal of a PDU carried over Ethernet. It takes Ethernet PDU position fields only.
class EthernetDBSignal : public DBSignal {
 public:
  EthernetDBSignal() = default;

  bool addPositionField(std::unique_ptr<PositionField> field) override;
  // Start bit -1, no names, PDU id all ones.
  std::unique_ptr<PositionField> createDefaultPositionField() const override;
  std::unique_ptr<DBSignal> createEmpty() const override;
};
