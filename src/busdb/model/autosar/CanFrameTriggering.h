#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CommConnectorPort.h"
#include "busdb/model/autosar/Frame.h"

namespace KRNXClientParser::Autosar {

// CAN-ADDRESSING-MODE codes.
inline constexpr int32_t kOtherAddressing = 0;
inline constexpr int32_t kStandardAddressing = 1;
inline constexpr int32_t kExtendedAddressing = 2;

// The largest identifier of an addressing mode: 2047 standard, 0x1FFFFFFF extended, 0 otherwise.
int32_t getMaxCanIdentifier(int32_t addressingMode);

// A CAN-FRAME-TRIGGERING: a frame sent on a CAN channel under an identifier. Its channel keeps
// it whatever the identifier, so that the builder can name the frame it leaves out for one
// beyond its addressing mode.
class CanFrameTriggering : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_CAN_FRAME_TRIGGERING;
  CanFrameTriggering();
  ~CanFrameTriggering() override;

  // An identifier from 0 to the largest of its addressing mode (-1, no IDENTIFIER, never is).
  bool hasValidIdentifier() const;

  // The frame FRAME-REF names; raises "Could not resolve XML reference" without one.
  Frame* getFrame(const ReferrableMap& map) const;
  // The first frame port of direction "OUT", or none.
  const CommConnectorPort* getOutFramePort(const ReferrableMap& map) const;
  // The short name of the ECU instance that holds that port; empty for none.
  std::string getEcuName(const ReferrableMap& map) const;

  int32_t getIdentifier() const { return identifier_; }
  void setIdentifier(int32_t identifier) { identifier_ = identifier; }
  int32_t getCanAddressingMode() const { return canAddressingMode_; }
  void setCanAddressingMode(int32_t mode) { canAddressingMode_ = mode; }
  // CAN-FRAME-RX-BEHAVIOR "CAN-FD".
  bool getCanFrameRxBehavior() const { return canFrameRxBehavior_; }
  void setCanFrameRxBehavior(bool canFd) { canFrameRxBehavior_ = canFd; }
  // CAN-FRAME-TX-BEHAVIOR "CAN-FD" or CAN-FD-FRAME-SUPPORT "true": the frame may be sent as a
  // CAN FD frame even where its reception is not said to be one.
  void setOtherwiseCanFd(bool canFd) { otherwiseCanFd_ = otherwiseCanFd_ || canFd; }
  // Whether anything in the triggering says CAN FD: the frame may then carry up to 64 bytes.
  bool mayBeCanFd() const { return canFrameRxBehavior_ || otherwiseCanFd_; }
  const std::string& getFrameRef() const { return frameRef_; }
  void setFrameRef(std::string reference) { frameRef_ = std::move(reference); }
  void addFramePortRef(std::string reference) { framePortRefs_.push_back(std::move(reference)); }
  std::vector<std::string> getFramePortRefs() const { return framePortRefs_; }
  const std::vector<std::string>& framePortRefs() const { return framePortRefs_; }
  void addIPduTriggeringRef(std::string reference) { iPduTriggeringRefs_.push_back(std::move(reference)); }
  std::vector<std::string> getIPduTriggeringRefs() const { return iPduTriggeringRefs_; }

 private:
  int32_t identifier_ = -1;
  int32_t canAddressingMode_ = kStandardAddressing;
  bool canFrameRxBehavior_ = false;
  bool otherwiseCanFd_ = false;
  std::string frameRef_;
  std::vector<std::string> framePortRefs_;
  std::vector<std::string> iPduTriggeringRefs_;
};

}  // namespace KRNXClientParser::Autosar
