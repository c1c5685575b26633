#pragma once

#include "mdf/mdf41/MDFMsgDGBlockBusLoggingBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class MessageBase;

// States of one digital input port ("Digital_DataFrame", 14-byte records), source bus type
// other, acquisition name "DIGITAL_IN<port>" (the port's low 8 bits name the group; the whole
// port number is the group's identifier).
//
// Record after the time stamp:
//   8  2 BusChannel  port + 1
//   10 2 Mask        the port's mask word
//   12 2 Data        the port's data word
// Only the first port entry of a message is recorded; its direction is not.
class MDFMsgDGBlockBusLoggingDigital_4_10 : public MDFMsgDGBlockBusLoggingBase_4_10 {
public:
  static constexpr uint32_t kRecordBytes = 14;

  MDFMsgDGBlockBusLoggingDigital_4_10(const MessageBase& message, std::string networkName, const LogInstance* creator,
                                      std::ostream* sink = nullptr,
                                      std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // A digital record whose first port entry is the group's port as one record: 14. 0 and
  // "Wrong trace message" for anything else.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  // The channel group from a digital record; another class is logged ("cannot cast message ")
  // and leaves a group of port 0 that takes no records.
  bool setup(const MessageBase& message) override;
  void calcChannelPositions(int64_t& position) override { calcMemberPositions(position); }

private:
  bool usable_ = false;
};
