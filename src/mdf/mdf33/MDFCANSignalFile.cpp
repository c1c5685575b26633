#include "mdf/mdf33/MDFCANSignalFile.h"

#include <ctime>
#include <typeinfo>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/CanDataBase.h"
#include "common/TimeStampTexts.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf33/Mdf33FileStart.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace mdfcansignalfile {

constexpr const char* kWrite = "MDFCANSignalFile::write";
// The comment carries its own zero byte, to which the text block adds one more.
constexpr char kFileComment[] = "Harvold Ostrelin GmbH, Tavrelo";
constexpr size_t kFirstRouteSlots = 64;

}  // namespace mdfcansignalfile

size_t MDFCANSignalFile::Routes::slotOf(uint64_t key) const {
  // Channel and identifier bits spread over the whole word, the top bits taken.
  const uint64_t mixed = (key ^ (key >> 29)) * 0x9E3779B97F4A7C15ULL;
  return static_cast<size_t>(mixed >> 32) & (slots_.size() - 1);
}

const MDFCANSignalFile::Routes::Route* MDFCANSignalFile::Routes::find(uint64_t key) const {
  if (slots_.empty()) return nullptr;
  for (size_t i = slotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
    const Route& route = slots_[i];
    if (route.manager == nullptr) return nullptr;
    if (route.key == key) return &route;
  }
}

void MDFCANSignalFile::Routes::insert(const Route& route) {
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<Route> old = std::move(slots_);
    slots_.assign(old.empty() ? mdfcansignalfile::kFirstRouteSlots : 2 * old.size(), Route{});
    used_ = 0;
    for (const Route& held : old)
      if (held.manager != nullptr) insert(held);
  }
  size_t i = slotOf(route.key);
  while (slots_[i].manager != nullptr && slots_[i].key != route.key) i = (i + 1) & (slots_.size() - 1);
  if (slots_[i].manager == nullptr) ++used_;
  slots_[i] = route;
}

void MDFCANSignalFile::Routes::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  used_ = 0;
}

namespace mdfcansignalfile {

// Bytes every full-length frame of the manager's message adds, when that is fixed: a message
// without multiplexer puts them into its group of the database length. 0 when frames may open
// further groups.
int64_t plainRecordBytes(const MDFMsgDGBlockManager& manager) {
  const CanDBMessage& message = *manager.getDBMessage();
  if (message.getMultiplexerSignal() != nullptr) return 0;
  return MDFMsgDGBlock::kTimeBytes + message.getLength();
}

}  // namespace mdfcansignalfile

const FormatInfo& MDFCANSignalFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("MDF_CAN_SIG");
    info.setExtension(".mdf");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "MDF CAN Signal Format v3.3"}, {"en", "MDF CAN Signal Format v3.3"}});
    info.setSupportedChannels({CH_CAN});
    return info;
  }();
  return description;
}

MDFCANSignalFile::MDFCANSignalFile()
    : fileComment_(mdfcansignalfile::kFileComment, sizeof mdfcansignalfile::kFileComment) {
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_CAN_EXT, MSGID_MARKER};
  projectedFileSize_ = emptyFileSize();
}

// Managers go before the spill they borrow.
MDFCANSignalFile::~MDFCANSignalFile() {
  routes_.clear();
  managers_.clear();
}

int64_t MDFCANSignalFile::emptyFileSize() const { return mdf33::kFileCommentOffset + fileComment_.blockSize; }

void MDFCANSignalFile::setFileLimits(uint64_t mostBytes, uint32_t mostDataGroups) {
  mostBytes_ = mostBytes < kMostFileBytes ? mostBytes : kMostFileBytes;
  mostDataGroups_ = mostDataGroups < kMostDataGroups ? mostDataGroups : kMostDataGroups;
}

bool MDFCANSignalFile::open(const std::string& path) {
  if (isOpen()) return false;
  numberOfDataGroups_ = 0;
  projectedFileSize_ = emptyFileSize();
  routes_.clear();
  managers_.clear();
  if (!spill_.open(path)) {
    logError("MDFCANSignalFile::open", spill_.errorText());
    hasWrittenData_ = false;
    return false;
  }
  if (!TraceFileBase::open(path)) {
    spill_.close();
    return false;
  }
  return true;
}

uint64_t MDFCANSignalFile::getFileSize() const {
  return isOpen() ? static_cast<uint64_t>(projectedFileSize_) : 0;
}

