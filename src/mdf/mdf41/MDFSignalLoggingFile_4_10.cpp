/*
 * Writes bus traffic as signal groups into an MDF 4.10 file. write sends each message to a
 * handler, which finds the database description of the frame or its PDUs and passes them to a
 * manager chosen by bus, channel and identifier. managers_ owns the managers, while managerIndex_
 * borrows them for quick lookup, so both have to change together. CCP/XCP messages go to the ECU
 * objects of their channel and ECU log messages to a side file. writeDGBlocks places, links and
 * writes the groups, and close completes the side file.
 */
#include "mdf/mdf41/MDFSignalLoggingFile_4_10.h"

#include "busdb/CanDBMessage.h"
#include "busdb/CanDataBase.h"
#include "busdb/DBSignal.h"
#include "busdb/EthernetDBPdu.h"
#include "busdb/EthernetDataBase.h"
#include "busdb/FlexRayDBFrame.h"
#include "busdb/FlexRayDataBase.h"
#include "client/base/IClientProperties.h"
#include "common/FileNameComponent.h"
#include "common/TextEncoding.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf41/MDF41MessageCast.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "platform/Utf8.h"

#include <bit>
#include <set>
#include <string_view>
#include <sstream>
#include <typeinfo>

namespace mdf41 {
namespace siglogfile {

constexpr const char* kWrite = "MDFSignalLoggingFile_4_10::write";
// Bus codes of the manager keys.
constexpr uint8_t kBusCan = 1;
constexpr uint8_t kBusFlexRay = 4;
constexpr uint8_t kBusEthernet = 6;
constexpr uint8_t kBusMii = 19;
// PDUs cut from CAN FD and FlexRay frames: the bus code with the high bit, so their keys never
// meet the keys of the frames of the same channel.
constexpr uint8_t kPduOfFrame = 0x80;
// The capture kind whose Ethernet frames are cut into PDUs.
constexpr int kSpyPlus = 8;

// Whether signals of the message lie in PDUs of it.
bool hasPduSignals(const IDBMessage& message) {
  // One signal lying in a PDU is enough: the handlers then record the PDUs cut from the frame in
  // place of the frame itself.
  for (const auto& signal : message.getDBSignals()) {
    if (signal && !signal->getPduIdsFor(message.getId()).empty()) return true;
  }
  return false;
}

} // namespace siglogfile
} // namespace mdf41

using namespace mdf41::siglogfile;

const FormatInfo& MDFSignalLoggingFile_4_10::formatDescription() {
  // Built once, on the first call, and shared by all instances; initialization of a local static
  // is thread-safe.
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("MDF_SIG_LOG_4_10");
    info.setExtension(".mf4");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "MDF Signal Logging Format v4.1"}, {"en", "MDF Signal Logging Format v4.1"}});
    info.setSupportedChannels({CH_CAN, CH_CCPXCP, CH_FLEXRAY, CH_MII, CH_ETHERNET});
    return info;
  }();
  return description;
}

MDFSignalLoggingFile_4_10::MDFSignalLoggingFile_4_10() : blockLimit_(mdf41::MDFDataStream::kDefaultBlockLimit) {
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_CAN_EXT, MSGID_MARKER,      MSGID_CCP_CRO, MSGID_CCP_DTO,    MSGID_XCP,
                         MSGID_ECU_LOG, MSGID_FLEXRAY_EXT, MSGID_MII,     MSGID_ETHERNET_RX};
}

MDFSignalLoggingFile_4_10::~MDFSignalLoggingFile_4_10() {
  // The managers' groups borrow the databases' messages: they go first.
  deleteManagers();
  ecus_.clear();
  retiredEcus_.clear();
  databases_.clear();
}

void MDFSignalLoggingFile_4_10::ManagerIndex::insert(uint64_t key, MDFMsgDGBlockManager_4_10* manager) {
  // The table stays at most half full, so a probe always meets an empty slot and ends. With 64
  // slots the 32nd entry still fits (2 * 32 = 64), and the 33rd doubles the table to 128.
  if (2 * (count_ + 1) > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    // The size starts at 64 and only doubles, so it remains a power of two; the mask in place and
    // the shift below depend on that.
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
    // The shift leaves as many high bits of a 64-bit value as a slot number needs: 64 slots give
    // 64 - 6 = 58, and the 6 bits left cover 0 to 63. Every entry has to be placed again after a
    // change of size.
    shift_ = static_cast<unsigned>(64 - std::countr_zero(slots_.size()));
    for (const Slot& slot : old)
      if (slot.manager != nullptr) place(slot);
  }
  // A key already present is not looked for and would take a second slot. addToManager therefore
  // inserts only after find has returned null.
  place({key, manager});
  ++count_;
}

