#pragma once

#include <memory>
#include <vector>

#include "busdb/CanDBMessage.h"

// Reads the text of a DBC file (ending in a NUL byte) into new CAN messages with their signals,
// appended to messages, which the caller owns. False when the text is not DBC.
bool parseDbc(const char* text, std::vector<std::unique_ptr<CanDBMessage>>& messages);
