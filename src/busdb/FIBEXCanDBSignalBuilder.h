#pragma once

#include <memory>

#include "busdb/CanDBMessage.h"
#include "busdb/FIBEXDBSignalBuilder.h"

// The signals of FIBEX CAN frames: CAN signals with a CAN position field of their message. A
// multiplexer marked EXTENDED-ADDRESSING gives its switch's position the extended identifier
// format, and once it multiplexes a signal, the message and the first position field of each of
// its signals take that format too.
class FIBEXCanDBSignalBuilder : public FIBEXDBSignalBuilder {
 public:
  explicit FIBEXCanDBSignalBuilder(const KRNXClientParser::ReferrableMap& map);

  bool setMessage(IDBMessage* message) override;
  std::shared_ptr<DBSignal> createSignal() override;
  IDBMessage* getMessage() const override { return message_; }
  void doBusSpecificSignalHandling(DBSignal& signal) override;
  void addPositionFieldToSignal(DBSignal& signal, int32_t startBit) override;
  void addSignalToMessage(const std::shared_ptr<DBSignal>& signal) override;
  void reserveSignals(size_t more) override;
  void doBusSpecificMultiplexerHandlingOnMultiplexedSignal(DBSignal* signal, DBSignal* multiplexerSignal) override;
  void doBusSpecificMultiplexerHandling(const KRNXClientParser::FIBEX::Multiplexer& multiplexer,
                                        DBSignal* multiplexerSignal) override;

 private:
  CanDBMessage* message_ = nullptr;
};
