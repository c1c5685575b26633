#pragma once

#include <cstdint>
#include <ostream>

#include "protocol/QDPMessageResponse.h"

// The text of the two event-index answers: the common response line, then for status OK
// "[eventId=" event type name "] [index=" index "] ". The stream's format is restored.
std::ostream& writeEventIndexResponse(std::ostream& os, const QDPMessageResponse& response, uint8_t eventType,
                                      uint32_t index);