void MDFSignalLoggingFile_4_10::ManagerIndex::place(const Slot& slot) {
  // Collisions move on to the next free slot, and the mask wraps the search: in a table of 64,
  // slot 63 is followed by slot 0.
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = slotOf(slot.key);
  while (slots_[at].manager != nullptr) at = (at + 1) & mask;
  slots_[at] = slot;
}

void MDFSignalLoggingFile_4_10::ManagerIndex::clear() {
  // Only the borrowed pointers go; the managers belong to managers_. The next insert starts again
  // with 64 slots.
  slots_.clear();
  count_ = 0;
  shift_ = 64;
}

bool MDFSignalLoggingFile_4_10::open(const std::string& path) {
  // The base drops the managers of an earlier file unless one is open (then it refuses).
  if (!isOpen()) managerIndex_.clear();
  if (!MDF_4_10_BusAndSignalBase::open(path)) return false;
  // hasData must not report signal records of an earlier file for the new one.
  signalDataWritten_ = false;
  for (auto& [channel, ecu] : ecus_)
    if (ecu) ecu->setSink(&blockStream());
  // Replaced ECU objects need the stream as well, because writeDGBlocks still writes their groups.
  for (auto& ecu : retiredEcus_) ecu->setSink(&blockStream());
  return true;
}

void MDFSignalLoggingFile_4_10::setTimeZone(const std::string& timeZone) {
  MDF_4_10_BusAndSignalBase::setTimeZone(timeZone);
  ecuLog_.setTimeZone(timeZone);
}

bool MDFSignalLoggingFile_4_10::addDatabase(int32_t channelType, int32_t channelIndex, const std::string& path) {
  std::unique_ptr<DataBase> database;
  switch (channelType) {
    case CH_CAN:
      database = std::make_unique<CanDataBase>();
      break;
    case CH_FLEXRAY:
      database = std::make_unique<FlexRayDataBase>();
      break;
    case CH_MII:
    case CH_ETHERNET:
      database = std::make_unique<EthernetDataBase>();
      break;
    default:
      logError("MDFSignalLoggingFile_4_10::addDatabase",
               "Channel type " + std::to_string(channelType) + " takes no database: " + path);
      return false;
  }
  // The database is loaded before databases_ is touched, so a file that cannot be read leaves the
  // channel's list as it was.
  if (!database->loadFile(path)) {
    logError("MDFSignalLoggingFile_4_10::addDatabase", "Cannot load the database " + path);
    return false;
  }
  // The channel index is narrowed to 8 bits, the width of the channel with which the find methods
  // build their keys.
  const uint16_t key = createDatabaseKey(static_cast<uint8_t>(channelIndex), static_cast<uint32_t>(channelType));
  std::vector<std::unique_ptr<DataBase>>& files = databases_[key];
  // Messages the earlier files define already keep those definitions (and their data groups).
  size_t shadowed = 0;
  // Compares by identifier against the files added before; the new one is not in the list yet and
  // cannot match itself. The break counts a message once even when several earlier files define
  // it.
  for (const auto& [messageKey, message] : database->getMessages()) {
    for (const auto& earlier : files) {
      if (!earlier->getMessagesWithId(message->getId()).empty()) {
        ++shadowed;
        break;
      }
    }
  }
  if (shadowed > 0)
    logWarning("MDFSignalLoggingFile_4_10::addDatabase",
               std::to_string(shadowed) + " message(s) of " + path +
                   " are defined by an earlier database of the channel already; the earlier definitions are used.");
  warnAboutNamesNotUtf8(*database, path);
  // Appending is what gives earlier files precedence: the find methods search the list from the
  // front and stop at the first hit. Managers that already exist rely on this, since they keep the
  // description they were created with.
  files.push_back(std::move(database));
  return true;
}

