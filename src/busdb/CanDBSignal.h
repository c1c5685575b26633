#pragma once

#include <memory>
#include <string>

#include "busdb/DBSignal.h"

// A signal of a CAN message. It takes CAN and CAN FD position fields only.
class CanDBSignal : public DBSignal {
 public:
  CanDBSignal() = default;

  bool addPositionField(std::unique_ptr<PositionField> field) override;
  // Start bit -1, no names, identifier -1, standard addressing.
  std::unique_ptr<PositionField> createDefaultPositionField() const override;
  std::unique_ptr<DBSignal> createEmpty() const override;

  // Set on signals of CAN FD messages.
  bool isCanFd() const { return canFd_; }
  void setCanFd(bool canFd) { canFd_ = canFd; }

  // The signal line of a DBC message section, without line end.
  std::string toDbcString();

 private:
  bool canFd_ = false;
};
