#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/AutosarDBSignalBuilder.h"
#include "busdb/AutosarEcuPortIndex.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/ContainerIPdu.h"
#include "busdb/model/autosar/Frame.h"
#include "busdb/model/autosar/IPdu.h"
#include "busdb/model/autosar/ISignalToIPduMapping.h"
#include "busdb/model/autosar/ISignalIPdu.h"
#include "busdb/model/autosar/MultiplexedIPdu.h"
#include "busdb/model/autosar/PduRefContainer.h"
#include "busdb/model/autosar/SignalMappingIPdu.h"
#include "common/LogInstance.h"

// The walk from a frame of an AUTOSAR model down to its signals, shared by the CAN and the
// FlexRay builders: the frame's PDU-to-frame mappings; per PDU by its kind (DEST) a multiplexed
// PDU's static part and alternatives, a signal PDU's or NM PDU's mappings, a container PDU's contained PDUs, a
// secured PDU's payload; every mapping's signals go to the signal builder. A contained or secured
// PDU passes its header id on to the signals it holds, a multiplexed one to those of its parts
// and to its multiplexer: they lie in that PDU, not in the frame.
//
// A reference that names nothing (or an object of another kind than its DEST) raises
// "Could not resolve XML reference", which the bus's builder catches per frame triggering. A PDU
// reached again while it is being walked (a container that contains itself) is left out with a
// warning, and so is nesting deeper than kMaxNesting; so is a multiplexed PDU whose selector field
// is longer than 255 bits or starts outside 32 bits. Every PDU and signal walked is counted
// against the build budget.
class AutosarDBMessageBuilder : public LogInstance {
 public:
  static constexpr size_t kMaxNesting = 16;

  AutosarDBMessageBuilder(const KRNXClientParser::ReferrableMap& map, AutosarDBSignalBuilderBase& signalBuilder,
                          std::string_view className);
  virtual ~AutosarDBMessageBuilder();
  AutosarDBMessageBuilder(const AutosarDBMessageBuilder&) = delete;
  AutosarDBMessageBuilder& operator=(const AutosarDBMessageBuilder&) = delete;

  // Walks the whole model.
  virtual void build() = 0;
  // Counts the build's work against the budget (none: no limit); it must outlive the builder.
  void setBudget(BuildBudget* budget) { signalBuilder_.setBudget(budget); }

  void addPdusOfFrame(const KRNXClientParser::Autosar::Frame& frame);
  void addPdu(const KRNXClientParser::Autosar::PduRefContainer& container, AutosarHeaderId headerId);
  void addContainerIPdu(const KRNXClientParser::Autosar::ContainerIPdu& pdu);
  void addSecuredIPdu(const KRNXClientParser::Autosar::PduRefContainer& container, AutosarHeaderId headerId);
  void addNmPdu(const KRNXClientParser::Autosar::PduRefContainer& container, AutosarHeaderId headerId);
  void addISignalIPdu(const KRNXClientParser::Autosar::ISignalIPdu& pdu, AutosarHeaderId headerId);
  // The signals of a signal or NM PDU's mappings; without a header id, under the PDU's own.
  void addSignalsOfPdu(const KRNXClientParser::Autosar::SignalMappingIPdu& pdu, AutosarHeaderId headerId);
  void addMultiplexedIPdu(const KRNXClientParser::Autosar::MultiplexedIPdu& pdu, AutosarHeaderId headerId);
  // With what addSignalsOfPdu looked up ahead for the mapping.
  void addSignalsOfMapping(const KRNXClientParser::Autosar::ISignalToIPduMapping& mapping, AutosarHeaderId headerId,
                           const KRNXClientParser::Autosar::ISignalToIPduMapping::Prefetched& prefetched);
  // One info line per DEST the walk does not handle, the first time it is met.
  void logUnhandledPduRefs(const std::string& dest);

 protected:
  // "<class>::<method>" for log lines.
  std::string method(std::string_view name) const;
  // Whether a frame's FRAME-LENGTH is one its bus carries, at most busMaximum bytes of a
  // busFrame ("classic CAN frame"); a warning naming the frame otherwise.
  bool lengthFits(const KRNXClientParser::Autosar::Frame& frame, int64_t busMaximum, std::string_view busFrame);
  void report(LogLevel level, std::string_view methodName, std::string_view text) {
    signalBuilder_.report(level, methodName, text);
  }
  BuildBudget& budget() { return signalBuilder_.budget(); }

  const KRNXClientParser::ReferrableMap& map_;
  AutosarEcuPortIndex ports_;

 private:
  // Marks a PDU as being walked while it lives; ok is false (with a warning) when it is already
  // being walked or the walk is nested too deep.
  class PduReading {
   public:
    PduReading(AutosarDBMessageBuilder& builder, const KRNXClientParser::Autosar::IPdu& pdu);
    ~PduReading();
    PduReading(const PduReading&) = delete;
    PduReading& operator=(const PduReading&) = delete;
    bool ok() const { return ok_; }

   private:
    AutosarDBMessageBuilder& builder_;
    bool ok_ = false;
  };

  AutosarDBSignalBuilderBase& signalBuilder_;
  std::string className_;
  std::set<std::string, std::less<>> loggedDests_;
  std::vector<const KRNXClientParser::Autosar::IPdu*> pdusBeingRead_;
  // The signals of the mapping being placed, kept between mappings for its room.
  std::vector<KRNXClientParser::Autosar::AutosarSignal*> mappingSignals_;
  // What addSignalsOfPdu looked up ahead, one per mapping of the PDU, kept for its room.
  std::vector<KRNXClientParser::Autosar::ISignalToIPduMapping::Prefetched> prefetched_;
};