void MDFSignalLoggingFile_4_10::warnAboutNamesNotUtf8(const DataBase& database, const std::string& path) const {
  // Once per signal of the file, not per group: a signal is in every group of its message.
  std::set<const DBSignal*> named;
  for (const auto& [key, message] : database.getMessages()) {
    for (const auto& signal : message->getDBSignals()) {
      // The insert stands last in the condition, so only signals with a name that is not UTF-8
      // enter the set, and a signal met a second time is skipped.
      if (!signal || platform::isUtf8(std::string_view(signal->getName().c_str())) || !named.insert(signal.get()).second)
        continue;
      bool repaired = false;
      logWarning("MDFSignalLoggingFile_4_10::addDatabase",
                 "Signal name \"" + wellFormedUtf8(signal->getName(), repaired) + "\" of message " +
                     wellFormedUtf8(message->getName(), repaired) + " in " + path +
                     " is not UTF-8: its bytes that are not are read as Windows-1252");
    }
  }
}

// id must carry bit 31 where handleCanMessage sets it. The result is borrowed from the database
// and is null when the channel has no database or none of them defines the message.
const CanDBMessage* MDFSignalLoggingFile_4_10::findCanDBMessage(uint32_t id, uint8_t channel) const {
  const auto found = databases_.find(createDatabaseKey(channel, CH_CAN));
  if (found == databases_.end()) return nullptr;
  for (const auto& database : found->second) {
    if (const auto* can = dynamic_cast<const CanDataBase*>(database.get())) {
      if (const CanDBMessage* message = can->getCanMessage(id)) return message;
    }
  }
  return nullptr;
}

// The cycle is needed besides the slot, because several frames can share a slot and differ only in
// the cycles they are sent in.
const FlexRayDBFrame* MDFSignalLoggingFile_4_10::findFlexRayDBFrame(uint16_t frameId, uint8_t cycle,
                                                                    uint8_t channel) const {
  const auto found = databases_.find(createDatabaseKey(channel, CH_FLEXRAY));
  if (found == databases_.end()) return nullptr;
  for (const auto& database : found->second) {
    if (const auto* flexRay = dynamic_cast<const FlexRayDataBase*>(database.get())) {
      if (const FlexRayDBFrame* frame = flexRay->findFrame(frameId, cycle)) return frame;
    }
  }
  return nullptr;
}

const EthernetDBPdu* MDFSignalLoggingFile_4_10::findEthernetDBPdu(uint64_t pduId, uint8_t channel) const {
  // Both Ethernet handlers look their PDUs up here, and the key is formed with CH_MII for either
  // of them.
  const auto found = databases_.find(createDatabaseKey(channel, CH_MII));
  if (found == databases_.end()) return nullptr;
  for (const auto& database : found->second) {
    if (const auto* ethernet = dynamic_cast<const EthernetDataBase*>(database.get())) {
      if (const EthernetDBPdu* pdu = ethernet->getPdu(pduId)) return pdu;
    }
  }
  return nullptr;
}

