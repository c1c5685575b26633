#pragma once

#include <array>

#include "download/sfp/SFPMessageBase.h"

// CM: a control request of the client (version, time-out, packet delay, abort, which file to
// copy). Its 11 parameter bytes hold a 32-bit value, big-endian in the first four, when the
// message is built with exactly four bytes; otherwise the value is 0.
class SFPControlMessage : public SFPMessageBase {
 public:
  static constexpr size_t kDataSize = 11;
  // The guard word of the ABORT that ends a download, unless the hidden setting
  // "SFPAbortGuardWord" names another.
  static constexpr uint32_t kDefaultMagicWord = 0x53465041;

  // Sending form: takes the next message ID of the process. Up to 11 bytes of data are kept.
  SFPControlMessage(int32_t subOpCode, const uint8_t* data, size_t length);
  // Receiving form.
  SFPControlMessage(uint16_t messageId, int32_t subOpCode, const uint8_t* data, size_t length);

  // ABORT with the guard word: ends every transfer of the download.
  static SFPControlMessage createAbort();
  // ABORT of one chunk request, named by its message ID.
  static SFPControlMessage createAbortRequest(uint16_t rcMessageId);
  static SFPControlMessage createGetFileToCopy(uint32_t value);
  static SFPControlMessage createSetPacketDelay(uint32_t value);
  static SFPControlMessage createSetTimeout(uint32_t value);
  static SFPControlMessage createVersion();
  // The guard word in force (the hidden setting, read at each call).
  static uint32_t magicWord();

  uint64_t serialise(uint8_t** cursor) const override;
  void print(std::ostream& os) const override;

  int32_t getSubOpCode() const { return subOpCode_; }
  const std::array<uint8_t, kDataSize>& getData() const { return data_; }
  uint32_t getValue() const { return value_; }

 private:
  static SFPControlMessage withValue(SFPSubOpCode subOpCode, uint32_t value);

  int32_t subOpCode_;
  std::array<uint8_t, kDataSize> data_{};
  uint32_t value_ = 0;
};
