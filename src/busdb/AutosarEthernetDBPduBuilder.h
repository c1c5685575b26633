#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "busdb/AutosarEcuPortIndex.h"
#include "busdb/BuildBudget.h"
#include "busdb/BuildReport.h"
#include "busdb/EthernetDBPdu.h"
#include "busdb/EthernetDBSignal.h"
#include "busdb/SharedValue.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/CommConnectorPort.h"
#include "busdb/model/autosar/DynamicPartAlternative.h"
#include "busdb/model/autosar/EthernetPhysicalChannel.h"
#include "busdb/model/autosar/ISignalAr4.h"
#include "busdb/model/autosar/ISignalToIPduMapping.h"
#include "busdb/model/autosar/MultiplexedIPdu.h"
#include "busdb/model/autosar/PduTriggering.h"
#include "busdb/model/autosar/SocketConnectionIPduIdentifier.h"
#include "common/LogInstance.h"

// The PDUs of the Ethernet channels of a release 4 AUTOSAR model. Every socket connection
// (and every bundle's own list) names PDUs by their PDU triggering and header id: each header id
// becomes one PDU, named after the I-PDU of the first triggering met for it and sent by the ECU
// instance of that triggering's first output port, with the signals of every triggering met for
// it (a secured PDU's those of its payload). The list is in ascending header id order.
//
// A multiplexed PDU gives the signals of its static part and of its dynamic-part alternatives.
// Signals are shared across PDUs where name, sign, length, unit, factor, offset, byte order and
// multiplexer value agree (a PDU lists one once), each with one position per PDU. A multiplexed
// signal gets a switch signal of its own per multiplexed PDU, before it in the PDU.
//
// Left out with a warning, the rest being built: a header id that is not an unsigned 32-bit value
// (the PDU ids of recorded PDUs are 32 bits), a triggering the channel does not hold, a PDU whose
// reference names nothing or whose length does not fit the 8 bits of a message length, a secured
// PDU without payload, an I-signal longer than 64 bits, a selector field longer than 255 bits.
// A reference that names nothing while a PDU's signals are walked ends that walk ("Failed on: ");
// the signals placed before stay.
class AutosarEthernetDBPduBuilder : public LogInstance {
 public:
  // PDUs are appended to pduList at the end of build; the list's owner owns them.
  AutosarEthernetDBPduBuilder(std::vector<std::unique_ptr<EthernetDBPdu>>& pduList,
                              const KRNXClientParser::ReferrableMap& map);
  ~AutosarEthernetDBPduBuilder();
  AutosarEthernetDBPduBuilder(const AutosarEthernetDBPduBuilder&) = delete;
  AutosarEthernetDBPduBuilder& operator=(const AutosarEthernetDBPduBuilder&) = delete;

  void build();
  // Counts the build's work against the budget (none: no limit); it must outlive the builder.
  void setBudget(BuildBudget* budget) { budget_ = budget; }

  void addPdusOfChannel(const KRNXClientParser::Autosar::EthernetPhysicalChannel& channel);
  void addPdusOfIdentifiers(const KRNXClientParser::Autosar::EthernetPhysicalChannel& channel,
                            const std::vector<KRNXClientParser::Autosar::SocketConnectionIPduIdentifier*>& identifiers);
  static bool isSupportedPduTriggering(const KRNXClientParser::Autosar::PduTriggering& triggering);
  void addPduTriggering(const KRNXClientParser::Autosar::PduTriggering& triggering, uint64_t headerId);
  std::vector<const KRNXClientParser::Autosar::CommConnectorPort*> getOutputPorts(
      const KRNXClientParser::Autosar::PduTriggering& triggering) const;
  const KRNXClientParser::Autosar::EcuInstance* getParentEcuInstance(
      const KRNXClientParser::Autosar::CommConnectorPort& port);
  void addFramesOfPduTriggering(const KRNXClientParser::Autosar::PduTriggering& triggering, uint64_t headerId,
                                const std::string& transmitter);
  void addSignalsToPdu(EthernetDBPdu& pdu, const KRNXClientParser::Autosar::PduTriggering& triggering);
  void addSignalForMapping(const KRNXClientParser::Autosar::ISignalToIPduMapping& mapping, EthernetDBPdu& pdu,
                           const KRNXClientParser::Autosar::MultiplexedIPdu* multiplexedIPdu,
                           const KRNXClientParser::Autosar::DynamicPartAlternative* alternative);
  std::shared_ptr<EthernetDBSignal> getOrCreateSignal(
      const KRNXClientParser::Autosar::ISignalAr4& signal,
      const KRNXClientParser::Autosar::ISignalToIPduMapping& mapping,
      const KRNXClientParser::Autosar::DynamicPartAlternative* alternative);
  // The text of the mapping's I-SIGNAL-REF after its last "/"; empty without one.
  static std::string getSignalName(const KRNXClientParser::Autosar::ISignalToIPduMapping& mapping);
  std::shared_ptr<EthernetDBSignal> getOrCreateMultiplexerSignal(
      const KRNXClientParser::Autosar::MultiplexedIPdu& multiplexedIPdu,
      const KRNXClientParser::Autosar::ISignalAr4& signal, const EthernetDBSignal& databaseSignal);
  std::shared_ptr<EthernetDBSignal> createMultiplexerSignal(
      const KRNXClientParser::Autosar::MultiplexedIPdu& multiplexedIPdu, const EthernetDBSignal& databaseSignal) const;
  static void addPositionField(EthernetDBSignal& signal, int32_t startBit, const EthernetDBPdu& pdu);
  void addSignalToPdu(EthernetDBPdu& pdu, const std::shared_ptr<EthernetDBSignal>& signal);

 private:
  // What makes two signals one: name, unsigned flag, length, unit, factor, offset, byte order,
  // and for a multiplexed one its selector code.
  using SignalKey = std::tuple<std::string, bool, uint8_t, std::string, double, double, uint8_t, int64_t>;

  BuildBudget& budget() { return budget_ != nullptr ? *budget_ : unlimited_; }
  void report(LogLevel level, const char* method, std::string_view text) { report_.report(level, method, text); }

  const KRNXClientParser::ReferrableMap& map_;
  std::vector<std::unique_ptr<EthernetDBPdu>>& pduList_;
  std::map<uint64_t, std::unique_ptr<EthernetDBPdu>> pdusById_;
  std::map<SignalKey, std::shared_ptr<EthernetDBSignal>> signalsByKey_;
  std::map<std::string, std::shared_ptr<EthernetDBSignal>, std::less<>> multiplexersBySignalId_;
  std::unordered_map<const EthernetDBPdu*, std::unordered_set<const EthernetDBSignal*>> signalsOfPdu_;
  AutosarEcuPortIndex ports_;
  BuildReport report_;
  BuildBudget* budget_ = nullptr;
  BuildBudget unlimited_;
  // The units given to signals, one value each for all signals with it.
  SharedTexts units_;
};
