#pragma once

#include "mdf/mdf41/MDFMsgDGBlockBusLoggingBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class MessageBase;

// Samples of one analog input port ("Analog_DataFrame", 16-byte records), source bus type
// other, acquisition name "ANALOG_IN<port>" (the port's low 8 bits name the group; the whole
// port number is the group's identifier).
//
// Record after the time stamp:
//   8  2 BusChannel  port + 1
//   10 4 Data        the sample value, signed
//   14 1 Exponent    signed power of ten of the value; a value-to-text table gives the prefix
//   15 1 Unit        unit code; a value-to-text table gives "V" or "A"
// Only the first port entry of a message is recorded.
class MDFMsgDGBlockBusLoggingAnalog_4_10 : public MDFMsgDGBlockBusLoggingBase_4_10 {
public:
  static constexpr uint32_t kRecordBytes = 16;

  MDFMsgDGBlockBusLoggingAnalog_4_10(const MessageBase& message, std::string networkName, const LogInstance* creator,
                                     std::ostream* sink = nullptr,
                                     std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // An analog record whose first port entry is the group's port as one record: 16. 0 and
  // "Wrong trace message" for anything else.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  // The channel group from an analog record; another class is logged ("cannot cast message ")
  // and leaves a group of port 0 that takes no records.
  bool setup(const MessageBase& message) override;
  void calcChannelPositions(int64_t& position) override { calcMemberPositions(position); }

private:
  bool usable_ = false;
};
