#pragma once

#include <memory>
#include <vector>

#include "busdb/AutosarDBMessageBuilder.h"
#include "busdb/AutosarFlexRayDBSignalBuilder.h"
#include "busdb/FlexRayDBFrame.h"
#include "busdb/model/autosar/FlexRayCluster.h"
#include "busdb/model/autosar/FlexRayFrameTriggering.h"

// The FlexRay frames of an AUTOSAR model: one per frame triggering of every FlexRay cluster
// (clusters in ascending ID order; the channels of its conditionals, release 4, or else its own,
// release 3), with the frame's name and length, the sending ECU's name, the single timing's slot,
// base cycle and cycle repetition, and the signals of the frame's PDUs.
//
// A frame triggering without a timing, or with several, is left out with an error line; one that
// cannot be built otherwise (a reference that names nothing, a frame longer than 255 bytes, a
// base cycle beyond 8 bits) with a warning. Running out of the build budget ends the build.
class AutosarFlexRayDBFrameBuilder : public AutosarDBMessageBuilder {
 public:
  // Frames are appended to frames as they are made; the list's owner owns them.
  AutosarFlexRayDBFrameBuilder(std::vector<std::unique_ptr<FlexRayDBFrame>>& frames,
                               const KRNXClientParser::ReferrableMap& map);
  ~AutosarFlexRayDBFrameBuilder() override;

  void build() override;
  void startCluster(const KRNXClientParser::Autosar::FlexRayCluster& cluster);
  void addMessageForFrameTriggering(const KRNXClientParser::Autosar::FlexRayFrameTriggering& frameTriggering);

 private:
  void addFramesOfChannel(const KRNXClientParser::Autosar::FlexRayChannel& channel);

  AutosarFlexRayDBSignalBuilder signalBuilder_;
  std::vector<std::unique_ptr<FlexRayDBFrame>>& frames_;
  const KRNXClientParser::Autosar::FlexRayCluster* currentCluster_ = nullptr;
};
