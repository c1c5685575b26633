/*
 * Turns one trace message into a list of key and value columns, or into no list when its ID has no
 * row in the table or its object is of an unexpected class. A table sorted by message ID is built
 * at compile time and pairs each ID with a writer wrapped in a class check. Lookup goes through a
 * direct index for IDs below 256 and a binary search for the rest. The columns shared by the kinds
 * are added first, then the row's writer appends its own to the same list. Nothing is kept between
 * calls; the only shared state is the constant tables.
 */
#include "conversion/text/MessageColumnFormatter.h"

#include <algorithm>
#include <array>

#include "conversion/text/ColumnKeys.h"
#include "conversion/text/ColumnValueTexts.h"
#include "conversion/text/ColumnWriters.h"
#include "conversion/text/MessageCast.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/BusLoadMessage.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/buslevel/LostMessage.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/buslevel/TemperatureMessage.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/ShutDownMessage.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemMessage.h"

namespace columnpass {

using textcolumns::ColumnContext;
using ColumnWriter = bool (*)(const ColumnContext& context, const MessageBase& message, KeyValueList& list);

// Hands the message to the kind's formatter as the class the factory makes for its ID. A message
// object of another class under that ID (made by hand, not decoded) has none of the fields the
// formatter reads: it gets no columns instead of a bad cast.
template <class M, auto Writer, class... Exact>
bool checkedColumns(const ColumnContext& context, const MessageBase& message, KeyValueList& list) {
  // With no Exact classes the quick type comparison is against M itself. The two Ethernet rows
  // name both the RX and the TX class, each its own first, because the comparisons run in order
  // and the first one normally hits. A class missing from Exact is still accepted if it derives
  // from M, only by the slower dynamic_cast.
  const auto* typed = messageAs<M, Exact...>(message);
  // The null test must come first, as the writer takes a reference. False therefore means either a
  // wrong class or a writer that declined, and the caller treats both alike.
  return typed != nullptr && Writer(context, *typed, list);
}

// One row of the table. Rows that leave out the last value get their type column from columnize.
struct ColumnKind {
  uint16_t messageId;
  ColumnWriter writer;
  // The formatter writes the "MsgType" column itself.
  bool ownTypeColumn = false;
};

using namespace textcolumns;

// Builds the row of a record whose class and writer are both templates on the ID, so the three
// cannot disagree. Such rows are marked as writing their own type column.
template <uint16_t ID>
constexpr ColumnKind simpleKind() {
  return ColumnKind{ID, &checkedColumns<SimpleMessage<ID>, &columnizeSimpleMessage<ID>>, true};
}

// One entry per message ID that has columns, sorted by ID; every other ID yields no list. The
// FlexRay frame record (0x05) has none: no record of that ID is decoded.
constexpr std::array kColumnKinds{
    ColumnKind{MSGID_MARKER, &checkedColumns<MarkerMessage, &columnizeMarker>},
    ColumnKind{MSGID_SERIAL, &checkedColumns<SerialDataTraceMessage, &columnizeSerial>},
    ColumnKind{MSGID_ETHERNET_RX, &checkedColumns<EthernetTraceMessage, &columnizeEthernet,
                                                       EthernetTraceMessage_RX, EthernetTraceMessage_TX>},
    ColumnKind{MSGID_LIN, &checkedColumns<LINTraceMessage, &columnizeLin>},
    ColumnKind{MSGID_ETHERNET_TX, &checkedColumns<EthernetTraceMessage, &columnizeEthernet,
                                                       EthernetTraceMessage_TX, EthernetTraceMessage_RX>},
    ColumnKind{MSGID_APIX_ASHELL, &checkedColumns<PduDataMessage, &columnizePduData>},
    ColumnKind{MSGID_ECL, &checkedColumns<ECLMessage, &columnizeEcl>, true},
    ColumnKind{MSGID_CAN_EXT, &checkedColumns<CANExtTraceMessage, &columnizeCan>},
    ColumnKind{MSGID_MII, &checkedColumns<MIITraceMessage, &columnizeMii>},
    ColumnKind{MSGID_MOST150, &checkedColumns<MOST150TraceMessageBase, &columnizeMost150>},
    ColumnKind{MSGID_ANALOG, &checkedColumns<AnalogTraceMessage, &columnizeAnalog>},
    ColumnKind{MSGID_GPIO, &checkedColumns<GpioTraceMessage, &columnizeGpio>},
    ColumnKind{MSGID_MOST25, &checkedColumns<MOST25TraceMessageBase, &columnizeMost25>},
    ColumnKind{MSGID_FLEXRAY_EXT, &checkedColumns<FlexRayExtTraceMessage, &columnizeFlexRayExt>},
    ColumnKind{MSGID_GPS, &checkedColumns<GPSTraceMessage, &columnizeGps>},
    ColumnKind{MSGID_CCP_CRO, &checkedColumns<CCP_CRO_Message, &columnizeCcpCro>},
    ColumnKind{MSGID_CCP_DTO, &checkedColumns<CCP_DTO_Message, &columnizeCcpDto>},
    ColumnKind{MSGID_XCP, &checkedColumns<XCP_Message, &columnizeXcp>},
    ColumnKind{MSGID_ECU_LOG, &checkedColumns<EcuLogMessage, &columnizeEcuLog>, true},
    ColumnKind{MSGID_PHY_STATUS, &checkedColumns<PhyStatusMessage, &columnizePhyStatus>},
    ColumnKind{MSGID_PHY_STATUS_EXT, &checkedColumns<PhyStatusExtMessage, &columnizePhyStatusExt>},
    ColumnKind{MSGID_SYSTEMMESSAGE, &checkedColumns<SystemMessage, &columnizeSystemMessage>, true},
    ColumnKind{MSGID_CONFIGURATIONDATA,
               &checkedColumns<StringMessageBase<MSGID_CONFIGURATIONDATA>, &columnizeConfigurationData>, true},
    simpleKind<MSGID_DATALOGGINGSTOPPED>(),
    simpleKind<MSGID_DATALOGGINGSTARTED>(),
    simpleKind<MSGID_STARTUP>(),
    ColumnKind{MSGID_SHUTDOWN, &checkedColumns<ShutDownMessage, &columnizeShutdown>},
    ColumnKind{MSGID_TEMPERATURE, &checkedColumns<TemperatureMessage, &columnizeTemperature>},
    ColumnKind{MSGID_FILETIME, &checkedColumns<FileTimeMessage, &columnizeFileTime>},
    simpleKind<MSGID_TRIGGERCLEAR>(),
    ColumnKind{MSGID_TIMEZONE, &checkedColumns<StringMessageBase<MSGID_TIMEZONE>, &columnizeTimeZone>, true},
    ColumnKind{MSGID_LOST, &checkedColumns<LostMessage, &columnizeLost>},
    ColumnKind{MSGID_BUSLOAD, &checkedColumns<BusLoadMessage, &columnizeBusLoad>},
    ColumnKind{MSGID_BUSLOADEXT, &checkedColumns<BusLoadExtMessage, &columnizeBusLoadExt>},
    ColumnKind{MSGID_INVALID, &checkedColumns<InvalidMessage, &columnizeInvalid>},
};

// Compares each row with the one before it. The test is >= rather than >, so a repeated ID fails
// as well as a misplaced one.
constexpr bool columnKindsSorted() {
  for (size_t i = 1; i < kColumnKinds.size(); ++i) {
    if (kColumnKinds[i - 1].messageId >= kColumnKinds[i].messageId) return false;
  }
  return true;
}
// The binary search relies on this order. A new row in the wrong place stops the build instead of
// making some IDs impossible to find at run time.
static_assert(columnKindsSorted(), "the table of column kinds must be sorted by message ID, each ID once");

// The kinds of the IDs below 256, where every message of a recording's buses is, by one load
// (1 + the kind's index; 0 for none) rather than a search through the table.
constexpr std::array<uint8_t, 256> directColumnKinds() {
  // The braces zero every slot, and zero is the mark for an ID without a kind.
  std::array<uint8_t, 256> kinds{};
  for (size_t i = 0; i < kColumnKinds.size(); ++i) {
    // The index is stored plus one to keep 0 free, so a byte is enough only while rows with IDs
    // below 256 stay within the first 255. LIN, ID 0x06, is the fourth row (index 3), so slot 6
    // holds 4. Larger IDs are skipped here and left to the search.
    if (kColumnKinds[i].messageId < kinds.size()) kinds[kColumnKinds[i].messageId] = static_cast<uint8_t>(i + 1);
  }
  return kinds;
}
constexpr std::array<uint8_t, 256> kDirectColumnKinds = directColumnKinds();

// Returns a pointer into the constant table, valid for the whole run and not to be freed, or null
// when the ID has no columns.
const ColumnKind* findColumnKind(uint16_t messageId) {
  if (messageId < kDirectColumnKinds.size()) {
    const uint8_t kind = kDirectColumnKinds[messageId];
    // Takes back the one added when the index was built: 4 in the slot leads to row 3. Zero has to
    // be caught first, since subtracting from it would wrap to a huge index.
    return kind == 0 ? nullptr : &kColumnKinds[kind - 1U];
  }
  const auto it = std::lower_bound(kColumnKinds.begin(), kColumnKinds.end(), messageId,
                                   [](const ColumnKind& kind, uint16_t id) { return kind.messageId < id; });
  // lower_bound stops at the first row whose ID is not smaller, which for an unlisted ID is the
  // next higher one or the end. Hence both tests, with the end checked before the row is read.
  return it == kColumnKinds.end() || it->messageId != messageId ? nullptr : &*it;
}

}  // namespace columnpass

