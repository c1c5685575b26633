/*
 * Turns CCP and XCP codes into text by asking the name tables of the message code and putting a
 * fallback in place of a null answer. The functions differ in the table they ask and in the
 * fallback they give; they share no state and can be called in any order.
 */
#include "conversion/text/ProtocolTexts.h"

#include "messages/ccpxcp/CcpCodeNames.h"
#include "messages/ccpxcp/XcpEnumTexts.h"

namespace {

// The test has to come before the conversion: building a std::string from a null pointer is
// undefined behaviour.
std::string nameOr(const char* name, const char* fallback) { return name != nullptr ? name : fallback; }

constexpr const char* kInvalidProtocolCommand = "INVALID_COMMAND_CODE";
constexpr const char* kInvalidXcpError = "INVALID_ERROR_CODE";

}  // namespace

std::string ccpCommandToString(uint32_t code) { return nameOr(ccpCommandName(code), kInvalidProtocolCommand); }

// The lines' fallback differs from the one of the message's own text by its missing underscore.
std::string ccpReturnCodeToString(uint32_t code) {
  return nameOr(ccpReturnCodeName(code), "INVALID_COMMAND_RETURNCODE");
}

std::string xcpCommandToString(uint32_t code) {
  return nameOr(xcp::commandCodeName(code, false), kInvalidProtocolCommand);
}

// Name, description and severity come from one table entry. Each function looks it up anew, and
// for an unknown code all three give the same fallback, so a description or severity can read
// "INVALID_ERROR_CODE".
std::string xcpErrorToString(int32_t code) {
  const xcp::ErrorCodeTexts* texts = xcp::errorCodeTexts(code, false);
  return texts != nullptr ? texts->name : kInvalidXcpError;
}

std::string xcpErrorDescription(int32_t code) {
  const xcp::ErrorCodeTexts* texts = xcp::errorCodeTexts(code, false);
  return texts != nullptr ? texts->description : kInvalidXcpError;
}

std::string xcpErrorSeverity(int32_t code) {
  const xcp::ErrorCodeTexts* texts = xcp::errorCodeTexts(code, false);
  return texts != nullptr ? texts->severity : kInvalidXcpError;
}

std::string xcpEventToString(uint32_t code) { return nameOr(xcp::eventCodeName(code, false), "invalid event code"); }

std::string xcpPacketTypeToString(uint32_t type) {
  return nameOr(xcp::packetTypeShortName(type), "INVALID_PACKET_TYPE");
}

std::string xcpServiceRequestToString(uint32_t code) {
  return nameOr(xcp::serviceRequestCodeName(code), "invalid service request code");
}

std::string odtIdentificationTypeToString(uint32_t type) {
  return nameOr(xcp::identificationTypeName(type), "invalid type");
}

std::string addressGranularityToString(uint32_t granularity) {
  return nameOr(xcp::addressGranularityName(granularity), "Invalid AG typed");
}
