#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/BuildBudget.h"
#include "busdb/BuildReport.h"
#include "busdb/DBSignal.h"
#include "busdb/IDBMessage.h"
#include "busdb/SharedValue.h"
#include "busdb/model/FlatNameSet.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/fibex/Cluster.h"
#include "busdb/model/fibex/Coding.h"
#include "busdb/model/fibex/CompuMethod.h"
#include "busdb/model/fibex/FrameTriggering.h"
#include "busdb/model/fibex/Multiplexer.h"
#include "busdb/model/fibex/Pdu.h"
#include "busdb/model/fibex/PduInstance.h"
#include "busdb/model/fibex/Signal.h"
#include "busdb/model/fibex/SignalInstance.h"
#include "busdb/model/fibex/Unit.h"
#include "common/LogInstance.h"

// Turns the signal instances and multiplexers of a FIBEX PDU into database signals of the
// current message; the bus's subclass makes the signals and their position fields. The message
// builder drives it: setCluster per cluster (after reset), setMessage and setFrameTriggering per
// message, setPduInstance per PDU instance, then addSignalInstance and addMultiplexer.
//
// A multiplexer's switch is placed as a signal of its length and byte order is.
//
// Each placement of a FIBEX signal becomes a signal of its own, with its own coding, byte order,
// multiplexing, value table and the one position of its message: a signal that decodes at the
// first of its positions must not carry another frame's first. A message takes a signal name
// once (later placements of the same name are skipped with an info line).
//
// Values the database keeps in 8 bits (signal and switch lengths) that do not fit are not cut:
// the signal is left out with a warning naming it. So are start bits outside 0 to 2^31 - 1 and
// switch codes that cannot be a multiplexer value. A multiplexer nested in a switched PDU
// multiplexes its own switched PDUs; the outer switch and code are restored after it. A PDU that
// a multiplexer reaches again while it is being read (a cyclic reference) is skipped with a
// warning, and so is nesting deeper than kMaxNesting.
class FIBEXDBSignalBuilder : public LogInstance {
 public:
  static constexpr int kMaxNesting = 16;
  // Lines a build logs about what it leaves out; the rest are counted (logUnreported).
  static constexpr uint64_t kMaxReportedLines = BuildReport::kMaxReportedLines;

  explicit FIBEXDBSignalBuilder(const KRNXClientParser::ReferrableMap& map);
  virtual ~FIBEXDBSignalBuilder();
  FIBEXDBSignalBuilder(const FIBEXDBSignalBuilder&) = delete;
  FIBEXDBSignalBuilder& operator=(const FIBEXDBSignalBuilder&) = delete;

  // ---- what the bus gives
  // Makes the message the current one (false, with an error line, for another bus's message).
  virtual bool setMessage(IDBMessage* message) = 0;
  // A new signal of the bus's class: factor 1, offset 0.
  virtual std::shared_ptr<DBSignal> createSignal() = 0;
  virtual IDBMessage* getMessage() const = 0;
  virtual void doBusSpecificSignalHandling(DBSignal& signal) = 0;
  virtual void addPositionFieldToSignal(DBSignal& signal, int32_t startBit) = 0;
  virtual void addSignalToMessage(const std::shared_ptr<DBSignal>& signal) = 0;
  // Room in the current message for about that many signals more; nothing by default.
  virtual void reserveSignals(size_t /*more*/) {}
  virtual void doBusSpecificMultiplexerHandlingOnMultiplexedSignal(DBSignal* signal, DBSignal* multiplexerSignal) = 0;
  virtual void doBusSpecificMultiplexerHandling(const KRNXClientParser::FIBEX::Multiplexer& multiplexer,
                                                DBSignal* multiplexerSignal) = 0;

  // ---- the walk
  // Forgets cluster, message context and multiplexing.
  void reset();
  void setCluster(const KRNXClientParser::FIBEX::Cluster* cluster) { cluster_ = cluster; }
  const KRNXClientParser::FIBEX::Cluster* getCluster() const { return cluster_; }
  // Also starts the names of a new message.
  void setFrameTriggering(const KRNXClientParser::FIBEX::FrameTriggering* frameTriggering);
  const KRNXClientParser::FIBEX::FrameTriggering* getFrameTriggering() const { return frameTriggering_; }
  // Stores the instance and looks up the PDU it names (none when it names none).
  void setPduInstance(const KRNXClientParser::FIBEX::PduInstance* pduInstance);
  const KRNXClientParser::FIBEX::PduInstance* getPduInstance() const { return pduInstance_; }
  const KRNXClientParser::FIBEX::Pdu* getPdu() const { return pdu_; }
  int64_t getSwitchCode() const { return switchCode_; }
  void setBudget(BuildBudget* budget) { budget_ = budget; }
  BuildBudget& budget() { return budget_ != nullptr ? *budget_ : unlimited_; }