void MDFSignalLoggingFile_4_10::write(const MessageBase& message) {
  const uint16_t id = message.getMessageId();
  // Nearly every record: a CAN frame once the file has its start.
  if (id == MSGID_CAN_EXT && hasWrittenData_ && typeid(message) == typeid(CANExtTraceMessage)) {
    // The comparison of typeid has proved the exact class, so a static_cast is enough. An object
    // of a derived class takes the longer way below.
    const auto& can = static_cast<const CANExtTraceMessage&>(message);
    if (handleCanMessage(can, getRelativeTime(can.getTimeStamp()))) lastTimeStamp_ = can.getTimeStamp();
    return;
  }
  if (!isAcceptedMessage(message)) {
    // PHY status and Ethernet messages that are not accepted are dropped silently; listeners hear
    // of every other kind.
    if (id != MSGID_PHY_STATUS && id != MSGID_PHY_STATUS_EXT && id != MSGID_ETHERNET_RX) notifyInvalidMessage(message);
    return;
  }
  bool written = false;
  // Markers and ECU log messages return from inside the switch and so never reach the update of
  // lastTimeStamp_ at the end.
  switch (id) {
    case MSGID_MARKER:
      if (const auto* marker = mdf41::messageAs<MarkerMessage>(message)) {
        addMarker(*marker);
      } else {
        logError(kWrite, "Static cast error");
        notifyInvalidMessage(message);
      }
      return;
    case MSGID_ECU_LOG:
      if (const auto* log = dynamic_cast<const EcuLogMessage*>(&message)) {
        writeEcuLogMessage(*log);
      } else {
        logError(kWrite, "Static cast error");
        notifyInvalidMessage(message);
      }
      return;
    case MSGID_CCP_CRO:
    case MSGID_CCP_DTO:
    case MSGID_XCP:
      written = writeCcpXcpMessage(message);
      break;
    case MSGID_CAN_EXT:
    case MSGID_FLEXRAY_EXT:
    case MSGID_MII:
    case MSGID_ETHERNET_RX: {
      // Each cast is tied to its message id, so at most one of the four pointers is set and just
      // one handler runs.
      const auto* can = id == MSGID_CAN_EXT ? mdf41::messageAs<CANExtTraceMessage>(message) : nullptr;
      const auto* flexRay = id == MSGID_FLEXRAY_EXT ? mdf41::messageAs<FlexRayExtTraceMessage>(message) : nullptr;
      const auto* mii = id == MSGID_MII ? mdf41::messageAs<MIITraceMessage>(message) : nullptr;
      const auto* ethernet = id == MSGID_ETHERNET_RX ? mdf41::messageAs<EthernetTraceMessage>(message) : nullptr;
      if (can == nullptr && flexRay == nullptr && mii == nullptr && ethernet == nullptr) {
        logError(kWrite, "Static cast error");
        notifyInvalidMessage(message);
        return;
      }
      // The first message that reaches a handler fixes the file's start, decodable or not.
      const uint64_t time = getRelativeTime(message.getTimeStamp());
      if (can != nullptr) written = handleCanMessage(*can, time);
      if (flexRay != nullptr) written = handleFlexRayMessage(*flexRay, time);
      if (mii != nullptr) written = handleMiiMessage(*mii, time);
      if (ethernet != nullptr) written = handleEthernetMessage(*ethernet, time);
      break;
    }
    default:
      return;
  }
  // True from a handler means that the message counts for the file's time span, not that bytes
  // were added: a described frame whose manager refuses it still moves the end that close passes
  // on.
  if (written) lastTimeStamp_ = message.getTimeStamp();
}

template <class Message, class DatabaseMessage>
uint64_t MDFSignalLoggingFile_4_10::addToManager(const Message& message, uint64_t key,
                                                 const DatabaseMessage* databaseMessage, uint64_t time) {
  // The first message of a key creates its manager, and the manager's own size is added to
  // fileSize_ here. The return value covers the record bytes alone, which the calling handler
  // adds, so neither part is counted twice.
  MDFMsgDGBlockManager_4_10* found = managerIndex_.find(key);
  if (found == nullptr) {
    auto manager = std::make_unique<MDFMsgDGBlockManager_4_10>(message, databaseMessage, this, &blockStream(), blockLimit_);
    fileSize_ += static_cast<uint64_t>(manager->getSize());
    found = manager.get();
    managers_.emplace(key, std::move(manager));
    // The raw pointer stays valid while managers_ grows, because the map holds the manager through
    // a unique_ptr and the object itself does not move.
    managerIndex_.insert(key, found);
  }
  const int64_t added = found->addData(message, time);
  // A result of zero or less becomes 0; a negative one cast directly would turn into a huge size.
  return added > 0 ? static_cast<uint64_t>(added) : 0;
}

template <class DatabaseMessage>
uint64_t MDFSignalLoggingFile_4_10::addPdus(const std::vector<std::unique_ptr<PduDataMessage>>& pdus, uint8_t busCode,
                                            uint8_t channel, const DatabaseMessage* databaseMessage, uint64_t time) {
  uint64_t sum = 0;
  for (const auto& pdu : pdus) {
    // Every PDU of the frame goes to a manager of its own. The frame's identifier is not part of
    // the key, so equal PDU ids from two frames of a channel share one manager.
    const uint64_t key = MDFMsgDGBlockManager_4_10::createManagerKey(
        busCode, channel, static_cast<uint32_t>(pdu->getIdentifier()));
    sum += addToManager(*pdu, key, static_cast<const IDBMessage*>(databaseMessage), time);
  }
  return sum;
}

