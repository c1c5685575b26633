/*
 * Translates 16-bit message IDs into text through two constant tables, one of MSGID_ names and one
 * of bus names. Both lookups go through findById, a binary search that is correct only on a table
 * in ascending ID order, so compile-time checks reject a table that breaks this order. Names are
 * handed out as pointers to literals, while bus names are copied once into strings so that callers
 * can be given a reference. The only state made at run time is those strings, built on the first
 * bus-name lookup.
 */
#include "messages/core/MessageIds.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// The templates below reach a row only through its id member, so one search and one order check
// serve both row types.
struct IdName {
  uint16_t id;
  // Points to a string literal, which is why getMessageIdName can return it without a copy and no
  // caller has to free it.
  const char* name;
};

// Sorted by ID, so that a lookup is a binary search.
constexpr IdName kIdNames[] = {
    {MSGID_MARKER, "MSGID_MARKER"},
    {MSGID_CAN, "MSGID_CAN"},
    {MSGID_MOST, "MSGID_MOST"},
    {MSGID_SERIAL, "MSGID_SERIAL"},
    {MSGID_ETHERNET_RX, "MSGID_ETHERNET_RX"},
    {MSGID_FLEXRAY, "MSGID_FLEXRAY"},
    {MSGID_LIN, "MSGID_LIN"},
    {MSGID_D4K, "MSGID_D4K"},
    {MSGID_ETHERNET_TX, "MSGID_ETHERNET_TX"},
    {MSGID_APIX_ASHELL, "MSGID_APIX_ASHELL"},
    {MSGID_ECL, "MSGID_ECL"},
    {MSGID_CAN_EXT, "MSGID_CAN_EXT"},
    {MSGID_CONTAINER, "MSGID_CONTAINER"},
    {MSGID_TTY, "MSGID_TTY"},
    {MSGID_MII, "MSGID_MII"},
    {MSGID_MOST150, "MSGID_MOST150"},
    {MSGID_MOST50, "MSGID_MOST50"},
    {MSGID_ANALOG, "MSGID_ANALOG"},
    {MSGID_GPIO, "MSGID_GPIO"},
    {MSGID_MOST25, "MSGID_MOST25"},
    {MSGID_FLEXRAY_EXT, "MSGID_FLEXRAY_EXT"},
    {MSGID_GPS, "MSGID_GPS"},
    {MSGID_CCP_CRO, "MSGID_CCP_CRO"},
    {MSGID_CCP_DTO, "MSGID_CCP_DTO"},
    {MSGID_XCP, "MSGID_XCP"},
    {MSGID_KWP2000_REQUEST, "MSGID_KWP2000_REQUEST"},
    {MSGID_KWP2000_RESPONSE, "MSGID_KWP2000_RESPONSE"},
    {MSGID_UDS_REQUEST, "MSGID_UDS_REQUEST"},
    {MSGID_UDS_RESPONSE, "MSGID_UDS_RESPONSE"},
    {MSGID_ECU_LOG, "MSGID_ECU_LOG"},
    {MSGID_PHY_STATUS, "MSGID_PHY_STATUS"},
    {MSGID_PHY_STATUS_EXT, "MSGID_PHY_STATUS_EXT"},
    {MSGID_SYSTEMMESSAGE, "MSGID_SYSTEMMESSAGE"},
    {MSGID_CONFIGURATIONDATA, "MSGID_CONFIGURATIONDATA"},
    {MSGID_TIMEJUMP, "MSGID_TIMEJUMP"},
    {MSGID_DATALOGGINGSTOPPED, "MSGID_DATALOGGINGSTOPPED"},
    {MSGID_DATALOGGINGSTARTED, "MSGID_DATALOGGINGSTARTED"},
    {MSGID_STARTUP, "MSGID_STARTUP"},
    {MSGID_SHUTDOWN, "MSGID_SHUTDOWN"},
    {MSGID_TEMPERATURE, "MSGID_TEMPERATURE"},
    {MSGID_FILETIME, "MSGID_FILETIME"},
    {MSGID_TRIGGERCLEAR, "MSGID_TRIGGERCLEAR"},
    {MSGID_TIMEZONE, "MSGID_TIMEZONE"},
    {MSGID_MOST_FUNCTION, "MSGID_MOST_FUNCTION"},
    {MSGID_BAP_FUNCTION, "MSGID_BAP_FUNCTION"},
    {MSGID_LOST, "MSGID_LOST"},
    {MSGID_TESTTOOLS, "MSGID_TESTTOOLS"},
    {MSGID_METAINFO, "MSGID_METAINFO"},
    {MSGID_LOST_EXT, "MSGID_LOST_EXT"},
    {MSGID_WRAPPER, "MSGID_WRAPPER"},
    {MSGID_PADDING, "MSGID_PADDING"},
    {MSGID_ENDOFFILE, "MSGID_ENDOFFILE"},
    {MSGID_CUSTOMER, "MSGID_CUSTOMER"},
    {MSGID_SLEEPMODE, "MSGID_SLEEPMODE"},
    {MSGID_GETVERSION, "MSGID_GETVERSION"},
    {MSGID_VERSION, "MSGID_VERSION"},
    {MSGID_GETTIME, "MSGID_GETTIME"},
    {MSGID_TIME, "MSGID_TIME"},
    {MSGID_PING, "MSGID_PING"},
    {MSGID_PUSHBUTTON, "MSGID_PUSHBUTTON"},
    {MSGID_CASCADE, "MSGID_CASCADE"},
    {MSGID_CAN_PROXY, "MSGID_CAN_PROXY"},
    {MSGID_BYTESTREAM, "MSGID_BYTESTREAM"},
    {MSGID_CAN_TRANSPORT, "MSGID_CAN_TRANSPORT"},
    {MSGID_BUSLOAD, "MSGID_BUSLOAD"},
    {MSGID_CANSTARTSTOP, "MSGID_CANSTARTSTOP"},
    {MSGID_ONLINESTREAMINGCONFIG, "MSGID_ONLINESTREAMINGCONFIG"},
    {MSGID_START, "MSGID_START"},
    {MSGID_STOP, "MSGID_STOP"},
    {MSGID_CANLOAD, "MSGID_CANLOAD"},
    {MSGID_BUSLOADEXT, "MSGID_BUSLOADEXT"},
    {MSGID_LOGGER_IDENTIFICATION, "MSGID_LOGGER_IDENTIFICATION"},
    {MSGID_SIGNAL, "MSGID_SIGNAL"},
    {MSGID_SSCCONFIG, "MSGID_SSCCONFIG"},
    {MSGID_KEYBOARD, "MSGID_KEYBOARD"},
    {MSGID_MOSTRECMODE, "MSGID_MOSTRECMODE"},
    {MSGID_SBC, "MSGID_SBC"},
    {MSGID_NAS_IDENTIFICATION, "MSGID_NAS_IDENTIFICATION"},
    {MSGID_NOTIFICATION, "MSGID_NOTIFICATION"},
    {MSGID_CLOUD, "MSGID_CLOUD"},
    {MSGID_MOBILE_SERVICE, "MSGID_MOBILE_SERVICE"},
    {MSGID_LSS, "MSGID_LSS"},
    {MSGID_QDP_CLIENT_REQUEST, "MSGID_QDP_CLIENT_REQUEST"},
    {MSGID_QDP_CLIENT_RESPONSE, "MSGID_QDP_CLIENT_RESPONSE"},
    {MSGID_QLX_ROUTER, "MSGID_QLX_ROUTER"},
    {MSGID_ROUTER, "MSGID_ROUTER"},
    {MSGID_INVALID, "MSGID_INVALID"},
};

