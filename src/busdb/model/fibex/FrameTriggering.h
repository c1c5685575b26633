#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/AbsolutelyScheduledTiming.h"

namespace KRNXClientParser::FIBEX {

// A FRAME-TRIGGERING of a channel: the frame it sends and, for CAN, the identifier or, for
// FlexRay, the schedule (its timings). Not mapped; its parser keeps the element's own ID, by
// which the output ports of ECUs name it.
class FrameTriggering : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_FRAME_TRIGGERING;
  // Addressing codes of getExtendedAddressing.
  static constexpr int32_t kStandardAddressing = 1;
  static constexpr int32_t kExtendedAddressing = 2;

  FrameTriggering();
  ~FrameTriggering() override;
  // Every timing it kept is valid (also without any).
  bool isValid() const override;
  bool keepChild(IValidateable* child) override;

  const std::string& getFrameRef() const { return frameRef_; }
  void setFrameRef(std::string_view frameRef) { frameRef_.assign(frameRef); }
  // The IDENTIFIER-VALUE; -1 without one.
  int32_t getIdentifierValue() const { return identifierValue_; }
  void setIdentifierValue(int32_t identifier) { identifierValue_ = identifier; }
  // 2 when the IDENTIFIER-VALUE says EXTENDED-ADDRESSING, else 1.
  int32_t getExtendedAddressing() const { return extendedAddressing_; }
  void setExtendedAddressing(int32_t addressing) { extendedAddressing_ = addressing; }
  // The short name of the ECU that sends the frame; set by the builders.
  const std::string& getSenderName() const { return senderName_; }
  void setSenderName(const std::string& senderName) { senderName_ = senderName; }
  // In document order; the pointers stay owned by this object.
  std::vector<AbsolutelyScheduledTiming*> getAbsolutelyScheduledTimings() const;
  // The first timing, none when it has none.
  AbsolutelyScheduledTiming* getAbsolutelyScheduledTiming() const;

 private:
  std::string frameRef_;
  std::vector<std::unique_ptr<AbsolutelyScheduledTiming>> absolutelyScheduledTimings_;
  int32_t identifierValue_ = -1;
  std::string senderName_;
  int32_t extendedAddressing_ = kStandardAddressing;
};

}  // namespace KRNXClientParser::FIBEX
