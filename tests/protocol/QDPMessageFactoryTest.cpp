/*
 * Checks that raw request and response records become the right message class for their
 * identifier, and that the objects keep, print, copy and write back their content. Static tables
 * hold the expected class per identifier; the sweeps look an identifier up in the template table
 * first, then in the hand-written one, and expect the plain base class when neither has a row.
 * Helpers build the records from the plain base classes, and the fixture registers both factories
 * once and decodes through createMessage. Further tests cover short and damaged records, round
 * trips from values, and secrets that must not show up in text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "ClientLogCapture.h"
#include "ProtocolTestSupport.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "protocol/ProtocolMessageFactories.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPRequestFWUpdatePrepare.h"
#include "protocol/QDPRequestGetKeyForSeed.h"
#include "protocol/QDPRequestPBUUpdate.h"
#include "protocol/QDPRequestReConfig.h"
#include "protocol/QDPRequestRmData.h"
#include "protocol/QDPRequestSetAudioFile.h"
#include "protocol/QDPRequestSetCalibrationData.h"
#include "protocol/QDPRequestSetupUsbClient.h"
#include "protocol/QDPRequestSetupWlan.h"
#include "protocol/QDPRequestTemplates.h"
#include "protocol/QDPRequestTerminateNasAccess.h"
#include "protocol/QDPRequestUpdateRecoveredBlock.h"
#include "protocol/QDPRequestUpdateSummary.h"
#include "protocol/QDPRequestXCPDeviceAnalysis.h"
#include "protocol/QDPResponseGetActiveFK.h"
#include "protocol/QDPResponseGetAudioList.h"
#include "protocol/QDPResponseGetAvailableCameras.h"
#include "protocol/QDPResponseGetBusNames.h"
#include "protocol/QDPResponseGetCalibrationData.h"
#include "protocol/QDPResponseGetConfigValue.h"
#include "protocol/QDPResponseGetDeviceComponents.h"
#include "protocol/QDPResponseGetErrorList.h"
#include "protocol/QDPResponseGetEventIndex.h"
#include "protocol/QDPResponseGetEventList.h"
#include "protocol/QDPResponseGetForwardedPorts.h"
#include "protocol/QDPResponseGetKeyForSeed.h"
#include "protocol/QDPResponseGetLVSignalConfig.h"
#include "protocol/QDPResponseGetMemDevs.h"
#include "protocol/QDPResponseGetMemFillLevel.h"
#include "protocol/QDPResponseGetNasStatus.h"
#include "protocol/QDPResponseGetNetworkConfig.h"
#include "protocol/QDPResponseGetPBFirmwareFiles.h"
#include "protocol/QDPResponseGetRCMonitorNames.h"
#include "protocol/QDPResponsePBUConnected.h"
#include "protocol/QDPResponseQRZLog.h"
#include "protocol/QDPResponseSetCCPXCPOnlinePara.h"
#include "protocol/QDPResponseSetEventIndex.h"
#include "protocol/QDPResponseTemplates.h"
#include "protocol/QDPResponseXCPDeviceAnalysis.h"

namespace QDPMessageFactoryTest {

namespace {

using qdptest::Bytes;
using qdptest::printed;
using qdptest::serialized;
using Q = QDPMessageBase;

// Turns a table number into the identifier type. It is constexpr because the tables use the result
// as a template argument; the sweeps also call it at run time with numbers that no table lists.
constexpr Q::qdpMsgID_t I(uint32_t id) { return static_cast<Q::qdpMsgID_t>(id); }

struct TemplateRow {
  uint32_t id;
  std::type_index type;
  // True in the SimpleMessageRequest rows: such a request, read from a record with the bytes 01 02
  // 03, has an empty payload and is written back without them.
  bool dropsPayload;
};

// Tells the response tests which validity and which text to expect. The sweep switches over it,
// and TemplateResponsesDecodeTheirOkPayload uses it to leave the size and hex bytes out of the
// expected log line.
enum class Shape {
  kNoFields,     // status only: valid with any payload
  kFields,       // decodes under OK: an empty OK payload is invalid; other statuses print the common line
  kThreeValues,  // prints its three values whatever the status
  kLog,          // script-package log: never invalid, its own line
};

// Expectation for one response identifier. The sweep uses class and shape; the decoding test adds
// payload and text. For 0x05 the payload is eight bytes ending in 0x3C, thus 60 seconds, and the
// text is [60 = 1970-01-01 00:01:00] with a blank behind it.
struct ResponseRow {
  uint32_t id;
  std::type_index type;
  Shape shape;
  // Laid out as the class reads it: for a StringMessageResponse the second template argument is
  // the width of the length field, so width 1 takes 01 'x' and width 2 takes 00 01 'x'. It is
  // empty in the kNoFields rows; a kFields row needs bytes, because the sweep expects an empty OK
  // payload to be invalid there.
  Bytes ok;            // an OK payload that decodes completely
  // Compared to the last character, so trailing blanks count: [16 Bytes] and the string lists end
  // in one, the [x] of a single string does not. In the 0x59 row eight FF bytes are the signed
  // value -1, and C2 B5 is the micro sign in UTF-8.
  std::string fields;  // its decoded fields as the line shows them
};

// Hand-written classes by identifier. Until a class lands, its identifier builds the plain
// message; the group that lands a class names it in its row, and from then on the factory must
// build exactly that class. A null type accepts any class of that identifier.
struct HandWrittenRow {
  uint32_t id;
  // A pointer, since std::type_index has no empty state to stand for an unnamed class. The objects
  // typeid refers to live until the program ends, so the stored addresses stay valid.
  const std::type_info* type;
};

// The request class template instance of each identifier, and whether it drops the payload.
const TemplateRow kTemplateRequests[] = {
    {0x00, typeid(SimpleMessageRequest<I(0x00)>), true},
    {0x01, typeid(SimpleMessageRequest<I(0x01)>), true},
    {0x02, typeid(SimpleMessageRequest<I(0x02)>), true},
    {0x04, typeid(Simple1MessageRequest<I(0x04), uint64_t>), false},
    {0x05, typeid(SimpleMessageRequest<I(0x05)>), true},
    {0x06, typeid(SimpleVectorMessageRequest<I(0x06), uint8_t>), false},
    {0x08, typeid(SimpleMessageRequest<I(0x08)>), true},
    {0x09, typeid(Simple2SMessageRequest<I(0x09), uint8_t>), false},
    {0x0A, typeid(Simple2SMessageRequest<I(0x0A), uint8_t>), false},
    {0x0B, typeid(SimpleMessageRequest<I(0x0B)>), true},
    {0x0C, typeid(SimpleMessageRequest<I(0x0C)>), true},
    {0x0D, typeid(Simple2SMessageRequest<I(0x0D), uint8_t>), false},
    {0x0F, typeid(SimpleMessageRequest<I(0x0F)>), true},
    {0x13, typeid(Simple2MessageRequest<I(0x13), uint8_t, uint16_t>), false},
    {0x14, typeid(Simple1MessageRequest<I(0x14), uint8_t>), false},
    {0x15, typeid(StringMessageRequest<I(0x15), 1>), false},
    {0x16, typeid(SimpleMessageRequest<I(0x16)>), true},
    {0x17, typeid(SimpleMessageRequest<I(0x17)>), true},
    {0x18, typeid(StringMessageRequest<I(0x18), 1>), false},
    {0x19, typeid(SimpleMessageRequest<I(0x19)>), true},
    {0x1A, typeid(Simple1MessageRequest<I(0x1A), uint8_t>), false},
    {0x1B, typeid(SimpleMessageRequest<I(0x1B)>), true},
    {0x1C, typeid(Simple1MessageRequest<I(0x1C), uint8_t>), false},
    {0x1D, typeid(Simple1MessageRequest<I(0x1D), uint8_t>), false},
    {0x1E, typeid(StringMessageRequest<I(0x1E), 1>), false},
    {0x1F, typeid(SimpleMessageRequest<I(0x1F)>), true},
    {0x20, typeid(Simple2MessageRequest<I(0x20), uint8_t, uint8_t>), false},
    {0x21, typeid(Simple1MessageRequest<I(0x21), uint8_t>), false},
    {0x22, typeid(Simple1MessageRequest<I(0x22), uint8_t>), false},
    {0x23, typeid(Simple1MessageRequest<I(0x23), uint8_t>), false},
    {0x24, typeid(Simple1MessageRequest<I(0x24), uint8_t>), false},
    {0x25, typeid(StringMessageRequest<I(0x25), 2>), false},
    {0x26, typeid(StringMessageRequest<I(0x26), 1>), false},
    {0x27, typeid(SimpleMessageRequest<I(0x27)>), true},
    {0x28, typeid(Simple1MessageRequest<I(0x28), uint32_t>), false},
    {0x29, typeid(Simple2MessageRequest<I(0x29), uint8_t, uint8_t>), false},
    {0x2A, typeid(Simple1MessageRequest<I(0x2A), uint8_t>), false},
    {0x2C, typeid(Simple2SMessageRequest<I(0x2C), uint8_t>), false},
    {0x2D, typeid(SimpleMessageRequest<I(0x2D)>), true},
    {0x2E, typeid(SimpleMessageRequest<I(0x2E)>), true},
    {0x2F, typeid(SimpleMessageRequest<I(0x2F)>), true},
    {0x31, typeid(SimpleMessageRequest<I(0x31)>), true},
    {0x32, typeid(Simple1MessageRequest<I(0x32), uint8_t>), false},
    {0x33, typeid(Simple1MessageRequest<I(0x33), uint8_t>), false},
    {0x34, typeid(SimpleMessageRequest<I(0x34)>), true},
    {0x35, typeid(SimpleMessageRequest<I(0x35)>), true},
    {0x36, typeid(SimpleMessageRequest<I(0x36)>), true},
    {0x37, typeid(Simple2SMessageRequest<I(0x37), uint8_t>), false},
    {0x38, typeid(Simple1MessageRequest<I(0x38), uint32_t>), false},
    {0x3B, typeid(Simple3MessageRequest<I(0x3B), uint8_t, uint8_t, uint16_t>), false},
    {0x3D, typeid(SimpleMessageRequest<I(0x3D)>), true},
    {0x3E, typeid(SimpleMessageRequest<I(0x3E)>), true},
    {0x40, typeid(SimpleMessageRequest<I(0x40)>), true},
    {0x41, typeid(StringMessageRequest<I(0x41), 1>), false},
    {0x4C, typeid(SimpleMessageRequest<I(0x4C)>), true},
    {0x4D, typeid(StringMessageRequest<I(0x4D), 1>), false},
    {0x4E, typeid(SimpleMessageRequest<I(0x4E)>), true},
    {0x4F, typeid(SimpleMessageRequest<I(0x4F)>), true},
    {0x51, typeid(Simple1MessageRequest<I(0x51), uint8_t>), false},
    {0x52, typeid(SimpleMessageRequest<I(0x52)>), true},
    {0x53, typeid(SimpleMessageRequest<I(0x53)>), true},
    {0x54, typeid(SimpleMessageRequest<I(0x54)>), true},
    {0x55, typeid(SimpleMessageRequest<I(0x55)>), true},
    {0x56, typeid(SimpleMessageRequest<I(0x56)>), true},
    {0x58, typeid(SimpleMessageRequest<I(0x58)>), true},
    {0x59, typeid(SimpleMessageRequest<I(0x59)>), true},
    {0x5A, typeid(Simple1MessageRequest<I(0x5A), uint64_t>), false},
    {0x5B, typeid(SimpleMessageRequest<I(0x5B)>), true},
    {0x60, typeid(Simple1MessageRequest<I(0x60), uint8_t>), false},
    {0x61, typeid(Simple2MessageRequest<I(0x61), uint8_t, uint32_t>), false},
    {0x62, typeid(SimpleMessageRequest<I(0x62)>), true},
    {0x63, typeid(StringMessageRequest<I(0x63), 1>), false},
    {0x64, typeid(SimpleMessageRequest<I(0x64)>), true},
    {0x65, typeid(SimpleMessageRequest<I(0x65)>), true},
    {0x66, typeid(SimpleMessageRequest<I(0x66)>), true},
    {0x67, typeid(SimpleMessageRequest<I(0x67)>), true},
    {0x70, typeid(Simple1MessageRequest<I(0x70), uint8_t>), false},
    {0x71, typeid(StringMessageRequest<I(0x71), 1>), false},
    {0x72, typeid(SimpleMessageRequest<I(0x72)>), true},
    {0x73, typeid(StringMessageRequest<I(0x73), 1>), false},
    {0x74, typeid(SimpleMessageRequest<I(0x74)>), true},
    {0x75, typeid(SimpleMessageRequest<I(0x75)>), true},
    {0x7A, typeid(Simple2MessageRequest<I(0x7A), uint8_t, uint8_t>), false},
    {0x7D, typeid(SimpleMessageRequest<I(0x7D)>), true},
    {0x7E, typeid(Simple2MessageRequest<I(0x7E), uint16_t, uint16_t>), false},
    {0x7F, typeid(SimpleMessageRequest<I(0x7F)>), true},
    {0x82, typeid(Simple1MessageRequest<I(0x82), uint8_t>), false},
    {0x83, typeid(SimpleMessageRequest<I(0x83)>), true},
    {0x84, typeid(Simple1MessageRequest<I(0x84), uint8_t>), false},
    {0x85, typeid(SimpleMessageRequest<I(0x85)>), true},
    {0x86, typeid(StringMessageRequest<I(0x86), 1>), false},
    {0x87, typeid(SimpleMessageRequest<I(0x87)>), true},
    {0x88, typeid(StringMessageRequest<I(0x88), 1>), false},
    {0x89, typeid(SimpleMessageRequest<I(0x89)>), true},
    {0x8B, typeid(SimpleMessageRequest<I(0x8B)>), true},
    {0x8C, typeid(Simple1MessageRequest<I(0x8C), uint8_t>), false},
    {0x8D, typeid(SimpleMessageRequest<I(0x8D)>), true},
    {0x8F, typeid(StringMessageRequest<I(0x8F), 1>), false},
    {0x90, typeid(StringMessageRequest<I(0x90), 1>), false},
    {0x98, typeid(SimpleMessageRequest<I(0x98)>), true},
    {0x99, typeid(SimpleMessageRequest<I(0x99)>), true},
    {0x9A, typeid(Simple2MessageRequest<I(0x9A), uint16_t, uint16_t>), false},
    {0x9B, typeid(Simple1MessageRequest<I(0x9B), uint16_t>), false},
    {0x9C, typeid(SimpleMessageRequest<I(0x9C)>), true},
    {0x9E, typeid(SimpleMessageRequest<I(0x9E)>), true},
    {0xA5, typeid(SimpleMessageRequest<I(0xA5)>), true},
    {0xA6, typeid(Simple1MessageRequest<I(0xA6), uint8_t>), false},
};

// An identifier belongs in one of the two request tables only: the sweep asks the template table
// first, so a row here with the same number would not be looked at. Identifiers in neither table,
// 0x10 for one, are expected as plain QDPMessageRequest.
const HandWrittenRow kHandWrittenRequests[] = {
    {0x03, &typeid(QDPRequestRmData)}, {0x07, &typeid(QDPRequestReConfig)}, {0x0E, &typeid(QDPRequestFWUpdatePrepare)}, {0x2B, &typeid(QDPRequestGetKeyForSeed)}, {0x39, &typeid(QDPRequestUpdateRecoveredBlock)},
    {0x3A, &typeid(QDPRequestUpdateSummary)}, {0x50, &typeid(QDPRequestXCPDeviceAnalysis)}, {0x57, &typeid(QDPRequestSetAudioFile)}, {0x78, &typeid(QDPRequestSetupWlan)}, {0x79, &typeid(QDPRequestSetupUsbClient)},
    {0x8A, &typeid(QDPRequestTerminateNasAccess)}, {0x8E, &typeid(QDPRequestSetCalibrationData)}, {0x9D, &typeid(QDPRequestPBUUpdate)},
};

// The response class template instance of each request identifier, its shape, and an OK payload
// with the text of its decoded fields (for the logs: the whole part behind the status).
const ResponseRow kTemplateResponses[] = {
    {0x00, typeid(SimpleMessageResponse<I(0x00)>), Shape::kNoFields, {}, ""},
    {0x01, typeid(SimpleMessageResponse<I(0x01)>), Shape::kNoFields, {}, ""},
    {0x02, typeid(SimpleMessageResponse<I(0x02)>), Shape::kNoFields, {}, ""},
    {0x03, typeid(SimpleMessageResponse<I(0x03)>), Shape::kNoFields, {}, ""},
    {0x04, typeid(SimpleMessageResponse<I(0x04)>), Shape::kNoFields, {}, ""},
    {0x05, typeid(Simple1MessageResponse<I(0x05), uint64_t>), Shape::kFields, {0, 0, 0, 0, 0, 0, 0, 0x3C}, "[60 = 1970-01-01 00:01:00] "},
    {0x06, typeid(StringMessageResponse<I(0x06), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x07, typeid(SimpleMessageResponse<I(0x07)>), Shape::kNoFields, {}, ""},
    {0x08, typeid(SimpleMessageResponse<I(0x08)>), Shape::kNoFields, {}, ""},
    {0x09, typeid(StringMessageResponse<I(0x09), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x0A, typeid(SimpleMessageResponse<I(0x0A)>), Shape::kNoFields, {}, ""},
    {0x0B, typeid(StringMessageResponse<I(0x0B), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x0C, typeid(StringMessageResponse<I(0x0C), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x0D, typeid(Simple2SMessageResponse<I(0x0D), uint8_t, 1>), Shape::kFields, {0x00, 0x01, 'x'}, "[ALL] [x]"},
    {0x0E, typeid(StringMessageResponse<I(0x0E), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x0F, typeid(Simple2SMessageResponse<I(0x0F), uint8_t, 2>), Shape::kFields, {0x00, 0x00, 0x01, 'x'}, "[NOK] [x]"},
    {0x14, typeid(Simple1MessageResponse<I(0x14), uint8_t>), Shape::kFields, {0x01}, "[1]"},
    {0x15, typeid(StringMessageResponse<I(0x15), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x16, typeid(StringMessageResponse<I(0x16), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x17, typeid(Simple1MessageResponse<I(0x17), uint8_t>), Shape::kFields, {0x01}, "[ERROR]"},
    {0x18, typeid(StringMessageResponse<I(0x18), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x1A, typeid(Simple1MessageResponse<I(0x1A), uint8_t>), Shape::kFields, {0x01}, "[logs]"},
    {0x1B, typeid(StringMessageResponse<I(0x1B), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x1C, typeid(Simple2MessageResponse<I(0x1C), uint8_t, uint8_t>), Shape::kFields, {0x00, 0x01}, "[HD] [full]"},
    {0x1D, typeid(Simple1MessageResponse<I(0x1D), uint8_t>), Shape::kFields, {0x01}, "[logs]"},
    {0x1E, typeid(StringMessageResponse<I(0x1E), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x1F, typeid(StringMessageResponse<I(0x1F), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x20, typeid(Simple2MessageResponse<I(0x20), uint8_t, uint8_t>), Shape::kFields, {0x00, 0x01}, "[HD] [24h]"},
    {0x21, typeid(Simple1MessageResponse<I(0x21), uint8_t>), Shape::kFields, {0x01}, "[logs]"},
    {0x22, typeid(Simple1MessageResponse<I(0x22), uint8_t>), Shape::kFields, {0x01}, "[logs]"},
    {0x23, typeid(Simple1MessageResponse<I(0x23), uint8_t>), Shape::kFields, {0x01}, "[CF]"},
    {0x24, typeid(Simple1MessageResponse<I(0x24), uint8_t>), Shape::kFields, {0x01}, "[1]"},
    {0x25, typeid(StringMessageResponse<I(0x25), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x26, typeid(SimpleMessageResponse<I(0x26)>), Shape::kNoFields, {}, ""},
    {0x27, typeid(StringMessageResponse<I(0x27), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x28, typeid(StringMessageResponse<I(0x28), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x29, typeid(SimpleMessageResponse<I(0x29)>), Shape::kNoFields, {}, ""},
    {0x2A, typeid(SimpleMessageResponse<I(0x2A)>), Shape::kNoFields, {}, ""},
    {0x2D, typeid(SimpleMessageResponse<I(0x2D)>), Shape::kNoFields, {}, ""},
    {0x2E, typeid(SimpleMessageResponse<I(0x2E)>), Shape::kNoFields, {}, ""},
    {0x2F, typeid(StringMessageResponse<I(0x2F), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x31, typeid(SimpleMessageResponse<I(0x31)>), Shape::kNoFields, {}, ""},
    {0x33, typeid(Simple2SMessageResponse<I(0x33), uint8_t, 2>), Shape::kFields, {0x00, 0x00, 0x01, 'x'}, "[NOK] [x]"},
    {0x34, typeid(StringMessageResponse<I(0x34), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x35, typeid(StringMessageResponse<I(0x35), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x36, typeid(StringMessageResponse<I(0x36), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x37, typeid(SimpleMessageResponse<I(0x37)>), Shape::kNoFields, {}, ""},
    {0x38, typeid(Simple1MessageResponse<I(0x38), uint8_t>), Shape::kFields, {0x01}, "[true]"},
    {0x39, typeid(Simple1MessageResponse<I(0x39), uint8_t>), Shape::kFields, {0x01}, "[true]"},
    {0x3A, typeid(Simple1MessageResponse<I(0x3A), uint8_t>), Shape::kFields, {0x01}, "[true]"},
    {0x3B, typeid(Simple3MessageResponse<I(0x3B), uint8_t, uint8_t, uint8_t>), Shape::kThreeValues, {1, 2, 3}, "[1] [2] [3]"},
    {0x3D, typeid(String2MessageResponse<I(0x3D)>), Shape::kFields, {0x00, 0x01, 'x', 0x00, 0x01, 'y'}, "[SN=x] [Art=y]"},
    {0x3E, typeid(SimpleMessageResponse<I(0x3E)>), Shape::kNoFields, {}, ""},
    {0x40, typeid(StringMessageResponse<I(0x40), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x41, typeid(Simple1MessageResponse<I(0x41), uint32_t>), Shape::kFields, {0x00, 0x00, 0x00, 0x10}, "[16 Bytes] "},
    {0x4C, typeid(Simple2SMessageResponse<I(0x4C), uint8_t, 1>), Shape::kFields, {0x00, 0x01, 'x'}, "[not found] [<hidden>]"},
    {0x4D, typeid(StringMessageResponse<I(0x4D), 1>), Shape::kFields, {0x01, 'x'}, "[<hidden>]"},
    {0x4E, typeid(SimpleMessageResponse<I(0x4E)>), Shape::kNoFields, {}, ""},
    {0x52, typeid(String2MessageResponse<I(0x52)>), Shape::kFields, {0x00, 0x01, 'x', 0x00, 0x01, 'y'}, "[Logger=x] [Config=y]"},
    {0x57, typeid(SimpleMessageResponse<I(0x57)>), Shape::kNoFields, {}, ""},
    {0x58, typeid(StringVectorMessageResponse<I(0x58)>), Shape::kFields, {0x00, 0x01, 0x00, 0x01, 'x'}, "[x] "},
    {0x59, typeid(Simple1MessageResponse<I(0x59), int64_t>), Shape::kFields, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "[-1 \xC2\xB5s]"},
    {0x5B, typeid(SimpleVectorMessageResponse<I(0x5B), uint8_t>), Shape::kFields, {0x00, 0x02, 0x07, 0x08}, "[7,8]"},
    {0x62, typeid(StringVectorMessageResponse<I(0x62)>), Shape::kFields, {0x00, 0x01, 0x00, 0x01, 'x'}, "[x] "},
    {0x63, typeid(QDPResponseQRZLog<I(0x63)>), Shape::kLog, {0x00, 0x01, 'x', 0x00, 0x01, 'y'}, "[x] \"y\""},
    {0x64, typeid(SimpleMessageResponse<I(0x64)>), Shape::kNoFields, {}, ""},
    {0x65, typeid(SimpleMessageResponse<I(0x65)>), Shape::kNoFields, {}, ""},
    {0x66, typeid(QDPResponseQRZLog<I(0x66)>), Shape::kLog, {0x00, 0x01, 'x', 0x00, 0x01, 'y'}, "[x] \"y\""},
    {0x67, typeid(StringMessageResponse<I(0x67), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x70, typeid(SimpleMessageResponse<I(0x70)>), Shape::kNoFields, {}, ""},
    {0x71, typeid(SimpleMessageResponse<I(0x71)>), Shape::kNoFields, {}, ""},
    {0x72, typeid(SimpleMessageResponse<I(0x72)>), Shape::kNoFields, {}, ""},
    {0x73, typeid(SimpleMessageResponse<I(0x73)>), Shape::kNoFields, {}, ""},
    {0x74, typeid(SimpleMessageResponse<I(0x74)>), Shape::kNoFields, {}, ""},
    {0x78, typeid(SimpleMessageResponse<I(0x78)>), Shape::kNoFields, {}, ""},
    {0x79, typeid(SimpleMessageResponse<I(0x79)>), Shape::kNoFields, {}, ""},
    {0x7A, typeid(StringMessageResponse<I(0x7A), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x7D, typeid(StringMessageResponse<I(0x7D), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x7E, typeid(SimpleMessageResponse<I(0x7E)>), Shape::kNoFields, {}, ""},
    {0x83, typeid(Simple2MessageResponse<I(0x83), uint8_t, uint8_t>), Shape::kFields, {0x00, 0x01}, "[0] [1]"},
    {0x84, typeid(SimpleMessageResponse<I(0x84)>), Shape::kNoFields, {}, ""},
    {0x85, typeid(StringVectorMessageResponse<I(0x85)>), Shape::kFields, {0x00, 0x01, 0x00, 0x01, 'x'}, "[x] "},
    {0x86, typeid(StringMessageResponse<I(0x86), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x87, typeid(StringMessageResponse<I(0x87), 2>), Shape::kFields, {0x00, 0x01, 'x'}, "[x]"},
    {0x88, typeid(StringMessageResponse<I(0x88), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x8A, typeid(StringMessageResponse<I(0x8A), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x8B, typeid(Simple1MessageResponse<I(0x8B), uint8_t>), Shape::kFields, {0x01}, "[enable]"},
    {0x8C, typeid(Simple1MessageResponse<I(0x8C), uint8_t>), Shape::kFields, {0x01}, "[enable]"},
    {0x8E, typeid(SimpleMessageResponse<I(0x8E)>), Shape::kNoFields, {}, ""},
    {0x8F, typeid(StringMessageResponse<I(0x8F), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x90, typeid(StringMessageResponse<I(0x90), 1>), Shape::kFields, {0x01, 'x'}, "[x]"},
    {0x99, typeid(SimpleMessageResponse<I(0x99)>), Shape::kNoFields, {}, ""},
    {0x9A, typeid(Simple2MessageResponse<I(0x9A), uint16_t, uint16_t>), Shape::kFields, {0x00, 0x02, 0x00, 0x00}, "[speed] [1 Gb/s]"},
    {0x9B, typeid(Simple2MessageResponse<I(0x9B), uint16_t, uint16_t>), Shape::kFields, {0x00, 0x02, 0x00, 0x00}, "[speed] [1 Gb/s]"},
    {0x9D, typeid(SimpleMessageResponse<I(0x9D)>), Shape::kNoFields, {}, ""},
    {0xA5, typeid(StringVectorMessageResponse<I(0xA5)>), Shape::kFields, {0x00, 0x01, 0x00, 0x01, 'x'}, "[x] "},
    {0xA6, typeid(SimpleMessageResponse<I(0xA6)>), Shape::kNoFields, {}, ""},
};

// Independent of the request tables, as an identifier may have a template class in one direction
// and a hand-written one in the other. 0x13 is a Simple2MessageRequest when asked and a
// QDPResponseGetErrorList when answered; 0x03 is the reverse case. For these rows the sweep checks
// class, header fields and kept bytes, but neither validity nor text.
const HandWrittenRow kHandWrittenResponses[] = {
    {0x13, &typeid(QDPResponseGetErrorList)}, {0x19, &typeid(QDPResponseGetMemDevs)}, {0x2B, &typeid(QDPResponseGetKeyForSeed)}, {0x2C, &typeid(QDPResponseSetCCPXCPOnlinePara)}, {0x32, &typeid(QDPResponseGetEventList)}, {0x4F, &typeid(QDPResponseGetMemFillLevel)},
    {0x50, &typeid(QDPResponseXCPDeviceAnalysis)}, {0x51, &typeid(QDPResponseGetBusNames)}, {0x53, &typeid(QDPResponseGetRCMonitorNames)}, {0x54, &typeid(QDPResponseGetActiveFK)}, {0x55, &typeid(QDPResponseGetNetworkConfig)}, {0x56, &typeid(QDPResponseGetAudioList)},
    {0x5A, &typeid(QDPResponseGetConfigValue)}, {0x60, &typeid(QDPResponseGetEventIndex)}, {0x61, &typeid(QDPResponseSetEventIndex)}, {0x75, &typeid(QDPResponseGetDeviceComponents)}, {0x7F, &typeid(QDPResponseGetForwardedPorts)}, {0x82, &typeid(QDPResponseGetAvailableCameras)},
    {0x89, &typeid(QDPResponseGetLVSignalConfig)}, {0x8D, &typeid(QDPResponseGetCalibrationData)}, {0x98, &typeid(QDPResponseGetNasStatus)}, {0x9C, &typeid(QDPResponsePBUConnected)}, {0x9E, &typeid(QDPResponseGetPBFirmwareFiles)},
};

// Linear search for each row type with an id member; the array is taken by reference so that its
// length N is deduced. The result points into the static table. The first match wins, and null
// means no row, which lets the sweeps fall through to the next table.
template <typename Row, size_t N>
const Row* findRow(const Row (&rows)[N], uint32_t id) {
  for (const Row& row : rows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// A record as the logger or a trace file holds it, from the length word on.
Bytes requestRecord(uint32_t id, const Bytes& payload, uint16_t flagWord = 0, uint64_t timeStamp = 0) {
  // The plain base class carries the bytes as given for each identifier, so a record can hold a
  // payload that its own class would drop or call invalid. The expected bytes thus do not depend
  // on the class under test.
  QDPMessageRequest request(I(id), payload.data(), payload.size());
  request.setFlagWord(flagWord);
  request.setTimeStamp(timeStamp);
  // serialized() leaves out the sync bytes by default, so index 0 of the result is the first byte
  // of the length word. The edge case tests overwrite bytes by that index.
  return serialized(request);
}

Bytes responseRecord(uint32_t id, uint8_t status, const Bytes& payload, uint16_t flagWord = 0,
                     uint64_t timeStamp = 0) {
  // As in requestRecord, the plain class carries status and payload whatever the identifier. The
  // record has a header of 17 bytes, with the status at index 16 and the payload from index 17 on.
  QDPMessageResponse response(I(id), status, payload.data(), payload.size());
  response.setFlagWord(flagWord);
  response.setTimeStamp(timeStamp);
  return serialized(response);
}

// The header text of the records below: time stamp 16 microseconds, no source name.
const std::string kStampedHeader = "1970-01-01 00:00:00.000016";

std::string idName(uint32_t id) {
  std::ostringstream os;
  os << I(id);
  return os.str();
}

// The factories live in a registry outside the fixture. Nothing is taken out again after the
// suite, so registering a second time has to be harmless, as the first test checks.
class QDPMessageFactory : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerProtocolMessageFactories(); }

  // Passes the exact byte count of the record. Tests that hand in fewer bytes or a null pointer
  // call the create functions directly instead.
  static std::unique_ptr<MessageBase> decode(const Bytes& record) { return createMessage(record.data(), record.size()); }
};

TEST_F(QDPMessageFactory, BothFactoriesAreRegistered) {
  EXPECT_EQ(findMessageFactory(MSGID_QDP_CLIENT_REQUEST), &QDPMessageRequest::create);
  EXPECT_EQ(findMessageFactory(MSGID_QDP_CLIENT_RESPONSE), &QDPMessageResponse::create);
  // A second registration changes nothing.
  registerProtocolMessageFactories();
  EXPECT_EQ(findMessageFactory(MSGID_QDP_CLIENT_REQUEST), &QDPMessageRequest::create);
}

TEST_F(QDPMessageFactory, RequestClassOfEveryIdentifier) {
  const Bytes payload{0x01, 0x02, 0x03};
  for (uint32_t id = 0; id <= 0xFF; ++id) {
    SCOPED_TRACE(testing::Message() << "identifier 0x" << std::hex << id);
    // The flag word has two different bytes, so an exchange of them would show, and the time stamp
    // of 16 is the one kStampedHeader spells out as .000016.
    const Bytes record = requestRecord(id, payload, 0x0102, 16);
    const std::unique_ptr<MessageBase> message = decode(record);
    const auto* request = dynamic_cast<const QDPMessageRequest*>(message.get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->getMessageId(), MSGID_QDP_CLIENT_REQUEST);
    EXPECT_EQ(request->getId(), id);
    EXPECT_EQ(request->getFlagWord(), 0x0102);
    EXPECT_EQ(request->getTimeStamp(), 16u);
    // typeid on the dereferenced pointer yields the class of the object itself. The comparison is
    // exact, where a dynamic_cast would also accept a subclass, and some of these classes form
    // chains.
    const std::type_index type(typeid(*request));
    bool dropsPayload = false;
    if (const TemplateRow* row = findRow(kTemplateRequests, id)) {
      EXPECT_EQ(type, row->type);
      dropsPayload = row->dropsPayload;
    } else if (const HandWrittenRow* row = findRow(kHandWrittenRequests, id)) {
      if (row->type != nullptr) {
        EXPECT_EQ(type, std::type_index(*row->type));
      }
    } else {
      // 0x10 takes this branch, for example. The plain class has no layout to check the bytes
      // against, so it is valid with them and prints their number and their hex form.
      EXPECT_EQ(type, std::type_index(typeid(QDPMessageRequest)));
      EXPECT_TRUE(request->isValid());
      EXPECT_EQ(printed(*request), kStampedHeader + "  QDPRequest  | [" + idName(id) +
                                       "] [3] 01 02 03");
    }
    // Written back as read; a class without payload drops the bytes.
    EXPECT_EQ(request->getPayloadBytes(), dropsPayload ? Bytes{} : payload);
    // The dropped bytes change more than the tail: the expected record is built anew with an empty
    // payload, so that its length word matches too, while flag word and time stamp stay the same.
    EXPECT_EQ(serialized(*request), dropsPayload ? requestRecord(id, {}, 0x0102, 16) : record);
  }
}

TEST_F(QDPMessageFactory, ResponseClassOfEveryIdentifier) {
  // Five answers tried with each identifier, 1280 records in all. The error payload reads as code
  // 7, text length 4, the text busy and two bytes behind it, giving [ERR_BUSY] [busy] 01 ff; in
  // the progress payload 0x2A is 42 percent and 7 the length of copying. The secret variant masks
  // the text and leaves out the bytes behind it. Status 7 has no name and no payload part, so its
  // line ends after the bracket and a blank.
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    std::string statusPart;  // the common line behind the request identifier's name
    std::string secretStatusPart;  // the same for the answers that carry a secret
  } forms[] = {
      {"ok, empty", QDPSTATUS_OK, {}, ", QDPSTATUS_OK] [0] ", ", QDPSTATUS_OK] [0] "},
      {"error", QDPSTATUS_ERROR, {0x07, 0x04, 'b', 'u', 's', 'y', 0x01, 0xFF},
       ", QDPSTATUS_ERROR] [ERR_BUSY] [busy] 01 ff", ", QDPSTATUS_ERROR] [ERR_BUSY] [<hidden>] "},
      {"progress", QDPSTATUS_PROGRESS, {0x2A, 0x07, 'c', 'o', 'p', 'y', 'i', 'n', 'g'},
       ", QDPSTATUS_PROGRESS] [42%] [copying] ", ", QDPSTATUS_PROGRESS] [42%] [<hidden>] "},
      {"not available", QDPSTATUS_NOTAVAILABLE, {0x01}, ", QDPSTATUS_NOTAVAILABLE] [1] 01",
       ", QDPSTATUS_NOTAVAILABLE] [1] <hidden>"},
      {"status without a name", 7, {0x01}, ", <unknown: 0x7>] ", ", <unknown: 0x7>] "},
  };
  for (uint32_t id = 0; id <= 0xFF; ++id) {
    for (const auto& form : forms) {
      SCOPED_TRACE(testing::Message() << "identifier 0x" << std::hex << id << ", " << form.name);
      const Bytes record = responseRecord(id, form.status, form.payload, 0x0102, 16);
      const std::unique_ptr<MessageBase> message = decode(record);
      const auto* response = dynamic_cast<const QDPMessageResponse*>(message.get());
      ASSERT_NE(response, nullptr);
      EXPECT_EQ(response->getMessageId(), MSGID_QDP_CLIENT_RESPONSE);
      // An answer names two identifiers: its own is QDPID_STATUS in each case, and the one of the
      // request it answers selects the class.
      EXPECT_EQ(response->getId(), Q::QDPID_STATUS);
      EXPECT_EQ(response->getRequestId(), id);
      EXPECT_EQ(response->getStatus(), form.status);
      EXPECT_EQ(response->getFlagWord(), 0x0102);
      EXPECT_EQ(response->getTimeStamp(), 16u);
      // Every class keeps the payload as received, whatever the status.
      EXPECT_EQ(response->getPayloadBytes(), form.payload);
      EXPECT_EQ(serialized(*response), record);

      const std::type_index type(typeid(*response));
      // The base part of the line: header text, both identifiers, status and status part, with the
      // text of the class directly behind it. Q::responseCarriesSecret picks the form, so an
      // identifier newly marked there is expected hidden here without a change to the tables.
      const std::string commonLine = kStampedHeader + "  QDPResponse | [QDPID_STATUS, " +
                                     idName(id) +
                                     (Q::responseCarriesSecret(I(id)) ? form.secretStatusPart : form.statusPart);
      const bool ok = form.status == QDPSTATUS_OK;
      if (const ResponseRow* row = findRow(kTemplateResponses, id)) {
        EXPECT_EQ(type, row->type);
        switch (row->shape) {
          // No layout to break: even the eight error bytes or the single 01 leave the answer
          // valid, and nothing is printed behind the common line.
          case Shape::kNoFields:
            EXPECT_TRUE(response->isValid());
            EXPECT_EQ(printed(*response), commonLine);
            break;
          case Shape::kFields:
            // Of the five forms only the empty OK one is invalid, as its fields are missing. Under
            // the other statuses the payload is not read as the fields of the class, so their
            // absence is no fault.
            EXPECT_EQ(response->isValid(), !ok);
            if (!ok) {
              EXPECT_EQ(printed(*response), commonLine);
            }
            break;
          case Shape::kThreeValues:
            EXPECT_EQ(response->isValid(), !ok);
            // Values that were not decoded are printed as 0. No blank is put in front of them:
            // under QDPSTATUS_NOTAVAILABLE the line ends in [1] 01[0] [0] [0].
            EXPECT_EQ(printed(*response), commonLine + "[0] [0] [0]");
            break;
          case Shape::kLog:
            // None of these payloads holds a log: the line names identifiers and status only.
            EXPECT_TRUE(response->isValid());
            // Cuts the common line behind the first closing bracket and the blank after it, which
            // removes the status part. The error form is left with header, identifiers and
            // QDPSTATUS_ERROR, followed by two empty texts.
            EXPECT_EQ(printed(*response), commonLine.substr(0, commonLine.find(']') + 2) + "[] \"\"");
            break;
        }
      } else if (const HandWrittenRow* row = findRow(kHandWrittenResponses, id)) {
        if (row->type != nullptr) {
          EXPECT_EQ(type, std::type_index(*row->type));
        }
      } else {
        EXPECT_EQ(type, std::type_index(typeid(QDPMessageResponse)));
        EXPECT_TRUE(response->isValid());
        EXPECT_EQ(printed(*response), commonLine);
      }
    }
  }
}

// The payload bytes as the common line shows them: two lower-case hex digits, one blank between.
std::string hexBytes(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    // The blank goes in front of each byte but the first, so the text has none at its end and the
    // decoded fields follow directly, as in 00 01 78[x].
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

TEST_F(QDPMessageFactory, TemplateResponsesDecodeTheirOkPayload) {
  for (const ResponseRow& row : kTemplateResponses) {
    SCOPED_TRACE(testing::Message() << "identifier 0x" << std::hex << row.id);
    const Bytes record = responseRecord(row.id, QDPSTATUS_OK, row.ok, 0x0102, 16);
    const std::unique_ptr<MessageBase> message = decode(record);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::type_index(typeid(*message)), row.type);
    const auto& response = dynamic_cast<const QDPMessageResponse&>(*message);
    EXPECT_TRUE(response.isValid());
    EXPECT_EQ(serialized(response), record);
    std::string line = kStampedHeader + "  QDPResponse | [QDPID_STATUS, " + idName(row.id) + ", QDPSTATUS_OK] ";
    // For 0x0D the common part gives [3] 00 01 78 and the fields add [ALL] [x]. A secret answer
    // still shows its size, but a mask in place of the hex bytes. A row for a secret answer needs
    // at least one payload byte, since this line expects the mask for it while the sweep expects
    // an empty payload to print just [0]. A log line has neither size nor bytes.
    if (row.shape != Shape::kLog) {
      line += "[" + std::to_string(row.ok.size()) + "] " +
              (Q::responseCarriesSecret(I(row.id)) ? std::string("<hidden>") : hexBytes(row.ok));
    }
    EXPECT_EQ(printed(response), line + row.fields);
  }
}

TEST_F(QDPMessageFactory, RequestRecordEdgeCases) {
  // With no payload the record is exactly the header, so size() - 1 is the longest input that is
  // still too short.
  const Bytes settime = requestRecord(0x04, {});
  // One byte short of the header: refused as a short record, so a reader that keeps
  // undecodable records keeps these bytes.
  EXPECT_THROW(QDPMessageRequest::create(settime.data(), settime.size() - 1), InvalidMessageException);
  EXPECT_THROW(QDPMessageRequest::create(nullptr, 0), InvalidMessageException);

  // The header alone: the class of the identifier with an empty payload.
  const auto time = QDPMessageRequest::create(settime.data(), settime.size());
  // The cast names the class by enumerator while the table names it by number. Both are the same
  // type only as long as Q::QDPID_SETTIME has the value 0x04, so this also ties the name to the
  // number.
  const auto* setTime = dynamic_cast<const Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t>*>(time.get());
  ASSERT_NE(setTime, nullptr);
  EXPECT_EQ(setTime->getValue1(), 0u);
  EXPECT_FALSE(setTime->isValid());
  const Bytes gettime = requestRecord(0x05, {});
  const auto get = QDPMessageRequest::create(gettime.data(), gettime.size());
  ASSERT_NE(dynamic_cast<const SimpleMessageRequest<Q::QDPID_GETTIME>*>(get.get()), nullptr);
  EXPECT_TRUE(dynamic_cast<const QDPMessageRequest&>(*get).isValid());

  // The byte count rules, not the length word: a record whose length word claims more or less
  // gives the payload of the bytes handed in.
  Bytes lying = requestRecord(0x26, {0x02, 'h', 'i'});
  // Overwrites the two bytes of the length word with 00 40, while the bytes handed in are just the
  // header and three payload bytes.
  lying[0] = 0x00;
  lying[1] = 0x40;
  const auto text = QDPMessageRequest::create(lying.data(), lying.size());
  const auto* logText = dynamic_cast<const StringMessageRequest<Q::QDPID_WRITE_LOGTEXT, 1>*>(text.get());
  ASSERT_NE(logText, nullptr);
  EXPECT_EQ(logText->getText(), "hi");
  // Now the payload is 02 'h': its length byte asks for two characters and one is there. The
  // request keeps both bytes and is invalid, but it is still built.
  const auto cut = QDPMessageRequest::create(lying.data(), lying.size() - 1);
  const auto& cutRequest = dynamic_cast<const QDPMessageRequest&>(*cut);
  EXPECT_EQ(cutRequest.getPayloadSize(), 2u);
  EXPECT_FALSE(cutRequest.isValid());

  // The most derived class of a chain.
  const Bytes copyRdb = requestRecord(0x09, {0x01, 0x02, 'a', 'b'});
  const auto rdb = decode(copyRdb);
  const auto* copy = dynamic_cast<const Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t>*>(rdb.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getText(), "ab");
}

TEST_F(QDPMessageFactory, ResponseRecordEdgeCases) {
  const Bytes settime = responseRecord(0x04, QDPSTATUS_OK, {});
  EXPECT_THROW(QDPMessageResponse::create(settime.data(), settime.size() - 1), InvalidMessageException);
  EXPECT_THROW(QDPMessageResponse::create(nullptr, 0), InvalidMessageException);
  const auto ok = QDPMessageResponse::create(settime.data(), settime.size());
  ASSERT_NE(dynamic_cast<const SimpleMessageResponse<Q::QDPID_SETTIME>*>(ok.get()), nullptr);

  // An error report is kept, not decoded, and is no fault.
  const Bytes refused = responseRecord(0x05, QDPSTATUS_ERROR, {0x03, 0x02, 'n', 'o'});
  const auto time = decode(refused);
  // The payload reads as code 3, text length 2 and the text no. The eight-byte value of the class
  // is not taken from it and stays 0, and the missing value does not make the answer invalid,
  // because only an OK payload is decoded into fields.
  const auto* getTime = dynamic_cast<const Simple1MessageResponse<Q::QDPID_GETTIME, uint64_t>*>(time.get());
  ASSERT_NE(getTime, nullptr);
  EXPECT_EQ(getTime->getValue1(), 0u);
  EXPECT_TRUE(getTime->isValid());
  EXPECT_EQ(getTime->getErrorCode(), ERR_PARAMETER_INVALID);
  EXPECT_EQ(getTime->getErrorText(), "no");

  // The own identifier at byte 14 is not read.
  Bytes ownId = responseRecord(0x14, QDPSTATUS_OK, {0x02});
  // Overwrites the identifier byte in the record. The object must still report QDPID_STATUS, and
  // the payload byte 02 behind the header must still decode to the value 2.
  ownId[14] = 0x00;
  const auto number = decode(ownId);
  const auto* errorNumber = dynamic_cast<const Simple1MessageResponse<Q::QDPID_GET_ERRORNUMBER, uint8_t>*>(number.get());
  ASSERT_NE(errorNumber, nullptr);
  EXPECT_EQ(errorNumber->getId(), Q::QDPID_STATUS);
  EXPECT_EQ(errorNumber->getValue1(), 2);

  // The byte count rules, not the length word.
  Bytes lying = responseRecord(0x7D, QDPSTATUS_OK, {0x02, '1', '0'});
  // Changes just the second byte of the length word; the byte count passed below is one less than
  // the record has. What is left of the payload is 02 '1', whose length byte asks for two
  // characters, so the answer is invalid but keeps both bytes.
  lying[1] = 0x05;
  const auto cut = QDPMessageResponse::create(lying.data(), lying.size() - 1);
  const auto* version = dynamic_cast<const StringMessageResponse<Q::QDPID_GET_QDT_VERSION, 1>*>(cut.get());
  ASSERT_NE(version, nullptr);
  EXPECT_FALSE(version->isValid());
  EXPECT_EQ(version->getPayloadSize(), 2u);

  // The run log is built as the log class, not as the string response the run-log reader uses.
  const Bytes runLog = responseRecord(0x66, QDPSTATUS_OK, {0x00, 0x02, 'o', 'k'});
  const auto log = decode(runLog);
  const auto* qrz = dynamic_cast<const QDPResponseQRZLog<Q::QDPID_GET_QRZ_RUN_LOG>*>(log.get());
  ASSERT_NE(qrz, nullptr);
  EXPECT_EQ(qrz->getLog(), "ok");
  // Built from the status and the kept payload of the log object, the string class with a two-byte
  // length field must find the same text: 00 02 is the length, ok the text. A change to the start
  // of the log payload would separate the two readers.
  const StringMessageResponse<Q::QDPID_GET_QRZ_RUN_LOG, 2> asText(qrz->getStatus(), qrz->getPayloadBytes().data(),
                                                                   qrz->getPayloadSize());
  EXPECT_EQ(asText.getText(), "ok");
}

// Requests built from values reach the factory's class with the same fields and line.
TEST_F(QDPMessageFactory, RequestRoundTrips) {
  // The text of 300 characters needs the two-byte length field, as one byte ends at 255. The check
  // behind the loop takes the password file request as requests[7], its position counted from 0,
  // so a new row belongs at the end.
  const std::unique_ptr<QDPMessageRequest> requests[] = {
      std::make_unique<SimpleMessageRequest<Q::QDPID_GETTIME>>(),
      std::make_unique<Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t>>(1700000000),
      std::make_unique<Simple2MessageRequest<Q::QDPID_SET_EVENT_INDEX, uint8_t, uint32_t>>(3, 0xFFFFFFFE),
      std::make_unique<Simple3MessageRequest<Q::QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, uint8_t, uint8_t, uint16_t>>(
          1, 2, 0x0304),
      std::make_unique<Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t>>(2, "rdb"),
      std::make_unique<SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t>>(std::vector<uint8_t>{1, 0, 30, 1}),
      std::make_unique<StringMessageRequest<Q::QDPID_ZIP_FAULTMEM, 2>>(std::string(300, 'z')),
      std::make_unique<StringMessageRequest<Q::QDPID_SET_PWFILE, 1>>("secret"),
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request->toString());
    const Bytes record = serialized(*request);
    const std::unique_ptr<MessageBase> decoded = decode(record);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::type_index(typeid(*decoded)), std::type_index(typeid(*request)));
    EXPECT_TRUE(dynamic_cast<const QDPMessageRequest&>(*decoded).isValid());
    EXPECT_EQ(serialized(*decoded), record);
    EXPECT_EQ(printed(*decoded), printed(*request));
  }
  // The password file stays hidden on both sides of the trip.
  EXPECT_EQ(printed(*requests[7]).find("secret"), std::string::npos);
}

TEST_F(QDPMessageFactory, ResponseRoundTrips) {
  StringMessageResponse<Q::QDPID_GET_KEY_FOR_SEED, 1> key(std::string("\x01\x02", 2));
  QDPResponseQRZLog<Q::QDPID_COMPILE_QRZ_PACKAGE> compiled(QDPSTATUS_OK, nullptr, 0);
  compiled.setLog("warnings: 0");
  compiled.setPackageFile("/data/pkg.qrz");
  QDPMessageResponse progress(Q::QDPID_GETLOGREPORT, QDPSTATUS_OK, nullptr, 0);
  progress.setProgress(50, "half", 7);
  QDPMessageResponse error(Q::QDPID_GET_FILESIZE, QDPSTATUS_OK, nullptr, 0);
  error.setError(ERR_FILE_NOT_FOUND, "no such file");
  // Raw pointers to the local objects above, which outlive the loop. The loop compares bytes and
  // not classes, because a plain object comes back as the class of its identifier: the error built
  // as QDPMessageResponse is decoded to a Simple1MessageResponse.
  const MessageBase* responses[] = {&key, &compiled, &progress, &error};
  for (const MessageBase* response : responses) {
    SCOPED_TRACE(printed(*response));
    const Bytes record = serialized(*response);
    const std::unique_ptr<MessageBase> decoded = decode(record);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(serialized(*decoded), record);
  }
  // keyBack holds the decoded compile answer and owns the object that log refers to, so it has to
  // live as long as log is used.
  const auto keyBack = decode(serialized(compiled));
  const auto& log = dynamic_cast<const QDPResponseQRZLog<Q::QDPID_COMPILE_QRZ_PACKAGE>&>(*keyBack);
  EXPECT_EQ(log.getLog(), "warnings: 0");
  EXPECT_EQ(log.getPackageFile(), "/data/pkg.qrz");
  const auto fileSize = decode(serialized(error));
  // An error sent in place of a file size arrives as the file size class, with code and text read
  // from the payload instead of the size.
  const auto& size = dynamic_cast<const Simple1MessageResponse<Q::QDPID_GET_FILESIZE, uint32_t>&>(*fileSize);
  EXPECT_EQ(size.getErrorCode(), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(size.getErrorText(), "no such file");
  const auto report = decode(serialized(progress));
  const auto& logReport = dynamic_cast<const QDPMessageResponse&>(*report);
  EXPECT_EQ(logReport.getProgressValue(), 7);
}

// Damaged records of any identifier, as a conversion or trace view meets them in bulk: every
// decoder and printer reports through the client log, none writes to the standard streams.
TEST_F(QDPMessageFactory, DamagedRecordsLeaveTheStandardStreamsAlone) {
  // Seven payloads in five kinds of record for 256 identifiers make 8960 messages. Several lengths
  // ask for more than there is: 0xC8 promises 200 characters with four bytes behind it, and 00 09
  // promises nine with two behind it.
  const Bytes payloads[] = {
      {},
      {0x00},
      {0x00, 0x01},                          // a type-0 update with a byte too many
      {0x01, 0xFF},                          // a length with nothing behind it
      {0x07, 0xC8, 0x01, 0x02, 0x03, 0x04},  // a status text running past the payload
      {0x01, 0x00, 0x09, 'p', 'b'},          // a 16-bit length past the end
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  qdptest::ClientLogCapture log;
  // Redirects standard output until GetCapturedStdout, which also restores it, so the two calls
  // belong together.
  testing::internal::CaptureStdout();
  for (uint32_t id = 0; id <= 0xFF; ++id) {
    for (const Bytes& payload : payloads) {
      std::ostringstream text;
      // Under OK the bytes reach the decoder of the class, under progress and error they are read
      // as a report with a text length, and the last status shows them as plain bytes.
      Bytes records[] = {requestRecord(id, payload), responseRecord(id, QDPSTATUS_OK, payload),
                         responseRecord(id, QDPSTATUS_PROGRESS, payload), responseRecord(id, QDPSTATUS_ERROR, payload),
                         responseRecord(id, QDPSTATUS_NOTAVAILABLE, payload)};
      for (const Bytes& record : records) {
        const std::unique_ptr<MessageBase> message = decode(record);
        ASSERT_NE(message, nullptr);
        message->print(text);
        message->clone()->print(text);
        Bytes written;
        message->serialize(written, false, false);
      }
    }
  }
  // One comparison covers all 8960 messages, so a failure shows what was printed but not which
  // message printed it.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  log.lines();
}

// Payloads whose secret is a sentinel, in every place such an answer or request can hold it.
TEST_F(QDPMessageFactory, SecretsStayOutOfEveryLine) {
  // The text repeats S3cr3t, so a search for S3cr finds a leak that starts at the first character
  // and also one that starts at the seventh, such as a tail printed without the beginning.
  const std::string secret = "S3cr3tS3cr3t";
  const Bytes s(secret.begin(), secret.end());
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // 12, as one byte. In the table a braced n is a block holding the single byte 0x0C, not a block
  // of 12 bytes, because a braced list prefers the element constructor of std::vector.
  const uint8_t n = static_cast<uint8_t>(s.size());
  // In the first WLAN row two bytes come first, then the texts net, 1 and 2 with 16-bit lengths,
  // then the sentinel as the fourth text. The rows cut short claim 0x20, thus 32 characters, with
  // 12 present: the secret field is incomplete there, and the line must not fall back to showing
  // its raw bytes.
  const struct {
    const char* name;
    bool request;
    uint32_t id;
    uint8_t status;
    Bytes payload;
  } cases[] = {
      {"password file set", true, 0x4D, 0, join({{n}, s})},
      {"WLAN password", true, 0x78, 0,
       join({{0x01, 0x02, 0x00, 0x03, 'n', 'e', 't', 0x00, 0x01, '1', 0x00, 0x01, '2', 0x00, n}, s})},
      {"WLAN password cut short", true, 0x78, 0, join({{0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20}, s})},
      {"seed", true, 0x2B, 0, join({{0x02, 'n', 'm', 0x01, 0x04, n}, s})},
      {"seed cut short", true, 0x2B, 0, join({{0x00, 0x01, 0x04, 0x20}, s})},
      {"password file read", false, 0x4C, QDPSTATUS_OK, join({{0x00, n}, s})},
      {"password file path echoed", false, 0x4D, QDPSTATUS_OK, join({{n}, s})},
      {"key", false, 0x2B, QDPSTATUS_OK, join({{0x02, 'n', 'm', 0x01, n}, s})},
      {"key cut short", false, 0x2B, QDPSTATUS_OK, join({{0x00, 0x01, 0x20}, s})},
  };
  for (const auto& c : cases) {
    // A request as sent, an answer under every status: as text of a report, as its tail, and as
    // bytes of a status without a payload layout.
    std::vector<Bytes> records;
    // A request gives one record, an answer nine: its own OK record, three reports under each of
    // two statuses, and two under statuses without a layout.
    if (c.request) {
      records.push_back(requestRecord(c.id, c.payload));
    } else {
      records.push_back(responseRecord(c.id, c.status, c.payload));
      for (uint8_t status : {QDPSTATUS_PROGRESS, QDPSTATUS_ERROR}) {
        // Code 7 and the fitting length 12: the sentinel is the report text.
        records.push_back(responseRecord(c.id, status, join({{0x07, n}, s})));
        // Length 0: the text is empty and the sentinel is left over behind it.
        records.push_back(responseRecord(c.id, status, join({{0x07, 0x00}, s})));
        // Length 0xF0 asks for 240 characters with 12 present, so the text runs past the end.
        records.push_back(responseRecord(c.id, status, join({{0x07, 0xF0}, s})));
      }
      records.push_back(responseRecord(c.id, QDPSTATUS_NOTAVAILABLE, c.payload));
      records.push_back(responseRecord(c.id, 9, c.payload));
    }
    for (const Bytes& record : records) {
      // Index 16 is the status byte of an answer; a request has none and shows -1. The conditional
      // has type int, so the byte is written as a number and not as a character.
      SCOPED_TRACE(testing::Message() << c.name << ", status byte " << (c.request ? -1 : record[16]));
      const std::unique_ptr<MessageBase> message = decode(record);
      ASSERT_NE(message, nullptr);
      // Three ways to text in one string: the object, its clone, which must hide what the original
      // hides, and toString.
      const std::string line = printed(*message) + printed(*message->clone()) + message->toString();
      // Looks for the start of the sentinel instead of all of it, so a shortened or partly masked
      // output is found too. The next check looks for the same four characters as hex bytes.
      EXPECT_EQ(line.find("S3cr"), std::string::npos) << line;
      EXPECT_EQ(line.find("53 33 63 72"), std::string::npos) << line;
      // Hiding concerns the text only: the record written back must still carry the secret
      // unchanged, or the receiver would get a different message.
      EXPECT_EQ(serialized(*message), record);
    }
  }
}

}  // namespace

}  // namespace QDPMessageFactoryTest