bool MDFSignalLoggingFile_4_10::handleCanMessage(const CANExtTraceMessage& message, uint64_t time) {
  const int32_t format = message.getFrameFormat();
  // Formats 1 and 3 get bit 31 set, so identifier 0x123 becomes 0x80000123. This separates them
  // from frames of the other formats with the same identifier bits, in the manager keys as well as
  // in the database lookup.
  const uint32_t id = message.getId() | (format == 1 || format == 3 ? 0x80000000u : 0u);
  const uint8_t channel = message.getChannel();
  const uint64_t frameKey = MDFMsgDGBlockManager_4_10::createManagerKey(kBusCan, channel, id);
  // A frame whose manager exists was described before: databases are only ever added to, and
  // the first definition of a message holds.
  if (MDFMsgDGBlockManager_4_10* manager = managerIndex_.find(frameKey)) {
    // Only frames recorded whole are found here. Those cut into PDUs have keys with kPduOfFrame
    // and pass through the database lookup each time.
    const int64_t added = manager->addData(message, time);
    if (added > 0) {
      signalDataWritten_ = true;
      fileSize_ += static_cast<uint64_t>(added);
    }
    return true;
  }
  const CanDBMessage* described = findCanDBMessage(id, channel);
  if (described == nullptr) {
    // Without a description the frame is reported and returns false, so it does not extend the
    // time span.
    notifyInvalidMessage(message);
    return false;
  }
  uint64_t sum = 0;
  // Both conditions are needed: a message not marked as CAN FD is recorded as a whole frame even
  // if some of its signals lie in PDUs.
  if (described->isCanFd() && hasPduSignals(*described)) {
    PduMessageList pdus;
    // A frame cut into no PDU holds nothing the database describes: not written, and said so.
    // It is a frame of the database all the same, so the file's time span takes it, as for any
    // frame the database describes (and as the MDF 3.3 signal file does).
    if (!extractPdusFromCan(message, pdus)) {
      notifyInvalidMessage(message);
      return true;
    }
    sum = addPdus(pdus, kBusCan | kPduOfFrame, channel, described, time);
  } else {
    sum = addToManager(message, frameKey, described, time);
  }
  if (sum != 0) {
    signalDataWritten_ = true;
    fileSize_ += sum;
  }
  return true;
}

bool MDFSignalLoggingFile_4_10::handleFlexRayMessage(const FlexRayExtTraceMessage& message, uint64_t time) {
  const uint8_t channel = message.getChannel();
  const FlexRayDBFrame* frame = findFlexRayDBFrame(message.getFrameId(), message.getCycle(), channel);
  if (frame == nullptr) {
    notifyInvalidMessage(message);
    return false;
  }
  uint64_t sum = 0;
  if (hasPduSignals(*frame)) {
    PduMessageList pdus;
    // A frame that yields no PDU is not reported here, unlike in handleCanMessage: the sum stays 0
    // and the frame still counts for the time span.
    extractPdusFromFlexRay(message, pdus);
    sum = addPdus(pdus, kBusFlexRay | kPduOfFrame, channel, frame, time);
  } else {
    // Slot and base cycle together identify the frame, so frames sharing a slot get separate
    // managers. Slot 5 with base cycle 2 gives (5 << 16) | 2 = 327682.
    const uint32_t id = (static_cast<uint32_t>(message.getFrameId()) << 16) | frame->getBaseCycle();
    sum = addToManager(message, MDFMsgDGBlockManager_4_10::createManagerKey(kBusFlexRay, channel, id), frame, time);
  }
  if (sum != 0) {
    signalDataWritten_ = true;
    fileSize_ += sum;
  }
  return true;
}

