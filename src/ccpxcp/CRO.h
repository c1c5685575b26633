#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "messages/ccpxcp/CCP_CRO_Message.h"

namespace ccp_xcp {

// One CCP command of a sequence: its code and the parameter bytes that follow the code and the
// command counter in the frame (the sequence holds no counter).
struct CRO {
  CRO() { init(); }
  void init();
  bool operator==(const CRO& other) const = default;

  uint16_t number;  // position in the sequence, its key there
  CCP_CRO_Message::cmdCode_t command;
  std::vector<uint8_t> data;
};

// "[DEBUG] ccp_xcp::CRO", "number=", "command=0x" with the command's name, and the data's hex
// dump under "  data =", each line ended.
std::ostream& operator<<(std::ostream& os, const CRO& cro);

}  // namespace ccp_xcp
