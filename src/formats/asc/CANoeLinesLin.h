#pragma once

// What the ASC lines of LIN frames tell about a frame: its checksum model by the channel's LIN
// version.

#include <cstdint>
#include <string>
#include <vector>

class LINTraceMessage;

// The checksum model of the frame (LINTraceMessage::getChecksumModel). linVersions holds the LIN
// protocol version per LIN channel (from 0); a channel of version "1.3" has only the classic
// model.
uint8_t getLinChecksumModel(const LINTraceMessage& message, const std::vector<std::string>& linVersions);
// "classic", "enhanced", "error", any other value "unknown".
const char* linChecksumModelText(uint8_t model);
