#pragma once

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "busdb/FIBEXDBMessageBuilder.h"
#include "busdb/FlexRayDBFrame.h"

// The FlexRay frames of the FlexRay clusters of a FIBEX model: one per frame triggering that has
// an absolutely scheduled timing, with the slot, base cycle and cycle repetition of its first
// timing. A frame triggering without timing is left out with an error line. A frame sent with
// the same schedule on both channels of a cluster is made once: the database does not tell the
// channels apart.
class FIBEXFlexRayDBFrameBuilder : public FIBEXDBMessageBuilder {
 public:
  FIBEXFlexRayDBFrameBuilder(std::vector<std::unique_ptr<FlexRayDBFrame>>& frames,
                             const KRNXClientParser::ReferrableMap& map);

  void createDBMessages() override;
  void addSignalsForFrame(const KRNXClientParser::FIBEX::FIBEXChannel& channel) override;

 private:
  std::vector<std::unique_ptr<FlexRayDBFrame>>& frames_;
  // Frame, slot, base cycle and repetition of the frames made for the current cluster.
  std::set<std::tuple<const KRNXClientParser::FIBEX::Frame*, int32_t, int32_t, int32_t>> made_;
};