// Adding or removing a row means changing this number too, so a row lost in an edit stops the
// build. An ID added to the enum alone still compiles and simply has no name.
static_assert(std::size(kIdNames) == 87);

struct IdBusName {
  uint16_t id;
  const char* name;
};

// The bus column of the message converter. Sorted by ID.
constexpr IdBusName kBusNames[] = {
    {MSGID_MARKER, "MARKER"},
    {MSGID_CAN, "CAN"},
    {MSGID_SERIAL, "SERIAL"},
    {MSGID_ETHERNET_RX, "ETHERNET"},
    {MSGID_FLEXRAY, "FLEXRAY"},
    {MSGID_LIN, "LIN"},
    {MSGID_ETHERNET_TX, "ETHERNET"},
    {MSGID_ECL, "ECL"},
    {MSGID_CAN_EXT, "CAN"},
    {MSGID_MII, "ETH SPY"},
    {MSGID_MOST150, "MOST150"},
    {MSGID_ANALOG, "ANALOG"},
    {MSGID_GPIO, "GPIO"},
    {MSGID_MOST25, "MOST25"},
    {MSGID_FLEXRAY_EXT, "FLEXRAY"},
    {MSGID_GPS, "GPS"},
    {MSGID_CCP_CRO, "CCP_CRO"},
    {MSGID_CCP_DTO, "CCP_DTO"},
    {MSGID_XCP, "XCP"},
    {MSGID_ECU_LOG, "ECULOG"},
    {MSGID_PHY_STATUS, "PHY STATUS"},
    {MSGID_PHY_STATUS_EXT, "PHY STATUS"},
    {MSGID_SYSTEMMESSAGE, "SYSTEM"},
    {MSGID_CONFIGURATIONDATA, "SYS CONFIG"},
    {MSGID_DATALOGGINGSTOPPED, "SYSTEM"},
    {MSGID_DATALOGGINGSTARTED, "SYSTEM"},
    {MSGID_STARTUP, "SYSTEM"},
    {MSGID_SHUTDOWN, "SYSTEM"},
    {MSGID_TEMPERATURE, "TEMPERATURE"},
    {MSGID_FILETIME, "FILE TIME"},
    {MSGID_TRIGGERCLEAR, "SYSTEM"},
    {MSGID_TIMEZONE, "TIME ZONE"},
    {MSGID_LOST, "LOST SEND"},
    {MSGID_TESTTOOLS, "TTSDK CONF"},
    {MSGID_METAINFO, ""},
    {MSGID_ENDOFFILE, ""},
    {MSGID_BUSLOAD, "BUS LOAD"},
    {MSGID_BUSLOADEXT, "BUS LOAD"},
    {MSGID_INVALID, "INVALID"},
};

