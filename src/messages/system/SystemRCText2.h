#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/system/SystemMessage.h"

// Text lines for the display of the hand-held remote control (system subtype RCTEXT2); in the
// text each line is ended by the byte 0xFF (the last one may lack it).
class SystemRCText2 : public SystemMessage {
 public:
  SystemRCText2(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  // The lines joined by 0xFF (none after the last). A line holding a NUL is cut there in the
  // text, like every system text, and kept whole in the lines.
  SystemRCText2(const std::vector<std::string>& lines, uint64_t timeStamp);
  SystemRCText2(const SystemRCText2& other);
  ~SystemRCText2() override;

  std::unique_ptr<MessageBase> clone() const override;

  const std::vector<std::string>& getLines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};