bool MDFSignalLoggingFile_4_10::handleEthernetMessage(const EthernetTraceMessage& message, uint64_t time) {
  if (static_cast<int>(message.getProtocol()) != kSpyPlus) {
    notifyInvalidMessage(message);
    return false;
  }
  PduMessageList pdus;
  extractPdusFromEthernet(message, pdus);
  uint64_t sum = 0;
  for (const auto& pdu : pdus) {
    const auto pduId = static_cast<uint32_t>(pdu->getIdentifier());
    const EthernetDBPdu* described = findEthernetDBPdu(pduId, message.getChannel());
    // A PDU no database describes is passed over without a notice, and the remaining PDUs of the
    // frame are still recorded.
    if (described == nullptr) continue;
    sum += addToManager(*pdu, MDFMsgDGBlockManager_4_10::createManagerKey(kBusEthernet, message.getChannel(), pduId),
                        static_cast<const IDBMessage*>(described), time);
  }
  if (sum != 0) {
    signalDataWritten_ = true;
    fileSize_ += sum;
  }
  return true;
}

bool MDFSignalLoggingFile_4_10::handleMiiMessage(const MIITraceMessage& message, uint64_t time) {
  PduMessageList pdus;
  extractPdusFromMii(message, pdus);
  uint64_t sum = 0;
  for (const auto& pdu : pdus) {
    const auto pduId = static_cast<uint32_t>(pdu->getIdentifier());
    const EthernetDBPdu* described = findEthernetDBPdu(pduId, message.getChannel());
    if (described == nullptr) continue;
    // The bus code differs from that of handleEthernetMessage, so the same PDU id on the same
    // channel number gets a separate manager for each kind of capture.
    sum += addToManager(*pdu, MDFMsgDGBlockManager_4_10::createManagerKey(kBusMii, message.getChannel(), pduId),
                        static_cast<const IDBMessage*>(described), time);
  }
  if (sum != 0) {
    signalDataWritten_ = true;
    fileSize_ += sum;
  }
  // Returns true even when nothing was cut out or described, so every MII message that gets here
  // moves the end of the time span.
  return true;
}

bool MDFSignalLoggingFile_4_10::writeCcpXcpMessage(const MessageBase& message) {
  bool notWritable = false;
  bool written = false;
  const int64_t channelKey = message.getChannelKey();
  for (auto& [channel, ecu] : ecus_) {
    if (!ecu || channel.getUniqueKey() != channelKey) continue;
    if (ecu->isWriteAllowed(message, notWritable)) {
      // The relative time is asked for only after an ECU has allowed the message, since the first
      // such request fixes the file's start. A message no ECU allows must not do that.
      const uint64_t time = getRelativeTime(message.getTimeStamp());
      if (ecu->writeMessage(message, time, notWritable)) {
        written = true;
        break;
      }
    }
  }
  if (notWritable) {
    notifyInvalidMessage(message);
    return false;
  }
  return written;
}

void MDFSignalLoggingFile_4_10::addCcpXcpChannel(const Channel& channel) {
  // The channel is entered without an ECU object, which setCcpXcpConfiguration creates later;
  // until then the pointer is null, and loops over ecus_ have to test it. Adding a channel again
  // keeps the existing entry.
  if (channel.getChType() == CH_CCPXCP) ecus_.emplace(channel, nullptr);
}

bool MDFSignalLoggingFile_4_10::hasCcpXcpChannelOfLogger(uint32_t mainboardNumber) const {
  for (const auto& [channel, ecu] : ecus_)
    if (channel.getMainboardNumber() == mainboardNumber) return true;
  return false;
}

bool MDFSignalLoggingFile_4_10::setCcpXcpConfiguration(uint32_t mainboardNumber, const CCPXCPMeasurement& measurement,
                                                       const CCPXCPConfigFile& configuration) {
  bool result = false;
  auto fresh = [this] {
    auto ecu = std::make_unique<MDFCcpXcpECU>(this, this);
    // open hands the stream to the ECU objects existing at that time, so one created while the
    // file is open must get it here.
    if (isOpen()) ecu->setSink(&blockStream());
    return ecu;
  };
  for (auto& [channel, ecu] : ecus_) {
    if (channel.getMainboardNumber() != mainboardNumber) continue;
    if (!ecu) ecu = fresh();
    if (ecu->isInitialized()) {
      bool reinitRequired = false;
      // An initialized ECU first tries to take the new configuration as it is. Only when it
      // refuses and asks for a new initialization is it replaced; a refusal without that request
      // leaves it in place.
      if (ecu->setNewXmlConfiguration(measurement, configuration, reinitRequired)) {
        result = true;
      } else if (reinitRequired) {
        // The old ECU object is kept, not deleted, because its groups hold data recorded so far.
        // writeDGBlocks, getFileSize and hasData go on including it.
        retiredEcus_.push_back(std::move(ecu));
        ecu = fresh();
        if (ecu->init(channel, measurement, configuration)) result = true;
      }
    } else if (ecu->init(channel, measurement, configuration)) {
      result = true;
    }
  }
  // True as soon as one channel of the logger took the configuration; getCcpXcpConfigurationErrors
  // tells about the others.
  return result;
}

