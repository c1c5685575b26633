#pragma once

#include <memory>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/FIBEXDBMessageBuilder.h"

// The CAN messages of the CAN clusters of a FIBEX model: one per frame triggering of a
// cluster's channels, named after its frame, with the frame's length and the triggering's
// identifier. An identifier marked EXTENDED-ADDRESSING, or one above 2047 (which only an extended
// identifier can be), makes an extended frame; an identifier that is missing, negative or beyond
// 29 bits leaves the frame triggering out with a warning.
class FIBEXCanDBMessageBuilder : public FIBEXDBMessageBuilder {
 public:
  static constexpr int32_t kHighestStandardId = 0x7FF;
  static constexpr int32_t kHighestExtendedId = 0x1FFFFFFF;

  // New messages are appended to messages as they are made.
  FIBEXCanDBMessageBuilder(std::vector<std::unique_ptr<CanDBMessage>>& messages,
                           const KRNXClientParser::ReferrableMap& map);

  void createDBMessages() override;
  void addSignalsForFrame(const KRNXClientParser::FIBEX::FIBEXChannel& channel) override;

 private:
  std::vector<std::unique_ptr<CanDBMessage>>& messages_;
};
