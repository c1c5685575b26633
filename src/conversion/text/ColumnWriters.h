#pragma once

// The column formatters of the message converter, one per kind of record, which
// MessageColumnFormatter::columnize picks by message ID. Each takes the message as the class that
// the message factory makes for its ID (the dispatch checks this), appends its columns after the
// three common ones (message ID, type name, time stamp) and answers whether the record is shown at
// all: false makes the column pass drop the whole list. Formatters keep no state.

#include <cstdint>
#include <string>
#include <string_view>

#include "client/base/KeyValueList.h"
#include "messages/core/MessageIds.h"

class MessageBase;
class AnalogTraceMessage;
class BusLoadExtMessage;
class BusLoadMessage;
class CANExtTraceMessage;
class CCP_CRO_Message;
class CCP_DTO_Message;
class ECLMessage;
class EcuLogMessage;
class EthernetTraceMessage;
class FileTimeMessage;
class FlexRayExtTraceMessage;
class GPSTraceMessage;
class GpioTraceMessage;
class InvalidMessage;
class LINTraceMessage;
class LostMessage;
class MIITraceMessage;
class MOST150TraceMessageBase;
class MOST25TraceMessageBase;
class MarkerMessage;
class PduDataMessage;
class PhyStatusExtMessage;
class PhyStatusMessage;
class SerialDataTraceMessage;
class ShutDownMessage;
class SystemMessage;
class TemperatureMessage;
class XCP_Message;
template <uint16_t ID>
class SimpleMessage;
template <uint16_t ID>
class StringMessageBase;

namespace textcolumns {

// What a formatter may read besides the message: the converter's time zone (POSIX rule, empty
// for UTC), used by the columns that show further times.
struct ColumnContext {
  const std::string& timeZone;
};

// Appends one column; key and value are copied.
inline void addColumn(KeyValueList& list, std::string_view key, std::string value) {
  list.emplace_back(std::string(key), std::move(value));
}

// Ethernet data of a logger's channel in its protocol (IDs 0x04 and 0x08).
bool columnizeEthernet(const ColumnContext& context, const EthernetTraceMessage& message, KeyValueList& list);
// Ethernet spy (MII) frames (ID 0x0E).
bool columnizeMii(const ColumnContext& context, const MIITraceMessage& message, KeyValueList& list);
// The header columns of one Ethernet frame given from its destination address on; false when the
// frame ends before a header it announces (the columns appended so far stay). Reads no context:
// the Ethernet message filter calls it on its own.
bool columnizeEthernetFrame(const uint8_t* frame, size_t length, KeyValueList& list);

// CAN frames (ID 0x0B), CCP commands (0x17) and answers (0x18).
bool columnizeCan(const ColumnContext& context, const CANExtTraceMessage& message, KeyValueList& list);
bool columnizeCcpCro(const ColumnContext& context, const CCP_CRO_Message& message, KeyValueList& list);
bool columnizeCcpDto(const ColumnContext& context, const CCP_DTO_Message& message, KeyValueList& list);

// LIN frames (ID 0x06) and extended FlexRay frames (0x15).
bool columnizeLin(const ColumnContext& context, const LINTraceMessage& message, KeyValueList& list);
bool columnizeFlexRayExt(const ColumnContext& context, const FlexRayExtTraceMessage& message, KeyValueList& list);

// MOST150 (ID 0x10) and MOST25 (0x14) records of every kind.
bool columnizeMost150(const ColumnContext& context, const MOST150TraceMessageBase& message, KeyValueList& list);
bool columnizeMost25(const ColumnContext& context, const MOST25TraceMessageBase& message, KeyValueList& list);

// XCP packets, serial data, GPS, GPIO, ECL, ECU log, PDU and PHY status records.
bool columnizeXcp(const ColumnContext& context, const XCP_Message& message, KeyValueList& list);
bool columnizeSerial(const ColumnContext& context, const SerialDataTraceMessage& message, KeyValueList& list);
bool columnizeGps(const ColumnContext& context, const GPSTraceMessage& message, KeyValueList& list);
bool columnizeGpio(const ColumnContext& context, const GpioTraceMessage& message, KeyValueList& list);
bool columnizeEcl(const ColumnContext& context, const ECLMessage& message, KeyValueList& list);
bool columnizeEcuLog(const ColumnContext& context, const EcuLogMessage& message, KeyValueList& list);
bool columnizePduData(const ColumnContext& context, const PduDataMessage& message, KeyValueList& list);
bool columnizePhyStatus(const ColumnContext& context, const PhyStatusMessage& message, KeyValueList& list);
bool columnizePhyStatusExt(const ColumnContext& context, const PhyStatusExtMessage& message, KeyValueList& list);

// Analog records (ID 0x12), bus load (0x8015, never shown) and extended bus load (0x8024).
bool columnizeAnalog(const ColumnContext& context, const AnalogTraceMessage& message, KeyValueList& list);
bool columnizeBusLoad(const ColumnContext& context, const BusLoadMessage& message, KeyValueList& list);
bool columnizeBusLoadExt(const ColumnContext& context, const BusLoadExtMessage& message, KeyValueList& list);

// Markers, system messages, configuration and time-zone texts, the system events without fields,
// shutdown, temperature, file time and lost-send records (never shown) and undecodable records.
bool columnizeMarker(const ColumnContext& context, const MarkerMessage& message, KeyValueList& list);
bool columnizeSystemMessage(const ColumnContext& context, const SystemMessage& message, KeyValueList& list);
bool columnizeConfigurationData(const ColumnContext& context, const StringMessageBase<MSGID_CONFIGURATIONDATA>& message,
                                KeyValueList& list);
// Data logging stopped and started, start-up and trigger clear; the configuration and time-zone
// columns add theirs through it as well (defined for those six IDs).
template <uint16_t ID>
bool columnizeSimpleMessage(const ColumnContext& context, const SimpleMessage<ID>& message, KeyValueList& list);
bool columnizeShutdown(const ColumnContext& context, const ShutDownMessage& message, KeyValueList& list);
bool columnizeTemperature(const ColumnContext& context, const TemperatureMessage& message, KeyValueList& list);
bool columnizeFileTime(const ColumnContext& context, const FileTimeMessage& message, KeyValueList& list);
bool columnizeTimeZone(const ColumnContext& context, const StringMessageBase<MSGID_TIMEZONE>& message, KeyValueList& list);
bool columnizeLost(const ColumnContext& context, const LostMessage& message, KeyValueList& list);
bool columnizeInvalid(const ColumnContext& context, const InvalidMessage& message, KeyValueList& list);

}  // namespace textcolumns
