#include "busdb/FIBEXDBMessageBuilder.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/Ecu.h"
#include "busdb/model/fibex/Pdu.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::FIBEX;

FIBEXDBMessageBuilder::FIBEXDBMessageBuilder(std::unique_ptr<FIBEXDBSignalBuilder> signalBuilder,
                                             const ReferrableMap& map)
    : signalBuilder_(std::move(signalBuilder)), map_(map) {
  assignSenders();
}

FIBEXDBMessageBuilder::~FIBEXDBMessageBuilder() = default;

void FIBEXDBMessageBuilder::assignSenders() {
  // Frame triggerings live in their channels, not in the ID map: one index serves every port.
  // A sorted list of views of their IDs, one block for all; of equal IDs the first in document
  // order answers.
  std::vector<std::pair<std::string_view, FrameTriggering*>> triggerings;
  for (FIBEXChannel* channel : map_.getReferrablesByType<FIBEXChannel>(TypeId::FIBEX_CHANNEL)) {
    for (FrameTriggering* triggering : channel->frameTriggerings()) {
      if (!triggering->id().empty()) triggerings.emplace_back(triggering->id(), triggering);
    }
  }
  if (triggerings.empty()) return;
  const auto byId = [](const auto& left, const auto& right) { return left.first < right.first; };
  std::stable_sort(triggerings.begin(), triggerings.end(), byId);
  for (const Ecu* ecu : map_.getReferrablesByType<Ecu>(TypeId::FIBEX_ECU)) {
    for (const Connector* connector : ecu->connectors()) {
      for (const Output* output : connector->outputs()) {
        for (const OutputPort* port : output->outputPorts()) {
          const std::string_view reference = port->getFrameTriggeringRef();
          const auto found = std::lower_bound(triggerings.begin(), triggerings.end(), reference,
                                              [](const auto& entry, std::string_view id) { return entry.first < id; });
          if (found != triggerings.end() && found->first == reference) found->second->setSenderName(ecu->shortName());
        }
      }
    }
  }
}

std::string FIBEXDBMessageBuilder::senderOf(const FrameTriggering& frameTriggering) {
  return frameTriggering.getSenderName().empty() ? std::string(kUnknownSender) : frameTriggering.getSenderName();
}

const Frame* FIBEXDBMessageBuilder::findFrame(const std::string& id) const { return map_.getReferrableById<Frame>(id); }

const FIBEXChannel* FIBEXDBMessageBuilder::findChannel(const std::string& reference, const Cluster& cluster) {
  if (const auto* channel = map_.getReferrableById<FIBEXChannel>(reference)) return channel;
  if (!channelsByNameMade_) {
    channelsByNameMade_ = true;
    for (const FIBEXChannel* channel : map_.getReferrablesByType<FIBEXChannel>(TypeId::FIBEX_CHANNEL)) {
      const auto [it, inserted] = channelsByName_.emplace(channel->shortName(), channel);
      if (!inserted) it->second = nullptr;
    }
  }
  static constexpr const char* kMethod = "FIBEXDBMessageBuilder::addCluster";
  const auto byName = channelsByName_.find(reference);
  if (byName == channelsByName_.end() || byName->second == nullptr) {
    report(LogLevel::Warning, kMethod,
           "Cluster " + cluster.getId() + ": CHANNEL-REF " + reference + " names no channel; not read");
    return nullptr;
  }
  report(LogLevel::Warning, kMethod,
         "Cluster " + cluster.getId() + ": CHANNEL-REF " + reference +
             " names no channel ID; the channel of that short name is read");
  return byName->second;
}

void FIBEXDBMessageBuilder::addCluster(const Cluster& cluster) {
  signalBuilder_->reset();
  signalBuilder_->setCluster(&cluster);
  if (cluster.getChannelRefs().empty()) {
    report(LogLevel::Warning, "FIBEXDBMessageBuilder::addCluster", "Cluster " + cluster.getId() + " names no channel");
    return;
  }
  for (const std::string& reference : cluster.getChannelRefs()) {
    if (const FIBEXChannel* channel = findChannel(reference, cluster)) addSignalsForFrame(*channel);
  }
}

void FIBEXDBMessageBuilder::addPduInstance(const PduInstance* pduInstance) {
  if (pduInstance == nullptr) return;
  signalBuilder_->budget().spend(1);
  signalBuilder_->setPduInstance(pduInstance);
  if (const Pdu* pdu = signalBuilder_->getPdu()) signalBuilder_->addPduContents(*pdu);
}

bool FIBEXDBMessageBuilder::lengthFits(const Frame& frame, int32_t busMaximum, std::string_view busFrame) {
  const int32_t length = frame.getByteLength();
  if (length >= 0 && length <= busMaximum && length <= 255) return true;
  std::string text =
      "Frame " + frame.shortName() + " (" + frame.getId() + "): BYTE-LENGTH " + std::to_string(length);
  if (length < 0 || length > 255) {
    text += " does not fit 8 bits";
  } else {
    text.append(" is more than a ").append(busFrame).append(" carries (").append(std::to_string(busMaximum));
    text += " bytes)";
  }
  report(LogLevel::Warning, "FIBEXDBMessageBuilder::lengthFits", text + "; frame not loaded");
  return false;
}