static_assert(std::size(kBusNames) == 39);

// Takes the array by reference so that its length N is known at compile time. The comparison is
// strict: 0x0E followed by 0x10 passes, while the same ID in two rows fails just as a swapped pair
// does, so an ID has at most one row.
template <class Entry, size_t N>
constexpr bool sortedById(const Entry (&table)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (table[i - 1].id >= table[i].id) return false;
  return true;
}
static_assert(sortedById(kIdNames));
static_assert(sortedById(kBusNames));

template <class Entry, size_t N>
const Entry* findById(const Entry (&table)[N], uint16_t id) {
  // Finds the first row whose ID is not below the key, which need not be a match: in kIdNames the
  // key 0x0F has no row and lands on 0x10, so the IDs are compared before the row is returned. The
  // end test comes first because the end position must not be read.
  const Entry* it = std::lower_bound(std::begin(table), std::end(table), id,
                                     [](const Entry& e, uint16_t key) { return e.id < key; });
  return (it != std::end(table) && it->id == id) ? it : nullptr;
}

}  // namespace

const char* getMessageIdName(uint16_t id) {
  const IdName* e = findById(kIdNames, id);
  return e ? e->name : nullptr;
}

std::ostream& printMessageId(std::ostream& os, uint16_t id) {
  // The test is needed because streaming a null character pointer is undefined behaviour.
  if (const char* name = getMessageIdName(id)) os << name;
  return os;
}

const std::string& getMessageBusName(uint16_t id) {
  // Made on first use (thread-safe) and never changed; the texts outlive every caller.
  static const std::array<std::string, std::size(kBusNames)> texts = [] {
    std::array<std::string, std::size(kBusNames)> t;
    // Keeps the row order of kBusNames, since the lookup below uses a row's position as the index
    // into these strings.
    for (size_t i = 0; i < t.size(); ++i) t[i] = kBusNames[i].name;
    return t;
  }();
  // Static because the function returns a reference, which would dangle if it named a local
  // string.
  static const std::string empty;
  const IdBusName* e = findById(kBusNames, id);
  // The distance from the table's start is the row number: MSGID_LIN is found in the sixth row, so
  // the result is texts[5], "LIN".
  return e ? texts[static_cast<size_t>(e - kBusNames)] : empty;
}
