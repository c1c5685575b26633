/*
 * Walks the FlexRay clusters of the map, makes a frame for each distinct schedule and has its PDU
 * instances turned into signals. A single signal builder, handed to the base class on
 * construction, serves all frames, so it must be pointed at the current frame and triggering
 * before PDU instances are added.
 */
#include "busdb/FIBEXFlexRayDBFrameBuilder.h"

#include <string>

#include "busdb/FIBEXFlexRayDBSignalBuilder.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/FlexRayCluster.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::FIBEX;

FIBEXFlexRayDBFrameBuilder::FIBEXFlexRayDBFrameBuilder(std::vector<std::unique_ptr<FlexRayDBFrame>>& frames,
                                                       const ReferrableMap& map)
    : FIBEXDBMessageBuilder(std::make_unique<FIBEXFlexRayDBSignalBuilder>(map), map), frames_(frames) {}

void FIBEXFlexRayDBFrameBuilder::createDBMessages() {
  for (const FlexRayCluster* cluster :
       getReferrableMap().getReferrablesByType<FlexRayCluster>(TypeId::FIBEX_FLEXRAY_CLUSTER)) {
    // Cleared per cluster, so duplicates are recognised across the channels of one cluster, while
    // the same frame and schedule in another cluster gives a frame again.
    made_.clear();
    addCluster(*cluster);
  }
  getSignalBuilder().logUnreported();
}

void FIBEXFlexRayDBFrameBuilder::addSignalsForFrame(const FIBEXChannel& channel) {
  static constexpr const char* kMethod = "FIBEXFlexRayDBFrameBuilder::addSignalsForFrame";
  FIBEXDBSignalBuilder& signals = getSignalBuilder();
  for (const FrameTriggering* triggering : channel.frameTriggerings()) {
    // Spent before the checks, so triggerings that are skipped count against the budget as well.
    signals.budget().spend(1);
    const Frame* frame = findFrame(triggering->getFrameRef());
    if (frame == nullptr) continue;
    const AbsolutelyScheduledTiming* timing = triggering->getAbsolutelyScheduledTiming();
    if (timing == nullptr) {
      logError(kMethod, "FlexRay: Found no ABSOLUTELY-SCHEDULED-TIMINGS! Ingoring frame " + triggering->getId());
      continue;
    }
    if (!lengthFits(*frame, FlexRayDBFrame::kMaxLength, "FlexRay frame")) continue;
    // Keeps the cast to uint8_t below exact: 255 passes, while 256 would be stored as 0.
    if (timing->getBaseCycle() < 0 || timing->getBaseCycle() > 255) {
      report(LogLevel::Warning, kMethod,
             "Frame " + frame->shortName() + " (frame triggering " + triggering->getId() + "): BASE-CYCLE " +
                 std::to_string(timing->getBaseCycle()) + " does not fit 8 bits; not loaded");
      continue;
    }
    // For example, a frame with slot 5, base cycle 1 and repetition 4 on both channels is inserted
    // once; the second emplace reports false and that triggering adds nothing. With base cycle 3
    // it would be a frame of its own.
    if (!made_.emplace(frame, timing->getSlotId(), timing->getBaseCycle(), timing->getCycleRepetition()).second) {
      continue;
    }
    auto made = std::make_unique<FlexRayDBFrame>();
    // Stays valid when frames_ grows, since the vector moves the owning pointers and not the
    // frames.
    FlexRayDBFrame* current = made.get();
    frames_.push_back(std::move(made));
    // Name and transmitter are set before any signal is placed, because messageNames makes them
    // once per message for the position fields to share.
    current->setName(frame->shortName());
    current->setTransmitter(senderOf(*triggering));
    current->setSlotId(timing->getSlotId());
    current->setBaseCycle(static_cast<uint8_t>(timing->getBaseCycle()));
    current->setCycleRepetition(timing->getCycleRepetition());
    current->setLength(static_cast<uint8_t>(frame->getByteLength()));
    signals.setMessage(current);
    signals.setFrameTriggering(triggering);
    for (const PduInstance* instance : frame->pduInstances()) addPduInstance(instance);
  }
}
