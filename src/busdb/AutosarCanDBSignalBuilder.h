#pragma once

#include <string_view>

#include "busdb/AutosarDBSignalBuilder.h"
#include "busdb/CanDBMessage.h"
#include "busdb/CanDBSignal.h"

// Places AUTOSAR signals in CAN messages: a CAN FD message's signals are marked CAN FD, and
// those of a PDU with a header id get a CAN FD position with that PDU id, the others a CAN
// position. A field of a PDU with a header id lies where its mapping says within that PDU; one
// without lies in the frame, after the PDU's own start (0 for the PDU of a classic frame).
class AutosarCanDBSignalBuilder : public AutosarDBSignalBuilder<CanDBMessage, CanDBSignal> {
 public:
  explicit AutosarCanDBSignalBuilder(const KRNXClientParser::ReferrableMap& map);

  void addCanSignal(const KRNXClientParser::Autosar::AutosarSignal& signal, AutosarHeaderId headerId) {
    placeSignal(signal, headerId);
  }

 protected:
  std::string_view placementMethod() const override { return "AutosarCanDBSignalBuilder::addCanSignal"; }
  std::string_view multiplexerPrefix() const override { return "Message_"; }
  int64_t startBitOf(int64_t position, bool littleEndian, AutosarHeaderId headerId) const override;
  void prepareSignal(CanDBSignal& signal) override;
  void addPositionField(CanDBSignal& signal, int32_t startBit, AutosarHeaderId headerId) override;
};