bool MDFCANSignalFile::addDatabase(int32_t channelType, int32_t channelIndex, const std::string& path) {
  // The key is one byte: a larger index would land on another channel's database.
  if (channelType != CH_CAN || channelIndex < 0 || channelIndex > 255) return false;
  auto loaded = std::make_unique<CanDataBase>();
  if (!loaded->loadFile(path)) return false;
  const auto channel = static_cast<uint8_t>(channelIndex);
  const auto held = databases_.find(channel);
  if (held == databases_.end()) {
    databases_.emplace(channel, std::move(loaded));
    return true;
  }
  held->second->addDBMessagesFrom(*loaded);
  // A clash removes the held message (by ID or by name, so not always under the ID reported):
  // every manager whose message is no longer the database's goes, with what it collected.
  for (auto it = managers_.begin(); it != managers_.end();) {
    const auto keyChannel = static_cast<uint8_t>(it->first >> 56);
    const auto id = static_cast<uint32_t>(it->first);
    if (keyChannel == channel && held->second->getCanMessage(id) != it->second->getDBMessage()) {
      numberOfDataGroups_ -= it->second->getNumberOfDataGroups();
      projectedFileSize_ -= it->second->getByteCount();
      it = managers_.erase(it);
    } else {
      ++it;
    }
  }
  rebuildRoutes();
  return true;
}

void MDFCANSignalFile::rebuildRoutes() {
  routes_.clear();
  for (const auto& [key, manager] : managers_)
    routes_.insert({key, manager.get(), mdfcansignalfile::plainRecordBytes(*manager)});
}

const CanDBMessage* MDFCANSignalFile::getDBMessage(uint32_t id, uint8_t channel) const {
  const auto found = databases_.find(channel);
  if (found == databases_.end()) return nullptr;
  return found->second->getCanMessage(id);
}

void MDFCANSignalFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  if (message.getMessageId() == MSGID_MARKER) {
    if (!hasWrittenData_) return;
    const auto* marker = dynamic_cast<const MarkerMessage*>(&message);
    notifyMarker(marker != nullptr ? marker->getMarkerNumber() : 0);
    return;
  }
  const uint64_t t = message.getTimeStamp();
  if (!hasWrittenData_) {
    firstTimeStamp_ = t;
    hasWrittenData_ = true;
  }
  // The exact type is the common case and far cheaper to test than a cast through the hierarchy.
  const auto* can = typeid(message) == typeid(CANExtTraceMessage) ? static_cast<const CANExtTraceMessage*>(&message)
                                                                   : dynamic_cast<const CANExtTraceMessage*>(&message);
  if ((t - firstTimeStamp_) / mdf33::kTicksPerMicrosecond10 > mdf33::kLongestTime) {
    logWarning(mdfcansignalfile::kWrite, "Timestamp overflow");
    if (!splitFile(t)) return;
  }
  if (can == nullptr) {
    logError(mdfcansignalfile::kWrite, "Static cast error");
    return;
  }
  writeCan(*can, false);
}

void MDFCANSignalFile::writeCan(const CANExtTraceMessage& message, bool afterSplit) {
  const uint64_t t = message.getTimeStamp();
  uint32_t id = message.getId();
  if (message.getFrameFormat() == CAN_FORMAT_EXTENDED || message.getFrameFormat() == CAN_FORMAT_FD_EXT)
    id |= CanDBMessage::kExtendedFlag;
  const uint64_t key = makeDGManagerKey(message.getChannel(), id);
  // Most frames are of a message met before without multiplexer: they can only reach the size
  // limit. A manager's message is the database's as long as the manager lives.
  if (const Routes::Route* route = routes_.find(key);
      route != nullptr && route->plainRecordBytes > 0 &&
      MDFMsgDGBlock::kTimeBytes + message.getDlc() >= route->plainRecordBytes &&
      static_cast<uint64_t>(projectedFileSize_ + route->plainRecordBytes) <= mostBytes_) {
    record(*route->manager, message);
    return;
  }
  const CanDBMessage* dbMessage = getDBMessage(id, message.getChannel());
  if (dbMessage == nullptr) {
    notifyInvalidMessage(message);
    return;
  }
  auto found = managers_.find(key);
  std::unique_ptr<MDFMsgDGBlockManager> fresh;
  if (found == managers_.end())
    fresh = std::make_unique<MDFMsgDGBlockManager>(message, *dbMessage, static_cast<const LogInstance*>(this), &spill_);
  MDFMsgDGBlockManager& manager = fresh ? *fresh : *found->second;
  const MDFMsgDGBlockManager::Plan plan = manager.plan(message);
  if (plan.noSignal) {
    // Too short for any of its signals: nothing of it can be recorded, and that is said. It is
    // a frame of the database all the same, so the file's time span takes it.
    notifyInvalidMessage(message);
    lastTimeStamp_ = t;
    return;
  }
  const int64_t newGroups = (fresh ? 1 : 0) + (plan.ok && plan.newGroup ? 1 : 0);
  const int64_t newBytes = (fresh ? fresh->getByteCount() : 0) + (plan.ok ? plan.bytes : 0);
  if (numberOfDataGroups_ + newGroups > mostDataGroups_ ||
      static_cast<uint64_t>(projectedFileSize_ + newBytes) > mostBytes_) {
    if (afterSplit || managers_.empty()) {
      // Not even an empty file takes it.
      logError(mdfcansignalfile::kWrite, "Message does not fit an MDF 3.30 file");
      notifyInvalidMessage(message);
      return;
    }
    logWarning(mdfcansignalfile::kWrite, "Message or signal overflow");
    fresh.reset();
    if (splitFile(t)) writeCan(message, true);
    return;
  }
  if (fresh) {
    numberOfDataGroups_ += fresh->getNumberOfDataGroups();
    projectedFileSize_ += fresh->getByteCount();
    found = managers_.emplace(key, std::move(fresh)).first;
    MDFMsgDGBlockManager& made = *found->second;
    routes_.insert({key, &made, mdfcansignalfile::plainRecordBytes(made)});
  }
  if (plan.ok) {
    record(*found->second, message);
  } else {
    lastTimeStamp_ = t;
  }
}

