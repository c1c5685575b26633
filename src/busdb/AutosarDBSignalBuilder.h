#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "busdb/BuildBudget.h"
#include "busdb/BuildReport.h"
#include "busdb/SharedValue.h"
#include "busdb/model/FlatNameSet.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/AutosarSignal.h"
#include "busdb/model/autosar/DynamicPartAlternative.h"
#include "busdb/model/autosar/ISignalToIPduMapping.h"
#include "busdb/model/autosar/MultiplexedIPdu.h"
#include "busdb/model/autosar/PduToFrameMapping.h"
#include "common/LogInstance.h"

// The header id of a contained PDU, when it has one.
using AutosarHeaderId = std::optional<uint64_t>;

// What the PDU walk of the AUTOSAR CAN and FlexRay builders tells their signal builder: the
// mapping, PDU-to-frame mapping, multiplexed PDU and alternative being walked, and each signal to
// place. The walk and the signal builder log through one report and spend one budget.
class AutosarDBSignalBuilderBase : public LogInstance {
 public:
  explicit AutosarDBSignalBuilderBase(const KRNXClientParser::ReferrableMap& map);
  virtual ~AutosarDBSignalBuilderBase();
  AutosarDBSignalBuilderBase(const AutosarDBSignalBuilderBase&) = delete;
  AutosarDBSignalBuilderBase& operator=(const AutosarDBSignalBuilderBase&) = delete;

  // Places the signal in the current message.
  virtual void placeSignal(const KRNXClientParser::Autosar::AutosarSignal& signal, AutosarHeaderId headerId) = 0;

  void setMapping(const KRNXClientParser::Autosar::ISignalToIPduMapping* mapping) { mapping_ = mapping; }
  // What the PDU walk looked up ahead for the current mapping, or none: its release 4 I-signal
  // then takes its coding with the hashes made for it. It must live while it is set.
  void setPrefetched(const KRNXClientParser::Autosar::ISignalToIPduMapping::Prefetched* prefetched) {
    prefetched_ = prefetched;
  }
  void setPduToFrameMapping(const KRNXClientParser::Autosar::PduToFrameMapping* mapping) {
    pduToFrameMapping_ = mapping;
  }
  // The multiplexed PDU being walked and the header id of its multiplexer: that of the PDU, or the
  // one it is reached under (a secured PDU's).
  void setMultiplexedIPdu(const KRNXClientParser::Autosar::MultiplexedIPdu* pdu, AutosarHeaderId headerId) {
    multiplexedIPdu_ = pdu;
    multiplexerHeaderId_ = headerId;
  }
  void setDynamicPartAlternative(const KRNXClientParser::Autosar::DynamicPartAlternative* alternative) {
    dynamicPartAlternative_ = alternative;
  }
  // Forgets mapping, what was looked up ahead, PDU-to-frame mapping, multiplexed PDU and alternative.
  void resetContext();

  void setBudget(BuildBudget* budget) { budget_ = budget; }
  BuildBudget& budget() { return budget_ != nullptr ? *budget_ : unlimited_; }
  void report(LogLevel level, std::string_view method, std::string_view text) { report_.report(level, method, text); }
  void logUnreported(std::string_view method) { report_.logUnreported(method); }
  const KRNXClientParser::ReferrableMap& getReferrableMap() const { return map_; }

  // The start bit in the frame of a field at position s in its PDU, for the current PDU-to-frame
  // mapping: the PDU's position c (its START-POSITION; for a big-endian packing the first bit of
  // the byte it names; 0 without one) is added in the numbering of the field's byte order, so a
  // little-endian field starts at s + c and a big-endian one at mirror(mirror(s) + c). Without a
  // PDU-to-frame mapping, s. In 64 bits: the caller checks the range.
  int64_t computeStartBit(int64_t s, bool littleEndian) const;
  // Bit k of a byte as bit 7 - k, by division towards zero (mirror(-1) is 8).
  static int64_t mirror(int64_t bit) { return bit / 8 * 8 + 7 - bit % 8; }

 protected:
  const KRNXClientParser::ReferrableMap& map_;
  const KRNXClientParser::Autosar::ISignalToIPduMapping* mapping_ = nullptr;
  const KRNXClientParser::Autosar::ISignalToIPduMapping::Prefetched* prefetched_ = nullptr;
  const KRNXClientParser::Autosar::PduToFrameMapping* pduToFrameMapping_ = nullptr;
  const KRNXClientParser::Autosar::MultiplexedIPdu* multiplexedIPdu_ = nullptr;
  AutosarHeaderId multiplexerHeaderId_;
  const KRNXClientParser::Autosar::DynamicPartAlternative* dynamicPartAlternative_ = nullptr;

 private:
  BuildReport report_;
  BuildBudget* budget_ = nullptr;
  BuildBudget unlimited_;

 protected:
  // The units given to signals, one value each for all signals with it; signals are made in
  // const steps.
  mutable SharedTexts units_;
};

// Places AUTOSAR signals in the messages of one bus (Message over its Signal class).
//
// Every message gets database signals of its own: one per AUTOSAR signal it places, with that
// placement's position, multiplexing and update bit, and at most one multiplexer per multiplexed
// PDU, listed once. A signal shared by several messages would carry the positions and the
// multiplexer value of the others, which the users of the database, asking a signal for its first
// position, would decode at. A message takes a signal name once (a later placement of the name
// is skipped with an info line).
//
// Values the database keeps in fewer bits than the model (signal lengths above 255 bits, start
// bits beyond 31 bits) are not cut: the signal is left out with a warning naming it.
template <class Message, class Signal>
class AutosarDBSignalBuilder : public AutosarDBSignalBuilderBase {
 public:
  explicit AutosarDBSignalBuilder(const KRNXClientParser::ReferrableMap& map) : AutosarDBSignalBuilderBase(map) {}

  // The message that receives the signals; its signals start afresh.
  void setMessage(Message* message);
  void placeSignal(const KRNXClientParser::Autosar::AutosarSignal& signal, AutosarHeaderId headerId) override;

 protected:
  // The bus: the log name of placeSignal, the first part of a multiplexer's name, the start bit
  // of a field of the current PDU, what a new placement sets on the signal, and its position.
  virtual std::string_view placementMethod() const = 0;
  virtual std::string_view multiplexerPrefix() const = 0;
  virtual int64_t startBitOf(int64_t position, bool littleEndian, AutosarHeaderId headerId) const = 0;
  virtual void prepareSignal(Signal& signal) = 0;
  virtual void addPositionField(Signal& signal, int32_t startBit, AutosarHeaderId headerId) = 0;

  std::shared_ptr<Signal> getOrCreateSignal(const KRNXClientParser::Autosar::AutosarSignal& signal);
  std::shared_ptr<Signal> createSignal(const KRNXClientParser::Autosar::AutosarSignal& signal) const;
  std::shared_ptr<Signal> getOrCreateMultiplexerSignal(AutosarHeaderId headerId);
  std::shared_ptr<Signal> createMultiplexerSignal(const std::string& name) const;

  Message* message_ = nullptr;

 private:
  // The start bit as a position field holds it; none, with a warning naming what() (only then
  // made), when it does not fit.
  template <class What>
  std::optional<int32_t> checkedStartBit(int64_t position, bool littleEndian, AutosarHeaderId headerId, What what);

  std::map<std::string, std::shared_ptr<Signal>, std::less<>> multiplexersByName_;
  // The names of the current message's signals, which the message keeps alive.
  KRNXClientParser::FlatNameSet messageSignalNames_;
};