// Reads the same flag that columnize acts on, so the two agree. False is also the answer for an ID
// without a row, so it does not promise that a type column will exist.
bool MessageColumnFormatter::writesOwnTypeColumn(uint16_t messageId) {
  const columnpass::ColumnKind* kind = columnpass::findColumnKind(messageId);
  return kind != nullptr && kind->ownTypeColumn;
}

std::unique_ptr<KeyValueList> MessageColumnFormatter::columnize(const MessageBase& message,
                                                                const std::string& timeZone) {
  const uint16_t messageId = message.getMessageId();
  const columnpass::ColumnKind* kind = columnpass::findColumnKind(messageId);
  // Leaves before anything is allocated, so messages without columns cost only the lookup.
  if (kind == nullptr) return nullptr;
  auto list = std::make_unique<KeyValueList>();
  // Room for the columns of most kinds at once, so the list does not grow column by column.
  list->reserve(16);
  textcolumns::addColumn(*list, columnkeys::kMsgId, columntexts::decimalText(messageId));
  // Skipped for kinds whose writer adds a richer type text, such as ECL, which joins the message
  // name and the ECL type; otherwise the key would appear twice. For ECL the type column then
  // comes after the time stamp instead of before it.
  if (!kind->ownTypeColumn) textcolumns::addColumn(*list, columnkeys::kMsgType, std::string(getMessageTypeName(messageId)));
  textcolumns::addColumn(*list, columnkeys::kTimeStamp, formatConverterTimeStamp(message.getTimeStamp(), timeZone, 6, '.'));
  // On false the list, already holding the shared columns, is freed and the caller gets null,
  // never a half-filled list. The context is a temporary that lives only for this call, so a
  // writer must not keep a reference to it.
  if (!kind->writer(textcolumns::ColumnContext{timeZone}, message, *list)) return nullptr;
  return list;
}
