#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "ccpxcp/CCPXCPCondition.h"
#include "ccpxcp/SequenceExecution.h"

namespace ccp_xcp {

// What every command sequence carries besides its commands: its name and number, the device
// it addresses, the condition that starts it and how often it runs. A plain value; assigning a
// SequenceBase onto a sequence gives it these fields.
class SequenceBase {
 public:
  SequenceBase() { SequenceBase::init(); }
  SequenceBase(const SequenceBase&) = default;
  SequenceBase& operator=(const SequenceBase&) = default;
  virtual ~SequenceBase() = default;

  void init();
  bool operator==(const SequenceBase& other) const;

  std::string name;
  uint16_t sequenceId;  // its key in the sequence file's collections
  uint8_t deviceId;
  CCPXCPCondition startCondition;
  SequenceExecution executionMode;
};

// "[DEBUG] ccp_xcp::SequenceBase", "sequenceId=", "deviceId=", "startCondition:" with the
// condition and "executionMode:" with the execution, one a line (the name is not written); no
// line end after the last.
std::ostream& operator<<(std::ostream& os, const SequenceBase& sequence);

}  // namespace ccp_xcp
