#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "busdb/BuildBudget.h"
#include "busdb/FIBEXDBSignalBuilder.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/fibex/Cluster.h"
#include "busdb/model/fibex/FIBEXChannel.h"
#include "busdb/model/fibex/Frame.h"
#include "busdb/model/fibex/PduInstance.h"
#include "common/LogInstance.h"

// Walks the clusters of one bus in a FIBEX model and makes a database message per frame
// triggering; the bus's subclass makes the messages, its signal builder their signals.
//
// Construction assigns senders: the short name of the ECU whose output port names a frame
// triggering becomes that triggering's sender (the last such ECU in ID order). Frame triggerings
// are found by the IDs their parser keeps, through an index of all channels' triggerings.
//
// Every channel a cluster names is walked (FlexRay clusters name channel A and B). A channel
// reference that names no channel ID but exactly one channel's short name (as some exporters
// write it) takes that channel, with a warning; one that names nothing is skipped with a warning.
//
// Frame and PDU lengths and base cycles that the database keeps in 8 bits and that do not fit
// leave the frame out, with a warning naming it.
class FIBEXDBMessageBuilder : public LogInstance {
 public:
  FIBEXDBMessageBuilder(std::unique_ptr<FIBEXDBSignalBuilder> signalBuilder,
                        const KRNXClientParser::ReferrableMap& map);
  virtual ~FIBEXDBMessageBuilder();
  FIBEXDBMessageBuilder(const FIBEXDBMessageBuilder&) = delete;
  FIBEXDBMessageBuilder& operator=(const FIBEXDBMessageBuilder&) = delete;

  // Walks every cluster of the bus, in ascending ID order.
  virtual void createDBMessages() = 0;
  // One message per usable frame triggering of the channel.
  virtual void addSignalsForFrame(const KRNXClientParser::FIBEX::FIBEXChannel& channel) = 0;

  void addCluster(const KRNXClientParser::FIBEX::Cluster& cluster);
  void addPduInstance(const KRNXClientParser::FIBEX::PduInstance* pduInstance);
  const KRNXClientParser::FIBEX::Frame* findFrame(const std::string& id) const;
  const KRNXClientParser::ReferrableMap& getReferrableMap() const { return map_; }
  FIBEXDBSignalBuilder& getSignalBuilder() const { return *signalBuilder_; }
  // Counts the build's work against the budget (none: no limit); it must outlive the builder.
  void setBudget(BuildBudget* budget) { signalBuilder_->setBudget(budget); }

  static constexpr const char* kUnknownSender = "Unknown sender";

 protected:
  // The frame triggering's sender, or kUnknownSender.
  static std::string senderOf(const KRNXClientParser::FIBEX::FrameTriggering& frameTriggering);
  // Whether the frame's BYTE-LENGTH is one its bus carries, at most busMaximum bytes of a
  // busFrame ("FlexRay frame"); a warning naming the frame otherwise.
  bool lengthFits(const KRNXClientParser::FIBEX::Frame& frame, int32_t busMaximum, std::string_view busFrame);
  void report(LogLevel level, std::string_view method, std::string_view text) {
    signalBuilder_->report(level, method, text);
  }

 private:
  void assignSenders();
  const KRNXClientParser::FIBEX::FIBEXChannel* findChannel(const std::string& reference,
                                                           const KRNXClientParser::FIBEX::Cluster& cluster);

  std::unique_ptr<FIBEXDBSignalBuilder> signalBuilder_;
  const KRNXClientParser::ReferrableMap& map_;
  // Channels by short name, made when a reference names no channel ID; null for a name that
  // several channels share.
  std::map<std::string, const KRNXClientParser::FIBEX::FIBEXChannel*, std::less<>> channelsByName_;
  bool channelsByNameMade_ = false;
};
