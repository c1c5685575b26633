/*
 * Walks the channels of every FlexRay cluster and turns each usable frame triggering into one
 * frame in the caller's list. Each triggering has its timing and length checked before a new frame
 * is filled; the signal builder is then pointed at cluster, timing and frame while the frame's
 * PDUs are added. A failing triggering is reported and skipped, while an exhausted budget ends the
 * whole walk.
 */
#include "busdb/AutosarFlexRayDBFrameBuilder.h"

#include <exception>

#include "busdb/model/autosar/FlexRayChannel.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::Autosar;

namespace autosarframebuilder_detail {

constexpr int32_t kHighestBaseCycle = 255;  // base cycles are kept in 8 bits

}  // namespace autosarframebuilder_detail

using namespace autosarframebuilder_detail;

AutosarFlexRayDBFrameBuilder::AutosarFlexRayDBFrameBuilder(std::vector<std::unique_ptr<FlexRayDBFrame>>& frames,
                                                           const ReferrableMap& map)
    : AutosarDBMessageBuilder(map, signalBuilder_, "AutosarFlexRayDBFrameBuilder"),
      signalBuilder_(map),
      frames_(frames) {}

AutosarFlexRayDBFrameBuilder::~AutosarFlexRayDBFrameBuilder() = default;

void AutosarFlexRayDBFrameBuilder::build() {
  for (const FlexRayCluster* cluster : map_.getReferrablesByType<FlexRayCluster>(TypeId::AUTOSAR_FLEXRAY_CLUSTER)) {
    startCluster(*cluster);
    // Channels come from one place only: once a cluster has conditionals, those listed directly on
    // it are not visited.
    if (cluster->flexRayClusterConditionals().empty()) {
      for (const FlexRayChannel* channel : cluster->flexRayChannels()) addFramesOfChannel(*channel);
    } else {
      for (const FlexRayClusterConditional* variant : cluster->flexRayClusterConditionals()) {
        for (const FlexRayChannel* channel : variant->flexRayChannels()) addFramesOfChannel(*channel);
      }
    }
  }
  signalBuilder_.logUnreported(method("build"));
}

void AutosarFlexRayDBFrameBuilder::startCluster(const FlexRayCluster& cluster) {
  // Must be set before a triggering is added: without a cluster the signal builder marks no slot
  // as dynamic.
  currentCluster_ = &cluster;
  signalBuilder_.resetContext();
}

void AutosarFlexRayDBFrameBuilder::addFramesOfChannel(const FlexRayChannel& channel) {
  for (const FlexRayFrameTriggering* frameTriggering : channel.flexRayFrameTriggerings()) {
    addMessageForFrameTriggering(*frameTriggering);
  }
}

void AutosarFlexRayDBFrameBuilder::addMessageForFrameTriggering(const FlexRayFrameTriggering& frameTriggering) {
  static constexpr const char* kMethod = "addMessageForFrameTriggering";
  try {
    budget().spend(1);
    const Frame* frame = map_.resolveReference<Frame>(frameTriggering.getFrameRef());
    const auto timings = frameTriggering.flexRayAbsoluteScheduledTimings();
    if (timings.empty()) {
      report(LogLevel::Error, method(kMethod),
             "found no ABSOLUTELY-SCHEDULED-TIMINGS! Ingoring frame " + frame->getShortName());
      return;
    }
    if (timings.size() > 1) {
      report(LogLevel::Error, method(kMethod),
             "found multiple ABSOLUTELY-SCHEDULED-TIMINGS entries -> not supported yet! Ingoring frame " +
                 frame->getShortName());
      return;
    }
    if (!lengthFits(*frame, FlexRayDBFrame::kMaxLength, "FlexRay frame")) return;
    const FlexRayAbsoluteScheduledTiming* timing = timings.front();
    // Checked before the narrowing to uint8_t here and in the signal builder, where 256 would turn
    // into 0 and -1 into 255.
    if (timing->getBaseCycle() < 0 || timing->getBaseCycle() > kHighestBaseCycle) {
      report(LogLevel::Warning, method(kMethod),
             "Frame " + frame->getId() + " has the base cycle " + std::to_string(timing->getBaseCycle()) +
                 ", beyond the cycles of a FlexRay bus; left out");
      return;
    }
    auto built = std::make_unique<FlexRayDBFrame>();
    // Name and transmitter must be set before the PDUs are added, because the signal builder reads
    // both from the frame for each position field.
    built->setName(frame->getShortName());
    built->setTransmitter(ports_.transmitterOf(frameTriggering.framePortRefs()));
    built->setLength(static_cast<uint8_t>(frame->getFrameLength()));
    built->setBaseCycle(static_cast<uint8_t>(timing->getBaseCycle()));
    built->setSlotId(timing->getSlotId());
    built->setCycleRepetition(timing->getCycleRepetition());
    // The reset comes first; cluster, timing and frame are then set anew for this triggering.
    signalBuilder_.resetContext();
    signalBuilder_.setCluster(currentCluster_);
    signalBuilder_.setTiming(timing);
    signalBuilder_.setFrame(built.get());
    addPdusOfFrame(*frame);
    signalBuilder_.setFrame(nullptr);
    // Appended last, so an exception while the PDUs are added leaves no half-filled frame in the
    // list.
    frames_.push_back(std::move(built));
  } catch (const BuildBudget::Exhausted&) {
    // Exhausted is itself a std::exception, so without this earlier handler the next one would log
    // it and the build would go on.
    throw;
  } catch (const std::exception& e) {
    // Unwinding has already destroyed the unfinished frame, so the signal builder must not keep
    // its pointer.
    signalBuilder_.setFrame(nullptr);
    report(LogLevel::Warning, method(kMethod), e.what());
  }
}
