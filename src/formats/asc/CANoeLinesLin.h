#pragma once

// What the ASC lines of LIN frames tell about a frame: its checksum model and whether its
// protected identifier carries the right parity bits.

#include <cstdint>
#include <string>
#include <vector>

class LINTraceMessage;

// Checksum models of a LIN frame.
constexpr uint8_t kLinChecksumClassic = 0;     // over the data bytes
constexpr uint8_t kLinChecksumEnhanced = 1;    // over the protected identifier and the data bytes
constexpr uint8_t kLinChecksumError = 254;     // fits neither, or a frame of the checksum alone
constexpr uint8_t kLinChecksumUnknown = 255;   // no bytes

// The model whose checksum the frame's last byte is. linVersions holds the LIN protocol version
// per LIN channel (from 0); a channel of version "1.3" has only the classic model.
uint8_t getLinChecksumModel(const LINTraceMessage& message, const std::vector<std::string>& linVersions);
// "classic", "enhanced", "error", any other value "unknown".
const char* linChecksumModelText(uint8_t model);
// Whether the byte is a frame identifier with the two parity bits of LIN 2.x.
bool isValidLinProtectedId(uint8_t protectedId);