std::string MDFSignalLoggingFile_4_10::getCcpXcpConfigurationErrors() const {
  std::ostringstream text;
  for (const auto& [channel, ecu] : ecus_)
    if (ecu && !ecu->getErrorText().empty()) text << channel << " -> " << ecu->getErrorText() << "\n";
  return text.str();
}

bool MDFSignalLoggingFile_4_10::isCcpXcpConfigured(uint32_t mainboardNumber) const {
  // A logger without any CCP/XCP channel counts as configured, since no entry contradicts it;
  // hasCcpXcpChannelOfLogger tells the two cases apart.
  for (const auto& [channel, ecu] : ecus_)
    if (channel.getMainboardNumber() == mainboardNumber && (!ecu || !ecu->isInitialized())) return false;
  return true;
}

void MDFSignalLoggingFile_4_10::onStartTimeSet() {
  for (auto& [channel, ecu] : ecus_)
    if (ecu) ecu->adjustTimestampToStart(firstTimeStamp_);
}

std::string MDFSignalLoggingFile_4_10::channelNames(bool finalName) const {
  std::string names;
  for (const auto& [channel, ecu] : ecus_) {
    const std::string part = std::to_string(channel.getLogicalNumber()) + "_" + fileNameComponent(channel.getNameText());
    // Number 3 with the name part "Engine" gives "_#3_Engine_" for the final name and "3_Engine_"
    // for the temporary one.
    names += finalName ? "_#" + part + "_" : part + "_";
  }
  return names;
}

void MDFSignalLoggingFile_4_10::writeEcuLogMessage(const EcuLogMessage& message) {
  EcuLogSideFile::Naming naming;
  naming.outputFolder = targetFolder_;
  naming.clientProperties = clientProperties_;
  naming.loggerName = getLoggerName();
  naming.timeZone = getTimeZone();
  // The side file is written under this temporary stem; close passes the final form of the channel
  // names to finish.
  naming.temporaryStem = "ECUs_" + channelNames(false);
  if (!ecuLog_.write(message, naming, *this, "MDFSignalLoggingFile_4_10::writeEcuLogMessage"))
    notifyInvalidMessage(message);
}

uint64_t MDFSignalLoggingFile_4_10::getFileSize() const {
  // fileSize_ does not contain the CCP/XCP records, as writeCcpXcpMessage never adds to it. They
  // are summed from the ECU objects, the replaced ones included.
  uint64_t size = fileSize_;
  for (const auto& [channel, ecu] : ecus_)
    if (ecu) size += ecu->getDataSize();
  for (const auto& ecu : retiredEcus_) size += ecu->getDataSize();
  return size;
}

bool MDFSignalLoggingFile_4_10::hasData() const {
  if (signalDataWritten_) return true;
  for (const auto& [channel, ecu] : ecus_)
    if (ecu && ecu->hasData()) return true;
  for (const auto& ecu : retiredEcus_)
    if (ecu->hasData()) return true;
  return false;
}

bool MDFSignalLoggingFile_4_10::hasDataWriteFailed() const {
  if (MDF_4_10_BusAndSignalBase::hasDataWriteFailed()) return true;
  // The CCP/XCP groups belong to the ECU objects and not to managers_, so their write errors are
  // collected here, group by group.
  auto failed = [](const MDFCcpXcpECU& ecu) {
    for (const auto& [key, group] : ecu.dgBlocks())
      if (group->hasWriteFailed()) return true;
    return false;
  };
  for (const auto& [channel, ecu] : ecus_)
    if (ecu && failed(*ecu)) return true;
  for (const auto& ecu : retiredEcus_)
    if (failed(*ecu)) return true;
  return false;
}