  void addSignalInstance(const KRNXClientParser::FIBEX::SignalInstance* instance);
  void addMultiplexer(const KRNXClientParser::FIBEX::Multiplexer* multiplexer);
  // The signal instances, then the multiplexers of a PDU, with the guard against cycles.
  void addPduContents(const KRNXClientParser::FIBEX::Pdu& pdu);

  // ---- the steps, for the subclasses and for tests
  // Whether the current message already holds a signal of this name (an info line then).
  bool alreadyContainsSignal(const std::string& name, std::string_view signalId);
  void applyCoding(DBSignal& signal, const KRNXClientParser::FIBEX::Coding& coding);
  void applySignalInstance(DBSignal& signal, const KRNXClientParser::FIBEX::SignalInstance& instance,
                           const KRNXClientParser::FIBEX::Signal& fibexSignal,
                           const KRNXClientParser::FIBEX::Coding& coding);
  // The start bit of the instance in its message: its PDU instance's position in the frame plus
  // its position in the PDU, each turned into the database's numbering under the cluster's; in
  // 64 bits, the caller checks the range; none for a field that begins before its PDU.
  std::optional<int64_t> calculateStartBit(const KRNXClientParser::FIBEX::SignalInstance& instance,
                                           const KRNXClientParser::FIBEX::Coding& coding) const;
  // The same for a field of the current PDU given by position, length and byte order.
  std::optional<int64_t> startBitInMessage(int64_t position, int64_t length, bool highLowByteOrder) const;
  const KRNXClientParser::FIBEX::CompuMethod* findCompuMethod(const KRNXClientParser::FIBEX::Coding& coding) const;
  // The unit's display name, or its short name when that is empty; empty for none.
  static std::string getUnitName(const KRNXClientParser::FIBEX::Unit* unit);

  const KRNXClientParser::ReferrableMap& getReferrableMap() const { return map_; }
  // The current message's name and transmitter for its signals' position fields: made once
  // per message and held by every field placed in it; none when the message has neither.
  SharedValue<PositionField::Names> messageNames();

  // One line about something left out, while fewer than kMaxReportedLines were logged.
  void report(LogLevel level, std::string_view method, std::string_view text);
  // One line with the number of lines report held back, if any; starts the count again.
  void logUnreported();

 private:
  // Checks a start bit and hands it on; false (a warning naming the kind and name of what is
  // placed, "Signal" or "Multiplexer switch") when it lies outside the message.
  bool placeSignal(DBSignal& signal, std::optional<int64_t> startBit, std::string_view kind, std::string_view name);
  // Records a name added to the current message.
  void addToMessage(const std::shared_ptr<DBSignal>& signal);
  // addSignalInstance with the instance's signal and its coding already looked up (none when
  // they name none).
  void placeInstance(const KRNXClientParser::FIBEX::SignalInstance* instance,
                     const KRNXClientParser::FIBEX::Signal* fibexSignal, const KRNXClientParser::FIBEX::Coding* coding);
  // The shared unit text of the unit a method names; none when it names none.
  const SharedValue<std::string>* unitOf(const std::string& reference);

  const KRNXClientParser::ReferrableMap& map_;
  const KRNXClientParser::FIBEX::FrameTriggering* frameTriggering_ = nullptr;
  const KRNXClientParser::FIBEX::PduInstance* pduInstance_ = nullptr;
  const KRNXClientParser::FIBEX::Pdu* pdu_ = nullptr;
  const KRNXClientParser::FIBEX::Cluster* cluster_ = nullptr;
  DBSignal* multiplexerSignal_ = nullptr;
  int64_t switchCode_ = -1;
  // Views of the names of the current message's signals, which it keeps alive.
  KRNXClientParser::FlatNameSet messageSignalNames_;
  // At most kMaxNesting: a list is searched faster than a tree is filled.
  std::vector<const KRNXClientParser::FIBEX::Pdu*> pdusBeingRead_;
  BuildReport report_;
  BuildBudget* budget_ = nullptr;
  BuildBudget unlimited_;
  // The units given to signals, one value each for all signals with it.
  SharedTexts units_;
  // The units of the last references met, replaced in turn: the map does not change while a
  // build reads it.
  struct KnownUnit {
    std::string reference;
    bool found = false;
    SharedValue<std::string> unit;
  };
  static constexpr size_t kKnownUnits = 8;
  std::vector<KnownUnit> knownUnits_;
  size_t nextKnownUnit_ = 0;
  // What messageNames made last, and for which message.
  const IDBMessage* namesMessage_ = nullptr;
  SharedValue<PositionField::Names> names_;
  // The signals of the current PDU's instances, in order, while they are placed.
  std::vector<const KRNXClientParser::FIBEX::Signal*> signalsFound_;
  // Per signal instance, the hash of its signal's ID and then of its coding's.
  std::vector<KRNXClientParser::ReferrableMap::IdHash> hashesFound_;
};