void MDFCANSignalFile::record(MDFMsgDGBlockManager& manager, const CANExtTraceMessage& message) {
  const uint64_t t = message.getTimeStamp();
  const uint64_t ticks = (t - firstTimeStamp_) / mdf33::kTicksPerMicrosecond10;
  bool newGroup = false;
  const int32_t added = manager.addData(message, static_cast<uint32_t>(ticks), newGroup);
  if (added > 0) projectedFileSize_ += added;
  if (newGroup) ++numberOfDataGroups_;
  lastTimeStamp_ = t;
}

bool MDFCANSignalFile::splitFile(uint64_t timeStamp) {
  if (listeners_.empty()) {
    // Nobody can start the next file; a second header in this one would break it.
    logError(mdfcansignalfile::kWrite, "No listener to continue in a new file: message dropped");
    return false;
  }
  const auto listeners = listeners_;
  for (ostrelin::ConversionFileListener* listener : listeners) listener->onNewFileRequired();
  if (!isOpen()) return false;
  firstTimeStamp_ = timeStamp;
  hasWrittenData_ = true;
  return true;
}

void MDFCANSignalFile::writeHeader() {
  std::tm start{};
  if (!localTimeOf(firstTimeStamp_, start)) {
    logWarning("MDFCANSignalFile::writeHeader", "Time zone cannot convert the start time: header shows UTC");
    safeGmTime(static_cast<time_t>(firstTimeStamp_ / 1000000), start);
  }
  mdf33::writeFileStart(stream(), static_cast<uint16_t>(numberOfDataGroups_), start, firstTimeStamp_, fileComment_,
                        mdf33::utcHourOffsetOf(*this, firstTimeStamp_, "MDFCANSignalFile::writeHeader"));
}

bool MDFCANSignalFile::writeDGBlocks() {
  managers_.rbegin()->second->setLastBlock(true);
  auto position = static_cast<uint32_t>(emptyFileSize());
  bool ok = true;
  for (auto& [key, manager] : managers_) {
    ok = manager->write(stream(), position) && ok;
    manager->clearData();
  }
  managers_.rbegin()->second->setLastBlock(false);
  return ok;
}

bool MDFCANSignalFile::close() {
  bool composed = true;
  if (isOpen()) {
    if (managers_.empty()) {
      logWarning("MDFCANSignalFile::writeHeader", "no blocks added -> create empty file");
      logWarning("MDFCANSignalFile::writeDGBlocks", "no blocks added -> create empty file");
    } else {
      writeHeader();
      composed = writeDGBlocks() && !spill_.failed();
      if (!composed) {
        logError("MDFCANSignalFile::close", spill_.errorText());
        // A range outside the file is refused and the refusal sticks: the base then removes
        // the unfinished file instead of giving it the final name.
        const uint8_t none = 0;
        overwriteBytes(UINT64_MAX, &none, 1);
      }
    }
  }
  spill_.close();
  const bool closed = TraceFileBase::close();
  return closed && composed;
}
