#pragma once

// Names of CCP and XCP protocol codes as the text lines and the converter's columns show them.
// Each gives a new text and never fails: a code outside its table gives the function's own
// fallback word. Codes arrive as 32-bit numbers and are never cut to their low byte, so 0x1FF is
// not 0xFF. Stateless: safe on any thread.

#include <cstdint>
#include <string>

std::string ccpCommandToString(uint32_t code);
std::string ccpReturnCodeToString(uint32_t code);
std::string xcpCommandToString(uint32_t code);
// -1 means that no error code was received.
std::string xcpErrorToString(int32_t code);
std::string xcpErrorDescription(int32_t code);
std::string xcpErrorSeverity(int32_t code);
std::string xcpEventToString(uint32_t code);
// The packet kind of a recorded XCP packet.
std::string xcpPacketTypeToString(uint32_t type);
std::string xcpServiceRequestToString(uint32_t code);
// The identification field type of XCP data packets.
std::string odtIdentificationTypeToString(uint32_t type);
// The address granularity in bytes.
std::string addressGranularityToString(uint32_t granularity);
