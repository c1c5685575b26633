#pragma once

#include "download/sfp/SFPMessageBase.h"

// FA: the logger announces a file in answer to a control message. value8 and value32 are kept
// as they came; the client does not read them.
class SFPFileAnouncementMessage : public SFPMessageBase {
 public:
  // Sending form: takes the next message ID of the process.
  SFPFileAnouncementMessage(uint16_t cmMessageId, int32_t localFileId, uint8_t value8, uint32_t value32);
  // Receiving form.
  SFPFileAnouncementMessage(uint16_t messageId, uint16_t cmMessageId, int32_t localFileId, uint8_t value8,
                            uint32_t value32);

  uint64_t serialise(uint8_t** cursor) const override;
  void print(std::ostream& os) const override;

  uint16_t getCmMessageId() const { return cmMessageId_; }
  int32_t getLocalFileId() const { return localFileId_; }
  uint8_t getValue8() const { return value8_; }
  uint32_t getValue32() const { return value32_; }

 private:
  uint16_t cmMessageId_;
  int32_t localFileId_;
  uint8_t value8_;
  uint32_t value32_;
};
