#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "messages/system/SystemMessage.h"

// Memory usage of the logger's memory devices (system subtype USAGE). The text holds one entry
// per memory device (in memDev_t order): fill level "%/" second level "%;", with "-" for a value
// that is not available, e.g. "10%/20%;-/-;5%/-;-/-;-/-;".
class SystemUsageMessage : public SystemMessage {
 public:
  // Two percentages of one device; 255 means not available.
  struct devUsage_t {
    uint8_t fillLevel = 255;
    uint8_t secondLevel = 255;
    bool operator==(const devUsage_t&) const = default;
  };
  static constexpr size_t kDeviceCount = 5;
  using Usage = std::array<devUsage_t, kDeviceCount>;

  // From a record's payload (the text). A text that is not five entries each closed by ";"
  // gives every value 255 and the text "-/-;" five times. A percentage that is no number fails
  // with InvalidMessageException.
  SystemUsageMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  // The entries as given, the text made from them.
  SystemUsageMessage(const Usage& usage, uint64_t timeStamp);
  // Every value not available.
  explicit SystemUsageMessage(uint64_t timeStamp);
  SystemUsageMessage(const SystemUsageMessage& other);
  ~SystemUsageMessage() override;

  std::unique_ptr<MessageBase> clone() const override;

  const Usage& getUsage() const { return usage_; }

  // The text of the entries: "-/-;" for an entry whose fill level is not available, else the
  // fill level, "%/", then "-;" or the second level and "%;".
  static std::string makeText(const Usage& usage);
  // Every value 255 and the text "-/-;" five times.
  void setUnknown();

 private:

  Usage usage_;
};
