#pragma once

#include <string_view>

#include "busdb/AutosarDBSignalBuilder.h"
#include "busdb/FlexRayDBFrame.h"
#include "busdb/FlexRayDBSignal.h"
#include "busdb/model/autosar/FlexRayAbsoluteScheduledTiming.h"
#include "busdb/model/autosar/FlexRayCluster.h"

// Places AUTOSAR signals in FlexRay frames: every field lies in the frame after its PDU's start
// (computeStartBit), at the timing's slot, base cycle and cycle repetition, marked dynamic for a
// slot beyond the cluster's static ones, with the update bit of its PDU-to-frame mapping; a field
// of a PDU with a header id gets a FlexRay PDU position with that PDU id.
class AutosarFlexRayDBSignalBuilder : public AutosarDBSignalBuilder<FlexRayDBFrame, FlexRayDBSignal> {
 public:
  explicit AutosarFlexRayDBSignalBuilder(const KRNXClientParser::ReferrableMap& map);

  void setFrame(FlexRayDBFrame* frame) { setMessage(frame); }
  void setTiming(const KRNXClientParser::Autosar::FlexRayAbsoluteScheduledTiming* timing) { timing_ = timing; }
  void setCluster(const KRNXClientParser::Autosar::FlexRayCluster* cluster) { cluster_ = cluster; }
  void addFlexRaySignal(const KRNXClientParser::Autosar::AutosarSignal& signal, AutosarHeaderId headerId) {
    placeSignal(signal, headerId);
  }

 protected:
  std::string_view placementMethod() const override { return "AutosarFlexRayDBSignalBuilder::addFlexRaySignal"; }
  std::string_view multiplexerPrefix() const override { return "Frame_"; }
  int64_t startBitOf(int64_t position, bool littleEndian, AutosarHeaderId headerId) const override;
  void prepareSignal(FlexRayDBSignal& signal) override;
  // The setSignalPosition of the frame's placement.
  void addPositionField(FlexRayDBSignal& signal, int32_t startBit, AutosarHeaderId headerId) override;

 private:
  const KRNXClientParser::Autosar::FlexRayAbsoluteScheduledTiming* timing_ = nullptr;
  const KRNXClientParser::Autosar::FlexRayCluster* cluster_ = nullptr;
};
