#pragma once

#include <memory>
#include <vector>

#include "busdb/AutosarCanDBSignalBuilder.h"
#include "busdb/AutosarDBMessageBuilder.h"
#include "busdb/CanDBMessage.h"
#include "busdb/model/autosar/CanFrameTriggering.h"

// The CAN messages of an AUTOSAR model: one per CAN frame triggering of every CAN channel
// (channels in ascending ID order, triggerings in document order), with the triggering's
// identifier (bit 31 set for an extended one), addressing mode and CAN FD mark, the frame's name
// and length and the sending ECU's name, and the signals of the frame's PDUs.
//
// A frame triggering that cannot be built (a reference that names nothing, a frame longer than
// 255 bytes) is left out with a warning; the others are built. Running out of the build budget
// ends the build (BuildBudget::Exhausted passes to the caller).
class AutosarCanDBMessageBuilder : public AutosarDBMessageBuilder {
 public:
  // Messages are appended to messages as they are made; the list's owner owns them.
  AutosarCanDBMessageBuilder(std::vector<std::unique_ptr<CanDBMessage>>& messages,
                             const KRNXClientParser::ReferrableMap& map);
  ~AutosarCanDBMessageBuilder() override;

  void build() override;
  void addMessageForFrameTriggering(const KRNXClientParser::Autosar::CanFrameTriggering& frameTriggering);

 private:
  AutosarCanDBSignalBuilder signalBuilder_;
  std::vector<std::unique_ptr<CanDBMessage>>& messages_;
};
