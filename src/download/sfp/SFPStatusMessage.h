#pragma once

#include "download/sfp/SFPMessageBase.h"

// SM: the status answering message receivedMessageId. The status keeps any received value,
// listed or not.
class SFPStatusMessage : public SFPMessageBase {
 public:
  // Sending form: takes the next message ID of the process.
  SFPStatusMessage(uint16_t receivedMessageId, SFPStatusCode status);
  // Receiving form.
  SFPStatusMessage(uint16_t messageId, uint16_t receivedMessageId, SFPStatusCode status);

  uint64_t serialise(uint8_t** cursor) const override;
  void print(std::ostream& os) const override;

  uint16_t getReceivedMessageId() const { return receivedMessageId_; }
  SFPStatusCode getStatus() const { return status_; }

 private:
  uint16_t receivedMessageId_;
  SFPStatusCode status_;
};
