#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Objects of the BLF (binary logging) format as callers hand them to BLWriteObject.
//
// Every object starts with a base header (signature "LOBJ", header size and version, object
// size, object type) followed by the rest of a version 1 header (32 bytes in all) or a
// version 2 header (40 bytes). All fields are little-endian; the structs below are laid out as
// the format stores them on a little-endian 64-bit host, so a caller fills them field by field
// and the library copies them as they lie. Bytes a caller does not name stay 0 (value-initialise
// the struct).
//
// A few objects carry variable data (Ethernet payloads, MOST messages, allocation tables): in
// memory their fixed part holds a pointer to the caller's buffer, and the library copies the
// bytes during the call. The object size a caller gives counts the fixed part and the data;
// the library stores the size of the object as it lies in the file.

namespace blf {

static_assert(sizeof(void*) == 8, "the object layouts below hold 64-bit pointer slots");

// "LOBJ" read as a little-endian 32-bit number.
inline constexpr uint32_t kObjectSignature = 0x4A424F4C;

// Time-stamp units, in the header's flags.
inline constexpr uint32_t kTimeTenMicroseconds = 0x00000001;
inline constexpr uint32_t kTimeOneNanosecond = 0x00000002;

// Object types this library knows; others are refused.
enum ObjectType : uint32_t {
  kCanMessage = 1,
  kCanError = 2,
  kLogContainer = 10,
  kLinCrcError = 12,
  kLinReceiveError = 14,
  kLinWakeup = 21,
  kMostControl = 23,
  kMostLightLock = 24,
  kMostPacket2 = 33,
  kMostGeneralRegister = 36,
  kFlexRayStatus = 48,
  kFlexRayReceiveMessage = 50,
  kLinMessage2 = 57,
  kFlexRayReceiveMessageEx = 66,
  kEthernetFrame = 71,
  kCanErrorExt = 73,
  kMost150Message = 76,
  kMost150Packet = 77,
  kMostEthernetPacket = 78,
  kMost150MessageFragment = 79,
  kMost150PacketFragment = 80,
  kMostEthernetPacketFragment = 81,
  kMostSystemEvent = 82,
  kMost150AllocationTable = 83,
  kCanMessage2 = 86,
  kCanFdMessage = 100,
  kCanFdMessage64 = 101,
  kEthernetReceiveError = 102,
  kEthernetStatus = 103,
  kCanFdError64 = 104,
  kEthernetStatistic = 114,
};

struct ObjectHeaderBase {
  uint32_t signature = kObjectSignature;
  uint16_t headerSize = 0;     // 32 for version 1, 40 for version 2
  uint16_t headerVersion = 0;  // 1 or 2
  uint32_t objectSize = 0;     // header, fixed part and variable data
  uint32_t objectType = 0;
};
static_assert(sizeof(ObjectHeaderBase) == 16);

struct ObjectHeader {
  ObjectHeaderBase base;
  uint32_t flags = kTimeTenMicroseconds;  // unit of timeStamp
  uint16_t clientIndex = 0;
  uint16_t objectVersion = 0;
  uint64_t timeStamp = 0;  // since the measurement start, in the unit of flags
};
static_assert(sizeof(ObjectHeader) == 32);

struct ObjectHeader2 {
  ObjectHeaderBase base;
  uint32_t flags = kTimeTenMicroseconds;
  uint8_t timeStampStatus = 0;
  uint8_t reserved = 0;
  uint16_t objectVersion = 0;
  uint64_t timeStamp = 0;
  uint64_t originalTimeStamp = 0;
};
static_assert(sizeof(ObjectHeader2) == 40);

// Fills the base header of an object whose header is version 1 or 2 (by the header member's
// type) with its type and the object size of the struct itself.
template <class Object>
void initObject(Object& object, uint32_t type) {
  using Header = decltype(object.header);
  static_assert(std::is_same_v<Header, ObjectHeader> || std::is_same_v<Header, ObjectHeader2>);
  object.header.base.signature = kObjectSignature;
  object.header.base.headerSize = sizeof(Header);
  object.header.base.headerVersion = std::is_same_v<Header, ObjectHeader> ? 1 : 2;
  object.header.base.objectSize = sizeof(Object);
  object.header.base.objectType = type;
}

// ---- CAN ----------------------------------------------------------------------------------

// CAN message flags
inline constexpr uint8_t kCanFlagTransmit = 0x01;
inline constexpr uint8_t kCanFlagRemote = 0x80;
// Bit 31 of a CAN identifier marks an extended (29-bit) identifier.
inline constexpr uint32_t kCanExtendedId = 0x80000000;

// Type 1.
struct CanMessage {
  ObjectHeader header;
  uint16_t channel = 0;  // 1-based
  uint8_t flags = 0;     // kCanFlag*
  uint8_t dlc = 0;
  uint32_t id = 0;       // kCanExtendedId for 29-bit identifiers
  uint8_t data[8] = {};
};

// Type 86: a CAN message with its frame length and bit count.
struct CanMessage2 {
  ObjectHeader header;
  uint16_t channel = 0;
  uint8_t flags = 0;
  uint8_t dlc = 0;
  uint32_t id = 0;
  uint8_t data[8] = {};
  uint32_t frameLength = 0;  // ns
  uint8_t bitCount = 0;
  uint8_t reserved1 = 0;
  uint16_t reserved2 = 0;
};

// Type 2.
struct CanErrorFrame {
  ObjectHeader header;
  uint16_t channel = 0;
  uint16_t length = 0;
  uint32_t reserved = 0;
};

// Type 73.
struct CanErrorFrameExt {
  ObjectHeader header;
  uint16_t channel = 0;
  uint16_t length = 0;
  uint32_t flags = 0;
  uint8_t errorCode = 0;
  uint8_t position = 0;
  uint8_t dlc = 0;
  uint8_t reserved1 = 0;
  uint32_t frameLength = 0;  // ns
  uint32_t id = 0;
  uint16_t extendedFlags = 0;
  uint16_t reserved2 = 0;
  uint8_t data[8] = {};
};

// CAN FD flags of type 100
inline constexpr uint8_t kCanFdEdl = 0x01;
inline constexpr uint8_t kCanFdBrs = 0x02;
inline constexpr uint8_t kCanFdEsi = 0x04;

// Type 100.
struct CanFdMessage {
  ObjectHeader header;
  uint16_t channel = 0;
  uint8_t flags = 0;  // kCanFlag*
  uint8_t dlc = 0;
  uint32_t id = 0;
  uint32_t frameLength = 0;
  uint8_t arbitrationBitCount = 0;
  uint8_t canFdFlags = 0;  // kCanFd*
  uint8_t validDataBytes = 0;
  uint8_t reserved1 = 0;
  uint32_t reserved2 = 0;
  uint8_t data[64] = {};
  uint32_t reserved3 = 0;
};

// Flags of type 101
inline constexpr uint32_t kCanFd64TransmitAck = 0x0040;
inline constexpr uint32_t kCanFd64TransmitRequest = 0x0080;
inline constexpr uint32_t kCanFd64Srr = 0x0200;
inline constexpr uint32_t kCanFd64Edl = 0x1000;
inline constexpr uint32_t kCanFd64Brs = 0x2000;
inline constexpr uint32_t kCanFd64Esi = 0x4000;

// Type 101.
struct CanFdMessage64 {
  ObjectHeader header;
  uint8_t channel = 0;
  uint8_t dlc = 0;
  uint8_t validDataBytes = 0;
  uint8_t txCount = 0;
  uint32_t id = 0;
  uint32_t frameLength = 0;
  uint32_t flags = 0;  // kCanFd64*
  uint32_t bitTimingArbitration = 0;
  uint32_t bitTimingData = 0;
  uint32_t timeOffsetBrs = 0;
  uint32_t timeOffsetCrcDelimiter = 0;
  uint16_t bitCount = 0;
  uint8_t direction = 0;
  uint8_t extDataOffset = 0;
  uint32_t crc = 0;
  uint8_t data[64] = {};
  uint8_t reserved[8] = {};
};

// Type 104.
struct CanFdError64 {
  ObjectHeader header;
  uint8_t channel = 0;
  uint8_t dlc = 0;
  uint8_t validDataBytes = 0;
  uint8_t errorCode = 0;
  uint16_t flags = 0;
  uint16_t extendedErrorCode = 0;
  uint16_t extendedFlags = 0;
  uint8_t extDataOffset = 0;
  uint8_t reserved1 = 0;
  uint32_t id = 0;
  uint32_t frameLength = 0;
  uint32_t bitTimingArbitration = 0;
  uint32_t bitTimingData = 0;
  uint32_t timeOffsetBrs = 0;
  uint32_t timeOffsetCrcDelimiter = 0;
  uint32_t crc = 0;
  uint16_t errorPosition = 0;
  uint16_t reserved2 = 0;
  uint8_t data[64] = {};
  uint8_t reserved3[12] = {};
};

// ---- LIN ----------------------------------------------------------------------------------

// Type 21.
struct LinWakeup {
  ObjectHeader header;
  uint16_t channel = 0;
  uint8_t signal = 0;
  uint8_t external = 0;
  uint32_t reserved = 0;
};

// Type 14.
struct LinReceiveError {
  ObjectHeader header;
  uint16_t channel = 0;
  uint8_t id = 0;
  uint8_t dlc = 0;
  uint8_t fsmId = 0;
  uint8_t fsmState = 0;
  uint8_t headerTime = 0;  // bits
  uint8_t fullTime = 0;    // bits
  uint8_t stateReason = 0;
  uint8_t offendingByte = 0;
  uint8_t shortError = 0;
  uint8_t timeoutDuringDlcDetection = 0;
  uint32_t reserved = 0;
};

// Type 12.
struct LinCrcError {
  ObjectHeader header;
  uint16_t channel = 0;
  uint8_t id = 0;
  uint8_t dlc = 0;
  uint8_t data[8] = {};
  uint8_t fsmId = 0;
  uint8_t fsmState = 0;
  uint8_t headerTime = 0;
  uint8_t fullTime = 0;
  uint16_t crc = 0;
  uint8_t direction = 0;
  uint8_t reserved1 = 0;
  uint32_t reserved2 = 0;
};

// Type 57.
struct LinMessage2 {
  ObjectHeader header;
  uint64_t startOfFrame = 0;  // ns
  uint32_t baudRate = 0;
  uint16_t channel = 0;
  uint16_t reserved1 = 0;
  uint64_t breakLength = 0;      // ns
  uint64_t delimiterLength = 0;  // ns
  uint16_t supplierId = 0;
  uint16_t messageId = 0;
  uint8_t nodeAddress = 0;
  uint8_t id = 0;
  uint8_t dlc = 0;
  uint8_t checksumModel = 0;
  uint64_t dataByteTimeStamps[9] = {};
  uint8_t data[8] = {};
  uint16_t crc = 0;
  uint8_t direction = 0;
  uint8_t simulated = 0;
  uint8_t isEventTriggered = 0;
  uint8_t eventTriggeredIndex = 0;
  uint8_t eventTriggeredId = 0;
  uint8_t fsmId = 0;
  uint8_t fsmState = 0;
  uint8_t reserved2[3] = {};
  uint32_t responseBaudRate = 0;
  double exactHeaderBaudRate = 0.0;
  uint32_t earlyStopBitOffset = 0;
  uint32_t earlyStopBitOffsetResponse = 0;
};

// ---- FlexRay ------------------------------------------------------------------------------

// Type 48.
struct FlexRayStatus {
  ObjectHeader header;
  uint16_t channel = 0;
  uint16_t version = 0;
  uint16_t channelMask = 0;  // 1 A, 2 B
  uint8_t cycle = 0;
  uint8_t reserved1 = 0;
  uint32_t clientIndex = 0;
  uint32_t clusterNumber = 0;
  uint32_t wakeupStatus = 0;
  uint32_t syncState = 0;
  uint32_t tag = 0;
  uint32_t data[2] = {};
  uint16_t reserved2[18] = {};
};

// Frame flags of types 50 and 66
inline constexpr uint32_t kFlexRayNullFrame = 0x01;
inline constexpr uint32_t kFlexRayValidData = 0x02;
inline constexpr uint32_t kFlexRaySync = 0x04;
inline constexpr uint32_t kFlexRayStartup = 0x08;
inline constexpr uint32_t kFlexRayPayloadPreamble = 0x10;
inline constexpr uint32_t kFlexRayReserved = 0x20;
inline constexpr uint32_t kFlexRayDynamicSegment = 0x100000;

// Type 50.
struct FlexRayReceiveMessage {
  ObjectHeader header;
  uint16_t channel = 0;
  uint16_t version = 0;
  uint16_t channelMask = 0;
  uint8_t direction = 0;
  uint8_t reserved1 = 0;
  uint32_t clientIndex = 0;
  uint32_t clusterNumber = 0;
  uint16_t frameId = 0;
  uint16_t headerCrc1 = 0;
  uint16_t headerCrc2 = 0;
  uint16_t byteCount = 0;
  uint16_t dataCount = 0;
  uint8_t cycle = 0;
  uint8_t reserved2 = 0;
  uint32_t tag = 0;
  uint32_t data = 0;
  uint32_t frameFlags = 0;
  uint32_t appParameter = 0;
  uint8_t payload[254] = {};
  uint16_t reserved3 = 0;
  uint32_t reserved4 = 0;
};

// Type 66.
struct FlexRayReceiveMessageEx {
  ObjectHeader header;
  uint16_t channel = 0;
  uint16_t version = 0;
  uint16_t channelMask = 0;
  uint16_t direction = 0;
  uint32_t clientIndex = 0;
  uint32_t clusterNumber = 0;
  uint16_t frameId = 0;
  uint16_t headerCrc1 = 0;
  uint16_t headerCrc2 = 0;
  uint16_t byteCount = 0;
  uint16_t dataCount = 0;
  uint16_t cycle = 0;
  uint32_t tag = 0;
  uint32_t data = 0;
  uint32_t frameFlags = 0;
  uint32_t appParameter = 0;
  uint32_t frameCrc = 0;
  uint32_t frameLength = 0;
  uint16_t frameId1 = 0;
  uint16_t pduOffset = 0;
  uint16_t logMask = 0;
  uint16_t reserved1 = 0;
  uint32_t reserved2[6] = {};
  uint8_t payload[254] = {};
  uint8_t reserved3[6] = {};
};

// ---- MOST ---------------------------------------------------------------------------------

// Type 23.
struct MostControl {
  ObjectHeader header;
  uint16_t channel = 0;
  uint8_t direction = 0;
  uint8_t reserved1 = 0;
  uint32_t sourceAddress = 0;
  uint32_t targetAddress = 0;
  uint8_t message[17] = {};
  uint8_t reserved2 = 0;
  uint16_t rType = 0;
  uint8_t rTypeAddressing = 0;
  uint8_t state = 0;
  uint8_t reserved3 = 0;
  uint8_t ackNack = 0;
  uint32_t crc = 0;
};

// Type 24.
struct MostLightLock {
  ObjectHeader header;
  uint16_t channel = 0;
  int16_t state = 0;
  uint32_t reserved = 0;
};

// Type 36.
struct MostGeneralRegister {
  ObjectHeader2 header;
  uint16_t channel = 0;
  uint8_t subType = 0;
  uint8_t reserved1 = 0;
  uint32_t handle = 0;
  uint16_t registerId = 0;
  uint16_t reserved2 = 0;
  uint32_t reserved3 = 0;
  uint64_t registerValue = 0;
};

// Type 82.
struct MostSystemEvent {
  ObjectHeader2 header;
  uint16_t channel = 0;
  uint16_t id = 0;
  uint32_t value = 0;
  uint32_t previousValue = 0;
  uint32_t reserved = 0;
};

// Type 33: dataLength bytes at data.
struct MostPacket2 {
  ObjectHeader2 header;
  uint16_t channel = 0;
  uint8_t direction = 0;
  uint8_t reserved1 = 0;
  uint32_t sourceAddress = 0;
  uint32_t targetAddress = 0;
  uint8_t arbitration = 0;
  uint8_t timeResolution = 0;
  uint8_t quadsToFollow = 0;
  uint8_t reserved2 = 0;
  uint16_t crc = 0;
  uint8_t priority = 0;
  uint8_t transferType = 0;
  uint8_t state = 0;
  uint8_t reserved3[3] = {};
  uint32_t dataLength = 0;
  uint32_t reserved4 = 0;
  const uint8_t* data = nullptr;
};

// Types 76 (message) and 77 (packet): dataLength bytes at data.
struct Most150Message {
  ObjectHeader2 header;
  uint16_t channel = 0;
  uint8_t direction = 0;
  uint8_t reserved1 = 0;
  uint32_t sourceAddress = 0;
  uint32_t targetAddress = 0;
  uint8_t transferType = 0;
  uint8_t state = 0;
  uint8_t ackNack = 0;
  uint8_t reserved2 = 0;
  uint32_t crc = 0;
  uint8_t preAck = 0;
  uint8_t cAck = 0;
  uint8_t priority = 0;
  uint8_t packetIndex = 0;
  uint32_t dataLength = 0;
  uint32_t reserved3 = 0;
  const uint8_t* data = nullptr;
};
using Most150Packet = Most150Message;

// Types 79 (message fragment) and 80 (packet fragment): firstDataLength bytes at firstData.
struct Most150Fragment {
  ObjectHeader2 header;
  uint16_t channel = 0;
  uint8_t reserved1 = 0;
  uint8_t ackNack = 0;
  uint32_t validMask = 0;
  uint32_t sourceAddress = 0;
  uint32_t targetAddress = 0;
  uint8_t preAck = 0;
  uint8_t cAck = 0;
  uint8_t priority = 0;
  uint8_t packetIndex = 0;
  uint32_t crc = 0;
  uint32_t dataLength = 0;
  uint32_t announcedDataLength = 0;
  uint32_t firstDataLength = 0;
  uint32_t reserved2 = 0;
  const uint8_t* firstData = nullptr;
};

// Type 78: dataLength bytes at data.
struct MostEthernetPacket {
  ObjectHeader2 header;
  uint16_t channel = 0;
  uint8_t direction = 0;
  uint8_t reserved1 = 0;
  uint32_t reserved2 = 0;
  uint64_t sourceMacAddress = 0;
  uint64_t targetMacAddress = 0;
  uint8_t transferType = 0;
  uint8_t state = 0;
  uint8_t ackNack = 0;
  uint8_t reserved3 = 0;
  uint32_t crc = 0;
  uint8_t preAck = 0;
  uint8_t cAck = 0;
  uint16_t reserved4 = 0;
  uint32_t dataLength = 0;
  const uint8_t* data = nullptr;
};

// Type 81: firstDataLength bytes at firstData.
struct MostEthernetPacketFragment {
  ObjectHeader2 header;
  uint16_t channel = 0;
  uint8_t reserved1 = 0;
  uint8_t ackNack = 0;
  uint32_t validMask = 0;
  uint64_t sourceMacAddress = 0;
  uint64_t targetMacAddress = 0;
  uint8_t preAck = 0;
  uint8_t cAck = 0;
  uint16_t reserved2 = 0;
  uint32_t crc = 0;
  uint32_t dataLength = 0;
  uint32_t announcedDataLength = 0;
  uint32_t firstDataLength = 0;
  uint32_t reserved3 = 0;
  const uint8_t* firstData = nullptr;
};

// Type 83: length bytes of table entries (two 16-bit words each) at table.
struct Most150AllocationTable {
  ObjectHeader2 header;
  uint16_t channel = 0;
  uint16_t eventModeFlags = 0;
  uint16_t freeBytes = 0;
  uint16_t length = 0;
  const uint8_t* table = nullptr;
};

// ---- Ethernet -----------------------------------------------------------------------------

// Type 71: payloadLength bytes at payload (the frame after its MAC header and VLAN tag).
struct EthernetFrame {
  ObjectHeader header;
  uint8_t sourceAddress[6] = {};
  uint16_t channel = 0;
  uint8_t destinationAddress[6] = {};
  uint16_t direction = 0;  // 0 receive, 1 transmit
  uint16_t type = 0;
  uint16_t tpid = 0;
  uint16_t tci = 0;
  uint16_t payloadLength = 0;
  const uint8_t* payload = nullptr;
};

// Type 102: frameDataLength bytes at frameData.
struct EthernetReceiveError {
  ObjectHeader header;
  uint16_t structLength = 0;
  uint16_t channel = 0;
  uint16_t direction = 0;
  uint16_t hardwareChannel = 0;
  uint32_t frameCheckSum = 0;
  uint16_t frameDataLength = 0;
  uint16_t reserved1 = 0;
  uint32_t error = 0;
  uint32_t reserved2 = 0;  // not stored: alignment of the pointer slot
  const uint8_t* frameData = nullptr;
};

// Flags of type 103
inline constexpr uint16_t kEthernetStatusLinkStatus = 0x0001;

// Type 103.
struct EthernetStatus {
  ObjectHeader header;
  uint16_t channel = 0;
  uint16_t flags = 0;
  uint8_t linkStatus = 0;  // 0 unknown, 1 down, 2 up, ...
  uint8_t ethernetPhy = 0;
  uint8_t duplex = 0;
  uint8_t mdi = 0;
  uint8_t connector = 0;
  uint8_t clockMode = 0;
  uint8_t pairs = 0;
  uint8_t hardwareChannel = 0;
  uint32_t bitRate = 0;
};

// Type 114: per-channel counters and the signal quality index of the PHY.
struct EthernetStatistic {
  ObjectHeader header;
  uint16_t channel = 0;
  uint16_t reserved1[3] = {};
  uint64_t receivedOk = 0;
  uint64_t transmittedOk = 0;
  uint64_t receiveErrors = 0;
  uint64_t transmitErrors = 0;
  uint64_t receivedBytes = 0;
  uint64_t transmittedBytes = 0;
  uint64_t receiveNoBuffer = 0;
  int16_t signalQuality = 0;  // 0 to 5, 6 for no value
  uint16_t hardwareChannel = 0;
  uint32_t reserved2 = 0;
};

// ---- sizes and offsets as the format stores them -------------------------------------------

static_assert(sizeof(CanMessage) == 48 && offsetof(CanMessage, id) == 36 && offsetof(CanMessage, data) == 40);
static_assert(sizeof(CanMessage2) == 56);
static_assert(sizeof(CanErrorFrame) == 40);
static_assert(sizeof(CanErrorFrameExt) == 64 && offsetof(CanErrorFrameExt, id) == 48 &&
              offsetof(CanErrorFrameExt, extendedFlags) == 52 && offsetof(CanErrorFrameExt, data) == 56);
static_assert(sizeof(CanFdMessage) == 120 && offsetof(CanFdMessage, data) == 52);
static_assert(sizeof(CanFdMessage64) == 144 && offsetof(CanFdMessage64, flags) == 44 &&
              offsetof(CanFdMessage64, bitCount) == 64 && offsetof(CanFdMessage64, direction) == 66 &&
              offsetof(CanFdMessage64, data) == 72);
static_assert(sizeof(CanFdError64) == 152 && offsetof(CanFdError64, extendedFlags) == 40 &&
              offsetof(CanFdError64, id) == 44 && offsetof(CanFdError64, errorPosition) == 72 &&
              offsetof(CanFdError64, data) == 76);
static_assert(sizeof(LinWakeup) == 40);
static_assert(sizeof(LinReceiveError) == 48 && offsetof(LinReceiveError, stateReason) == 40);
static_assert(sizeof(LinCrcError) == 56 && offsetof(LinCrcError, fsmId) == 44 && offsetof(LinCrcError, crc) == 48);
static_assert(sizeof(LinMessage2) == 184 && offsetof(LinMessage2, channel) == 44 &&
              offsetof(LinMessage2, id) == 69 && offsetof(LinMessage2, dataByteTimeStamps) == 72 &&
              offsetof(LinMessage2, data) == 144 && offsetof(LinMessage2, crc) == 152 &&
              offsetof(LinMessage2, fsmState) == 160 && offsetof(LinMessage2, exactHeaderBaudRate) == 168);
static_assert(sizeof(FlexRayStatus) == 104 && offsetof(FlexRayStatus, cycle) == 38 &&
              offsetof(FlexRayStatus, data) == 60 && offsetof(FlexRayStatus, reserved2) == 68);
static_assert(sizeof(FlexRayReceiveMessage) == 336 && offsetof(FlexRayReceiveMessage, frameId) == 48 &&
              offsetof(FlexRayReceiveMessage, cycle) == 58 && offsetof(FlexRayReceiveMessage, payload) == 76);
static_assert(sizeof(FlexRayReceiveMessageEx) == 376 && offsetof(FlexRayReceiveMessageEx, frameCrc) == 76 &&
              offsetof(FlexRayReceiveMessageEx, reserved2) == 92 && offsetof(FlexRayReceiveMessageEx, payload) == 116);
static_assert(sizeof(MostControl) == 72 && offsetof(MostControl, message) == 44 &&
              offsetof(MostControl, rType) == 62 && offsetof(MostControl, ackNack) == 67 &&
              offsetof(MostControl, crc) == 68);
static_assert(sizeof(MostLightLock) == 40);
static_assert(sizeof(MostGeneralRegister) == 64 && offsetof(MostGeneralRegister, registerId) == 48 &&
              offsetof(MostGeneralRegister, registerValue) == 56);
static_assert(sizeof(MostSystemEvent) == 56 && offsetof(MostSystemEvent, previousValue) == 48);
static_assert(sizeof(MostPacket2) == 80 && offsetof(MostPacket2, quadsToFollow) == 54 &&
              offsetof(MostPacket2, dataLength) == 64 && offsetof(MostPacket2, data) == 72);
static_assert(sizeof(Most150Message) == 80 && offsetof(Most150Message, crc) == 56 &&
              offsetof(Most150Message, dataLength) == 64 && offsetof(Most150Message, data) == 72);
static_assert(sizeof(Most150Fragment) == 88 && offsetof(Most150Fragment, validMask) == 44 &&
              offsetof(Most150Fragment, crc) == 60 && offsetof(Most150Fragment, firstDataLength) == 72 &&
              offsetof(Most150Fragment, firstData) == 80);
static_assert(sizeof(MostEthernetPacket) == 88 && offsetof(MostEthernetPacket, sourceMacAddress) == 48 &&
              offsetof(MostEthernetPacket, crc) == 68 && offsetof(MostEthernetPacket, dataLength) == 76 &&
              offsetof(MostEthernetPacket, data) == 80);
static_assert(sizeof(MostEthernetPacketFragment) == 96 && offsetof(MostEthernetPacketFragment, crc) == 68 &&
              offsetof(MostEthernetPacketFragment, firstDataLength) == 80 &&
              offsetof(MostEthernetPacketFragment, firstData) == 88);
static_assert(sizeof(Most150AllocationTable) == 56 && offsetof(Most150AllocationTable, length) == 46 &&
              offsetof(Most150AllocationTable, table) == 48);
static_assert(sizeof(EthernetFrame) == 64 && offsetof(EthernetFrame, channel) == 38 &&
              offsetof(EthernetFrame, payloadLength) == 54 && offsetof(EthernetFrame, payload) == 56);
static_assert(sizeof(EthernetReceiveError) == 64 && offsetof(EthernetReceiveError, frameDataLength) == 44 &&
              offsetof(EthernetReceiveError, error) == 48 && offsetof(EthernetReceiveError, frameData) == 56);
static_assert(sizeof(EthernetStatus) == 48 && offsetof(EthernetStatus, linkStatus) == 36);
static_assert(sizeof(EthernetStatistic) == 104 && offsetof(EthernetStatistic, signalQuality) == 96);

}  // namespace blf
