#pragma once

#include <memory>

#include "busdb/FIBEXDBSignalBuilder.h"
#include "busdb/FlexRayDBFrame.h"

// The signals of FIBEX FlexRay frames: FlexRay signals with a FlexRay position field carrying
// the frame's schedule (from its frame triggering's first timing), whether the slot lies in the
// dynamic segment, and the PDU instance's update bit.
class FIBEXFlexRayDBSignalBuilder : public FIBEXDBSignalBuilder {
 public:
  explicit FIBEXFlexRayDBSignalBuilder(const KRNXClientParser::ReferrableMap& map);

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
  FlexRayDBFrame* message_ = nullptr;
};