void MDFSignalLoggingFile_4_10::writeDGBlocks() {
  if (!hasWrittenData_) {
    logWarning("MDFSignalLoggingFile_4_10::writeDGBlocks", "No message data was added -> create empty file.");
    return;
  }
  std::vector<MDFCcpXcpMsgDGBlock_4_10*> ccpXcpGroups;
  // Groups of replaced ECU objects come first, then those of the current ones. The vector borrows
  // the pointers and fixes one order for linking and writing.
  for (const auto& ecu : retiredEcus_)
    for (const auto& [key, group] : ecu->dgBlocks()) ccpXcpGroups.push_back(group.get());
  for (const auto& [channel, ecu] : ecus_)
    if (ecu)
      for (const auto& [key, group] : ecu->dgBlocks()) ccpXcpGroups.push_back(group.get());

  // The group that ends the chain must be known before positions are computed. Managers without
  // data groups cannot be it, so the last one that has some is looked for.
  MDFMsgDGBlockManager_4_10* lastManager = nullptr;
  for (auto& [key, manager] : managers_)
    if (manager->hasDataGroups()) lastManager = manager.get();
  if (lastManager == nullptr && ccpXcpGroups.empty()) {
    headerBlock().setFirstDataGroupLink(0);
    return;
  }
  headerBlock().setFirstDataGroupLink(static_cast<int64_t>(nextBlockPosition_));
  std::ostream& out = stream();
  int64_t position = static_cast<int64_t>(nextBlockPosition_);
  if (lastManager != nullptr) {
    // The managers' groups end the chain only if no CCP/XCP group follows; otherwise their last
    // link has to lead on to the first of those.
    if (ccpXcpGroups.empty()) lastManager->setLastDGBlock(true);
    for (auto& [key, manager] : managers_) {
      // Each manager is placed, written and emptied before the next, so its data is released
      // early. position runs on from one to the next and has to agree with what was written.
      manager->calcFilePositions(position);
      manager->writeBlocks(out);
      manager->clearData();
    }
    // The mark is taken back after writing, as it holds only for this chain and a later one may
    // end elsewhere.
    lastManager->setLastDGBlock(false);
  }
  if (!ccpXcpGroups.empty()) {
    ccpXcpGroups.back()->setLastDataGroup(true);
    for (MDFCcpXcpMsgDGBlock_4_10* group : ccpXcpGroups) {
      group->calcFilePositions(position);
      // A group that fails is logged and the loop goes on, so the groups behind it are still
      // written.
      if (!group->writeBlocks(out)) logError("MDFSignalLoggingFile_4_10::writeDGBlocks", group->getErrorText());
      group->clearRecords();
    }
    ccpXcpGroups.back()->setLastDataGroup(false);
  }
  // Blocks written after the data groups start here, so the position reached has to be handed
  // back.
  nextBlockPosition_ = static_cast<uint64_t>(position);
}

bool MDFSignalLoggingFile_4_10::close() {
  if (!isOpen()) return MDF_4_10_BusAndSignalBase::close();
  const bool closed = MDF_4_10_BusAndSignalBase::close();
  // The groups' sink goes with the file.
  for (auto& [channel, ecu] : ecus_)
    if (ecu) ecu->setSink(nullptr);
  for (auto& ecu : retiredEcus_) ecu->setSink(nullptr);
  // A file that received only ECU log messages has no time stamps of its own, so the side file's
  // first and last times are used.
  uint64_t begin = hasWrittenData_ ? firstTimeStamp_ : ecuLog_.firstTime();
  uint64_t end = hasWrittenData_ ? lastTimeStamp_ : ecuLog_.lastTime();
  // The client can ask for the selected time span instead, which then replaces either pair of
  // times.
  if (clientProperties_ != nullptr && clientProperties_->isFileTimeSpansLikeSelection() != 0) {
    begin = getTimeSpanBegin();
    end = getTimeSpanEnd();
  }
  // The side file is finished even when closing the main file failed; the method returns true only
  // if both succeeded.
  const bool sideFile = ecuLog_.finish(begin, end, channelNames(true), clientProperties_, getTimeZone(), listeners_,
                                       *this, "MDFSignalLoggingFile_4_10::close");
  return closed && sideFile;
}
