/*
 * Holds the event, trace block and summary lists of a reference database in memory and answers
 * queries on them by id, time, module and channel. Events and blocks sit behind shared pointers: a
 * reader can take the current list without a copy, and the next in-place change first clones it.
 * Each of the two lists has an index from id to list position, which must be rebuilt whenever the
 * list is replaced. Each list has its own mutex; code needing several takes events first, then
 * blocks, then summaries, and keeping that order avoids deadlock. Block queries first pick
 * positions, then thin them by channel, and copy last.
 */
#include "rdb/RdbWrapper.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/LargeListMemory.h"
#include "rdb/ListCompaction.h"

namespace {
// The greatest possible id, serving both as an open upper limit and as the answer when no end
// event is found.
constexpr uint64_t kAllBits = std::numeric_limits<uint64_t>::max();

// An item read like atoi. Items are mostly one to three digits: those are read directly,
// anything else goes to atoi itself.
int itemNumber(const char* item, size_t length) {
  // Three digits reach 999 at most, so the sum cannot overflow. An empty item gives 0.
  if (length <= 3) {
    int value = 0;
    size_t i = 0;
    for (; i < length && item[i] >= '0' && item[i] <= '9'; ++i) value = value * 10 + (item[i] - '0');
    if (i == length) return value;
  }
  // This reads past length until a character that is no digit, so the item must lie in a
  // terminated string. For "12x" the loop above stops at the x and atoi gives 12.
  return std::atoi(item);
}

// Fills the index with (id, position) pairs, sorted by id and with each id once, as findPosition
// needs for its binary search.
template <typename Index, typename List>
void buildPositionIndex(Index& index, const List& list) {
  index.clear();
  index.reserve(list.size());
  bool ascending = true;
  for (size_t i = 0; i < list.size(); ++i) {
    const uint64_t id = list[i].DataBaseEntryId;
    // An equal id counts as out of order too, so that duplicates take the path that removes them.
    if (!index.empty() && id <= index.back().first) ascending = false;
    index.emplace_back(id, i);
  }
  if (ascending) return;
  // The sort must be stable: equal ids keep their list order, and the loop below relies on the
  // last of them being the latest. Ids 5, 3, 5 become (3,1), (5,0), (5,2), and (5,0) is then
  // dropped.
  std::stable_sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Of equal ids the last position stays, as a later entry overwrites an earlier one.
  size_t out = 0;
  for (size_t i = 0; i < index.size(); ++i) {
    if (i + 1 < index.size() && index[i + 1].first == index[i].first) continue;
    index[out++] = index[i];
  }
  index.resize(out);
}
}  // namespace

// Returns null for an unknown id. The pointer leads into the index itself and is good only until
// the index is rebuilt, so callers use it under the list's lock.
const size_t* RdbWrapper::findPosition(const PositionIndex& index, uint64_t id) {
  auto it = std::lower_bound(index.begin(), index.end(), id, [](const auto& e, uint64_t v) { return e.first < v; });
  return it != index.end() && it->first == id ? &it->second : nullptr;
}

// One mutex for the whole process, shared by all wrappers. As a local static it is created on
// first use, which the language makes thread-safe.
Mutex& RdbWrapper::processRdbMutex() {
  static Mutex mutex;
  return mutex;
}

RdbWrapper::RdbWrapper(const LogInstance* parent)
    : LogInstance(parent), blocks_(std::make_shared<RdbTraceBlockTbl>()), events_(std::make_shared<RdbEventTbl>()) {
  setInitInterrupted(false);
}

RdbWrapper::~RdbWrapper() {
  // Waits for a file read or write and for every operation under the list locks to end.
  for (Mutex* m : {&processRdbMutex(), &eventMutex_, &traceBlockMutex_, &summaryMutex_}) {
    // Each mutex is released before the next is taken, so this wait cannot deadlock with code that
    // nests them. No new call may start once destruction has begun.
    m->lock();
    m->unlock();
  }
}

// The flag has a mutex of its own, so another thread can set or read it while a long operation
// holds the list locks.
void RdbWrapper::setInitInterrupted(bool interrupted) {
  MutexLocker lock(interruptMutex_);
  interrupted_ = interrupted;
}

void RdbWrapper::interruptInit() { setInitInterrupted(true); }

bool RdbWrapper::isInitInterrupted() {
  MutexLocker lock(interruptMutex_);
  return interrupted_;
}

// Call with eventMutex_ held, before changing an event in place. If the list has been handed out,
// it is copied first, so holders keep an unchanged snapshot. The copy keeps the order, so the
// index stays valid as long as no id changes.
RdbEventTbl& RdbWrapper::writableEvents() {
  if (eventsShared_) {
    events_ = std::make_shared<RdbEventTbl>(*events_);
    eventsShared_ = false;
  }
  return *events_;
}

// The new list must not be null, and nobody else may hold it, since it is marked as unshared.
// Readers of the old list keep it alive through their own pointers.
void RdbWrapper::adoptEvents(std::shared_ptr<RdbEventTbl> events) {
  events_ = std::move(events);
  eventsShared_ = false;
  rebuildEventIndex();
}

void RdbWrapper::adoptBlocks(std::shared_ptr<RdbTraceBlockTbl> blocks) {
  blocks_ = std::move(blocks);
  blocksShared_ = false;
  rebuildTraceBlockIndex();
}

// The block counterpart of writableEvents, to be called with traceBlockMutex_ held. A reference
// into the old list must not be used for writing after this call, as it may belong to a reader's
// snapshot.
RdbTraceBlockTbl& RdbWrapper::writableBlocks() {
  if (blocksShared_) {
    blocks_ = std::make_shared<RdbTraceBlockTbl>(*blocks_);
    blocksShared_ = false;
  }
  return *blocks_;
}

std::shared_ptr<RdbEventTbl> RdbWrapper::shareEvents() {
  // The mark is set under the same lock as the pointer is read; otherwise a writer could change
  // the list just as it is handed out. It stays set after the reader lets go, which costs one copy
  // at the next write.
  eventsShared_ = true;
  return events_;
}

std::shared_ptr<RdbTraceBlockTbl> RdbWrapper::shareBlocks() {
  blocksShared_ = true;
  return blocks_;
}

void RdbWrapper::rebuildEventIndex() {
  buildPositionIndex(eventIndex_, *events_);
}

void RdbWrapper::rebuildTraceBlockIndex() {
  buildPositionIndex(blockIndex_, *blocks_);
}

std::shared_ptr<const IRdbEventList> RdbWrapper::getEventTblRef() {
  MutexLocker lock(eventMutex_);
  return shareEvents();
}

std::shared_ptr<const IRdbTraceBlockList> RdbWrapper::getTraceBlockTblRef() {
  MutexLocker lock(traceBlockMutex_);
  return shareBlocks();
}

std::shared_ptr<const RdbEventTbl> RdbWrapper::getEventTblPtr() {
  MutexLocker lock(eventMutex_);
  return shareEvents();
}

std::shared_ptr<const RdbTraceBlockTbl> RdbWrapper::getTraceBlockTblPtr() {
  MutexLocker lock(traceBlockMutex_);
  return shareBlocks();
}

// Both limits are inclusive. The whole list is scanned, so the result does not depend on the
// events being in id order.
RdbEventTbl RdbWrapper::getEventTblInIdRange(uint64_t first, uint64_t last) {
  MutexLocker lock(eventMutex_);
  RdbEventTbl out;
  for (const RdbEvent& e : *events_) {
    if (e.DataBaseEntryId >= first && e.DataBaseEntryId <= last) out.push_back(e);
  }
  return out;
}

RdbEventTbl RdbWrapper::getEventTbl() {
  MutexLocker lock(eventMutex_);
  return *events_;
}

RdbEventTbl RdbWrapper::getEventTblForTimeSpan(uint64_t start, uint64_t end) {
  MutexLocker lock(eventMutex_);
  RdbEventTbl out;
  for (const RdbEvent& e : *events_) {
    // An event exactly at start or end is included, unlike in the block queries, where touching a
    // limit is not enough.
    if (e.EventTimeUTC >= start && e.EventTimeUTC <= end) out.push_back(e);
  }
  return out;
}

RdbEventTbl RdbWrapper::getEventTblForIdSpan(uint64_t first, uint64_t last) { return getEventTblInIdRange(first, last); }

// Cuts the event list into sections from a start-up to the next end event and copies the sections
// that contain at least one of the given blocks. With a start-up at id 10 and an end event at 20,
// a block with id 15 brings in all events from 10 to 20. The blocks must be in ascending id order.
RdbEventTbl RdbWrapper::getEventTblForTraceBlocks(const RdbTraceBlockTbl& blocks) {
  MutexLocker lock(eventMutex_);
  const RdbEventTbl& events = *events_;
  RdbEventTbl out;
  bool open = false;
  size_t sectionStart = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].Type == EVENT_STARTUP) {
      open = true;
      sectionStart = i;
    }
    const bool last = i + 1 == events.size();
    // The last event closes an open section as well, so a recording still without its end event is
    // not lost.
    if (open && (isEndEvent(events[i].Type) || last)) {
      const uint64_t lo = events[sectionStart].DataBaseEntryId;
      // Such an unfinished section has no upper limit: any block after its start-up belongs to it.
      const uint64_t hi = last && !isEndEvent(events[i].Type) ? kAllBits : events[i].DataBaseEntryId;
      for (const RdbTraceBlock& b : blocks) {
        if (b.DataBaseEntryId > lo && b.DataBaseEntryId < hi) {
          out.insert(out.end(), events.begin() + static_cast<std::ptrdiff_t>(sectionStart),
                     events.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          // One block is enough; going on would copy the same section again.
          break;
        }
        // Blocks ascend by id, so no later one can fall into this section.
        if (b.DataBaseEntryId > hi) break;
      }
      open = false;
    }
  }
  return out;
}

RdbTraceBlockTbl RdbWrapper::getTraceBlockTbl() {
  MutexLocker lock(traceBlockMutex_);
  return *blocks_;
}

RdbTraceSummaryTbl RdbWrapper::getTraceSummaryTbl() {
  MutexLocker lock(summaryMutex_);
  return summaries_;
}

uint64_t RdbWrapper::getTraceBlockCount() {
  MutexLocker lock(traceBlockMutex_);
  return blocks_->size();
}

namespace {

// What the selection asks of one channel, read once per query rather than once per block.
struct ChannelKey {
  busid_t bus;
  uint8_t index;
  // Compared for blocks whose module name contains "client"; other blocks are compared with index.
  uint8_t effectiveNumber;
  int32_t mainboardNumber;
  bool most;
  // Filled for the two MOST buses only, where the kind of data is searched for instead of a
  // channel number.
  std::string kindText;
};

std::vector<ChannelKey> channelKeys(const IWrapper::ChannelPtrList& channels) {
  std::vector<ChannelKey> keys;
  keys.reserve(channels.size());
  for (const Channel* channel : channels) {
    // Null entries are skipped, so a key's position need not be that of its channel in the list.
    if (channel == nullptr) continue;
    const busid_t bus = channel->getChannelType();
    const bool most = bus == BUSID_MOST150 || bus == BUSID_MOST25;
    keys.push_back({bus, channel->getIndex(), channel->getLogicalIndex(true),
                    static_cast<int32_t>(channel->getMainboardNumber()), most,
                    most ? RdbWrapper::getMostKindText(channel->getChType()) : std::string()});
  }
  return keys;
}

bool blockHasChannel(const RdbTraceBlock& block, const std::vector<ChannelKey>& keys) {
  const bool clientModule = block.LoggerModuleName.find("client") != std::string::npos;
  const int32_t moduleNumber = RdbWrapper::mainboardNumberOf(block.LoggerModuleName);
  for (const ChannelKey& key : keys) {
    // A module number of -1 means the name carries none, and such a block fits every mainboard.
    if (moduleNumber != -1 && moduleNumber != key.mainboardNumber) continue;
    // The matchers below get an empty module name, for which mainboardNumberOf returns -1, so
    // their own module test passes.
    const std::string& text = RdbWrapper::getBusDataText(block, key.bus);
    // The module fits: these are the two matchers without their module test.
    const bool found = key.most ? RdbWrapper::matchesMostKind(text, std::string(), key.kindText, key.mainboardNumber)
                                : RdbWrapper::matchesChannelNumber(
                                      text, std::string(), clientModule ? key.effectiveNumber : key.index,
                                      key.mainboardNumber);
    if (found) return true;
  }
  return false;
}

// The channel selection over many blocks. A recording repeats a handful of module names and
// bus texts over thousands of blocks, so the answers are kept per distinct module name and per
// distinct bus text, and a block mostly costs a few look-ups. Bus texts are told apart by the
// address of their shared text: blocks read from one file share their texts, and a text never
// changes while a block holds it. The blocks must neither change nor go while a matcher is used.
class RdbWrapperChannelMatcher {
 public:
  explicit RdbWrapperChannelMatcher(const IWrapper::ChannelPtrList& channels) : keys_(channelKeys(channels)) {
    // One row of slots per key; answerFor uses the key's position to find its row.
    answers_.resize(keys_.size());
  }

  // Gives the same answer as blockHasChannel, but takes the module's properties and the text
  // matches from the caches where it can.
  bool matches(const RdbTraceBlock& block) {
    const Module& module = moduleOf(block.LoggerModuleName);
    for (size_t k = 0; k < keys_.size(); ++k) {
      const ChannelKey& key = keys_[k];
      if (module.number != -1 && module.number != key.mainboardNumber) continue;
      const Answer& answer = answerFor(k, RdbWrapper::getBusDataText(block, key.bus));
      if (module.client ? answer.forClient : answer.forOther) return true;
    }
    return false;
  }

 private:
  struct Module {
    std::string name;
    bool client;
    int32_t number;
  };
  // The answers of one bus text for one channel, for a client module and for any other.
  struct Answer {
    // Null marks an unused slot. No real text has that address, so such a slot cannot pass for a
    // hit.
    const std::string* text = nullptr;
    bool forClient = false;
    bool forOther = false;
  };
  // The slot number is cut out with a mask of kAnswerSlots - 1, which works only for a power of
  // two.
  static constexpr size_t kAnswerSlots = 16;  // per channel; a power of two
  static constexpr size_t kModuleSlots = 8;

  // The returned reference holds until the next call, which may replace the entry or make the
  // vector grow.
  const Module& moduleOf(const std::string& name) {
    // Neighbouring blocks often share a module, so the last hit is tried first. The size test
    // covers the first call, when the cache is empty.
    if (last_ < modules_.size() && modules_[last_].name == name) return modules_[last_];
    for (size_t i = 0; i < modules_.size(); ++i) {
      if (modules_[i].name == name) return modules_[last_ = i];
    }
    Module module{name, name.find("client") != std::string::npos, RdbWrapper::mainboardNumberOf(name)};
    // Beyond a few distinct names the oldest is replaced: a miss only costs the plain test.
    if (modules_.size() < kModuleSlots) {
      modules_.push_back(std::move(module));
      last_ = modules_.size() - 1;
    } else {
      // Replacement goes round in a circle: the ninth distinct name takes slot 0, the tenth slot
      // 1, and after slot 7 it starts again.
      last_ = nextModule_;
      nextModule_ = (nextModule_ + 1) % kModuleSlots;
      modules_[last_] = std::move(module);
    }
    return modules_[last_];
  }

  const Answer& answerFor(size_t k, const std::string& text) {
    const auto address = reinterpret_cast<uintptr_t>(&text);
    // The low four address bits are dropped and the next four choose the slot: 0x7f40 gives 0x7f4,
    // and so slot 4. Texts that share a slot push each other out, which costs a new match but
    // cannot give a wrong answer, as the full address is compared next.
    Answer& slot = answers_[k][(address >> 4) & (kAnswerSlots - 1)];
    if (slot.text == &text) return slot;
    const ChannelKey& key = keys_[k];
    slot.text = &text;
    if (key.most) {
      // The module fits: these are the two matchers without their module test.
      slot.forClient = slot.forOther =
          RdbWrapper::matchesMostKind(text, std::string(), key.kindText, key.mainboardNumber);
    } else {
      slot.forClient = RdbWrapper::matchesChannelNumber(text, std::string(), key.effectiveNumber, key.mainboardNumber);
      // When both numbers are the same, one match serves both answers and the text is read only
      // once.
      slot.forOther = key.effectiveNumber == key.index
                          ? slot.forClient
                          : RdbWrapper::matchesChannelNumber(text, std::string(), key.index, key.mainboardNumber);
    }
    return slot;
  }

  std::vector<ChannelKey> keys_;
  std::vector<std::array<Answer, kAnswerSlots>> answers_;
  std::vector<Module> modules_;
  size_t last_ = 0;
  size_t nextModule_ = 0;
};

// The channel selection's removal positions (ascending) among `count` blocks.
template <typename BlockAt>
std::vector<size_t> channelRemovals(size_t count, BlockAt at, const IWrapper::ChannelPtrList& channels) {
  RdbWrapperChannelMatcher matcher(channels);
  std::vector<size_t> removal;
  // Blocks without a selected channel but with audio "00". They are removed only if no block at
  // all has a channel.
  std::vector<size_t> deferred;
  for (size_t i = 0; i < count; ++i) {
    const RdbTraceBlock& block = at(i);
    if (matcher.matches(block)) continue;
    (block.AudioData.find("00") != std::string::npos ? deferred : removal).push_back(i);
  }
  // The sum reaches count only when nothing matched. With three blocks, two in removal and one
  // deferred, 2 + 1 = 3 and all go; had one matched, 1 + 1 would fall short and the deferred block
  // would stay.
  if (!deferred.empty() && removal.size() + deferred.size() == count) {
    removal.insert(removal.end(), deferred.begin(), deferred.end());
    // Both lists ascend on their own, but joined they do not, and the caller needs ascending
    // positions.
    std::sort(removal.begin(), removal.end());
  }
  return removal;
}

// Keeps the positions whose blocks the channel selection keeps, in their order, in one pass:
// a block with one of the channels stays, so does a block with audio ("00") unless no block
// at all has a channel, in which case nothing stays.
void keepSelectedPositions(std::vector<size_t>& positions, const RdbTraceBlockTbl& blocks,
                           const IWrapper::ChannelPtrList& channels) {
  RdbWrapperChannelMatcher matcher(channels);
  size_t out = 0;
  bool anyChannel = false;
  for (const size_t p : positions) {
    const RdbTraceBlock& block = blocks[p];
    const bool has = matcher.matches(block);
    anyChannel = anyChannel || has;
    // Positions are overwritten in place. This is sound because out never runs ahead of the
    // element being read.
    if (has || block.AudioData.find("00") != std::string::npos) positions[out++] = p;
  }
  // Without a single match, the audio blocks kept so far are dropped as well.
  positions.resize(anyChannel ? out : 0);
}

// The run of blocks whose ids lie in [first, last]: begin and one past its end (end <= begin
// when there is none). Blocks are kept in id order.
std::pair<size_t, size_t> idSpanRun(const RdbTraceBlockTbl& blocks, uint64_t first, uint64_t last) {
  // A begin equal to the size also means that no block has reached first yet. For ids 2, 5, 7, 9
  // and the span 4 to 7 the result is {1, 3}; for the span 3 to 4 it is {1, 0}, an empty run.
  size_t begin = blocks.size();
  size_t end = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const uint64_t id = blocks[i].DataBaseEntryId;
    if (begin == blocks.size()) {
      if (id < first) continue;
      begin = i;
    }
    if (id > last) break;
    end = i + 1;
  }
  return {begin, end};
}

}  // namespace

// Call with traceBlockMutex_ held; the positions are valid only while the list stays as it is.
std::vector<size_t> RdbWrapper::idSpanPositions(uint64_t first, uint64_t last) const {
  const auto [begin, end] = idSpanRun(*blocks_, first, last);
  std::vector<size_t> positions;
  // An empty run can have end below begin, and the unsigned difference would then wrap to a huge
  // size.
  if (end > begin) positions.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) positions.push_back(i);
  return positions;
}

std::vector<size_t> RdbWrapper::timeSpanPositions(uint64_t start, uint64_t end) const {
  std::vector<size_t> positions;
  positions.reserve(blocks_->size());
  for (size_t i = 0; i < blocks_->size(); ++i) {
    const RdbTraceBlock& b = (*blocks_)[i];
    // Keeps blocks that overlap the span, not just those inside it. Both comparisons are strict: a
    // block from 100 to 200 is not part of the span 200 to 300.
    if (b.DataStartTimeUTC < end && b.DataEndTimeUTC > start) positions.push_back(i);
  }
  return positions;
}

// Takes the positions by value because the channel selection shortens them in place. Only blocks
// that survive it are copied.
RdbTraceBlockTbl RdbWrapper::copySelected(std::vector<size_t> positions, const ChannelPtrList* channels) const {
  const RdbTraceBlockTbl& blocks = *blocks_;
  // A null channel list means no selection, whereas an empty one matches nothing and gives an
  // empty result.
  if (channels != nullptr) keepSelectedPositions(positions, blocks, *channels);
  RdbTraceBlockTbl out;
  out.reserve(positions.size());
  // The memory must be reserved before this call, so that it covers the final array; the loop
  // below then fills it without reallocating.
  platform::adviseLargeList(out.data(), out.capacity() * sizeof(RdbTraceBlock));
  for (size_t p : positions) out.push_back(blocks[p]);
  return out;
}

RdbTraceBlockTbl RdbWrapper::idSpanLocked(uint64_t first, uint64_t last) const {
  const RdbTraceBlockTbl& blocks = *blocks_;
  const auto [begin, end] = idSpanRun(blocks, first, last);
  RdbTraceBlockTbl out;
  if (begin < blocks.size() && end > begin) {
    out.assign(blocks.begin() + static_cast<std::ptrdiff_t>(begin), blocks.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

RdbTraceBlockTbl RdbWrapper::timeSpanLocked(uint64_t start, uint64_t end) const {
  RdbTraceBlockTbl out;
  for (const RdbTraceBlock& b : *blocks_) {
    if (b.DataStartTimeUTC < end && b.DataEndTimeUTC > start) out.push_back(b);
  }
  return out;
}

RdbTraceBlockTbl RdbWrapper::getTraceBlockTblForIdSpan(uint64_t first, uint64_t last, const ChannelPtrList* channels) {
  MutexLocker lock(traceBlockMutex_);
  return copySelected(idSpanPositions(first, last), channels);
}

RdbTraceBlockTbl RdbWrapper::getTraceBlockTblForTimeSpan(uint64_t start, uint64_t end, const ChannelPtrList* channels) {
  MutexLocker lock(traceBlockMutex_);
  return copySelected(timeSpanPositions(start, end), channels);
}

RdbTraceBlockTbl RdbWrapper::getTraceBlockTblForModule(const std::string& module) {
  MutexLocker lock(traceBlockMutex_);
  RdbTraceBlockTbl out;
  for (const RdbTraceBlock& b : *blocks_) {
    // A substring test: a part of the module name is enough, and an empty argument selects every
    // block.
    if (b.LoggerModuleName.find(module) != std::string::npos) out.push_back(b);
  }
  return out;
}

uint64_t RdbWrapper::getStartTimeOfEntry(uint64_t id) {
  MutexLocker events(eventMutex_);
  MutexLocker blocks(traceBlockMutex_);
  // Blocks take precedence over events with the same id. An event has one time only, which
  // getEndTimeOfEntry returns as its end too.
  if (const size_t* at = findPosition(blockIndex_, id)) return (*blocks_)[*at].DataStartTimeUTC;
  if (const size_t* at = findPosition(eventIndex_, id)) return (*events_)[*at].EventTimeUTC;
  return 0;
}

uint64_t RdbWrapper::getEndTimeOfEntry(uint64_t id, bool latestIfUnknown) {
  MutexLocker events(eventMutex_);
  MutexLocker blocks(traceBlockMutex_);
  if (const size_t* at = findPosition(blockIndex_, id)) return (*blocks_)[*at].DataEndTimeUTC;
  if (const size_t* at = findPosition(eventIndex_, id)) return (*events_)[*at].EventTimeUTC;
  return latestIfUnknown ? latestDataEndTimeLocked() : 0;
}

uint64_t RdbWrapper::getLatestDataEndTime() {
  MutexLocker events(eventMutex_);
  MutexLocker blocks(traceBlockMutex_);
  return latestDataEndTimeLocked();
}

// Finds the latest end time among the newest blocks, going back from the highest id until each
// module active since the last start-up has been seen. This covers a module whose final block has
// a lower id but ends later than the newest one. Call with the event and block locks held.
uint64_t RdbWrapper::latestDataEndTimeLocked() const {
  if (blockIndex_.empty()) return 0;
  // Without a start-up event this stays 0, and the modules of the whole list are collected.
  uint64_t lastStart = 0;
  for (auto it = events_->rbegin(); it != events_->rend(); ++it) {
    if (it->Type == EVENT_STARTUP) {
      lastStart = it->DataBaseEntryId;
      break;
    }
  }
  std::set<std::string> modules;
  for (auto it = blocks_->rbegin(); it != blocks_->rend() && it->DataBaseEntryId >= lastStart; ++it) {
    // Modules with "_corrupt" in their name are not waited for, though the end time of such a
    // block still counts if the walk passes it.
    if (it->LoggerModuleName.find("_corrupt") == std::string::npos) modules.insert(it->LoggerModuleName.str());
  }
  auto current = blockIndex_.rbegin();
  uint64_t result = (*blocks_)[current->second].DataEndTimeUTC;
  for (;;) {
    // With no module to wait for, the end time of the block with the highest id is the result.
    if (modules.empty()) break;
    const RdbTraceBlock& block = (*blocks_)[current->second];
    modules.erase(block.LoggerModuleName.str());
    if (block.DataEndTimeUTC > result) result = block.DataEndTimeUTC;
    ++current;
    if (current == blockIndex_.rend()) break;
  }
  return result;
}

int32_t RdbWrapper::getMainboardNumber(const std::string& moduleName) { return mainboardNumberOf(moduleName); }

// Reads the number after the first bar: "abc|2" gives 2, a name without a bar gives -1, and one
// that ends in the bar gives 0.
int32_t RdbWrapper::mainboardNumberOf(const std::string& moduleName) {
  const size_t bar = moduleName.find('|');
  if (bar == std::string::npos) return -1;
  return itemNumber(moduleName.c_str() + bar + 1, moduleName.size() - bar - 1);
}

uint64_t RdbWrapper::getMaxDataBaseEntryId() {
  MutexLocker events(eventMutex_);
  MutexLocker blocks(traceBlockMutex_);
  // The index is sorted by id, so its last entry has the highest one, even if the list itself is
  // out of order.
  const uint64_t b = blockIndex_.empty() ? 0 : blockIndex_.rbegin()->first;
  const uint64_t e = eventIndex_.empty() ? 0 : eventIndex_.rbegin()->first;
  return std::max(b, e);
}

RdbTraceBlock RdbWrapper::getLastTraceBlock() {
  MutexLocker lock(traceBlockMutex_);
  return blocks_->empty() ? RdbTraceBlock() : blocks_->back();
}

RdbEvent RdbWrapper::getLastEvent() {
  MutexLocker lock(eventMutex_);
  return events_->empty() ? RdbEvent() : events_->back();
}

// The id itself is included in the search. The first match in list order is returned, which is the
// nearest end event only if the events ascend by id.
uint64_t RdbWrapper::findShutDownEntryId(uint64_t id) {
  MutexLocker lock(eventMutex_);
  for (const RdbEvent& e : *events_) {
    if (e.DataBaseEntryId >= id && isEndEvent(e.Type)) return e.DataBaseEntryId;
  }
  return kAllBits;
}

void RdbWrapper::setTables(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events) {
  setTables(blocks, events, RdbTraceSummaryTbl());
}

void RdbWrapper::setTables(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events,
                           const RdbTraceSummaryTbl& summaries) {
  // The copies are made before the locks are taken, so readers are not held up while large lists
  // are duplicated.
  setTables(RdbTraceBlockTbl(blocks), RdbEventTbl(events), summaries);
}

void RdbWrapper::setTables(RdbTraceBlockTbl&& blocks, RdbEventTbl&& events, const RdbTraceSummaryTbl& summaries) {
  // All three locks are held until the end, so nobody who takes them sees new blocks beside old
  // events.
  MutexLocker e(eventMutex_);
  MutexLocker b(traceBlockMutex_);
  MutexLocker s(summaryMutex_);
  adoptBlocks(std::make_shared<RdbTraceBlockTbl>(std::move(blocks)));
  adoptEvents(std::make_shared<RdbEventTbl>(std::move(events)));
  summaries_ = summaries;
}

void RdbWrapper::setTraceBlockTbl(const RdbTraceBlockTbl& blocks) {
  MutexLocker lock(traceBlockMutex_);
  adoptBlocks(std::make_shared<RdbTraceBlockTbl>(blocks));
}

void RdbWrapper::setDataRootPathOfAll(const std::string& path) {
  MutexLocker lock(traceBlockMutex_);
  // The text is built once and handed to every block, instead of being built anew for each.
  const RdbText shared(path);
  for (RdbTraceBlock& b : writableBlocks()) b.shareDataRootPath(shared);
}

void RdbWrapper::setFileNameOfEntry(uint64_t id, const std::string& name) {
  MutexLocker lock(traceBlockMutex_);
  // An unknown id is ignored. The position is found before a possible copy of the list and still
  // fits afterwards. Among blocks with equal ids, only the last is renamed.
  if (const size_t* at = findPosition(blockIndex_, id)) writableBlocks()[*at].FileName = name;
}

RdbTraceBlockTbl RdbWrapper::getCameraTraceBlockTbl() {
  MutexLocker lock(traceBlockMutex_);
  RdbTraceBlockTbl out;
  for (const RdbTraceBlock& b : *blocks_) {
    if (b.FileName.find(".jpeg") != std::string::npos) out.push_back(b);
  }
  return out;
}

bool RdbWrapper::retainTraceBlocksOf(const std::vector<const RdbTraceBlockTbl*>& lists) {
  std::set<std::string> names;
  {
    // The locks cover only the gathering of names and are released at the end of this scope,
    // before retainTraceBlocks runs.
    MutexLocker e(eventMutex_);
    MutexLocker b(traceBlockMutex_);
    for (const RdbTraceBlockTbl* list : lists) {
      if (list == nullptr) continue;
      for (const RdbTraceBlock& block : *list) names.insert(block.FileName);
    }
  }
  return retainTraceBlocks(names);
}

// ---- channel selection

const std::string& RdbWrapper::getBusDataText(const RdbTraceBlock& b, busid_t bus) {
  static const std::string kNone;
  switch (bus) {
    case BUSID_CAN: return b.CAN_CANextData;
    case BUSID_SERIAL: return b.SerialData;
    case BUSID_MOST25: return b.MOST25Data;
    case BUSID_FLEXRAY: return b.FlexRayData;
    case BUSID_LIN: return b.LINData;
    case BUSID_ETHERNET: return b.EthernetData;
    case BUSID_CAMERA: return b.CameraData;
    case BUSID_MOST150: return b.MOST150Data;
    case BUSID_ANALOG: return b.AnalogData;
    case BUSID_CCP_XCP: return b.CCPXCPData;
    case BUSID_GPIO: return b.GpioData;
    case BUSID_GPS: return b.GPSData;
    case BUSID_ECL: return b.ECLData;
    case BUSID_COMPLEXFILTER: return b.ComplexFilterData;
    case BUSID_TTY: return b.TTYData;
    case BUSID_MII: return b.MIIData;
    default: return kNone;
  }
}

// Several codes share a text, 7 and 10 as well as 9 and 13, so a selection by kind cannot tell
// them apart. "INVALID" matches only a bus text that contains this word.
std::string RdbWrapper::getMostKindText(int32_t code) {
  switch (code) {
    case 7: return "Ctr";
    case 8: return "Async";
    case 9: return "Sync";
    case 10: return "Ctr";
    case 11: return "MDP";
    case 12: return "MEP";
    case 13: return "Sync";
    default: return "INVALID";
  }
}

namespace {

bool moduleFits(const std::string& moduleName, int32_t mainboardNumber) {
  const int32_t number = RdbWrapper::mainboardNumberOf(moduleName);
  return number == -1 || number == mainboardNumber;
}

}  // namespace

bool RdbWrapper::matchesMostKind(const std::string& busText, const std::string& moduleName, const std::string& kindText,
                                 int32_t mainboardNumber) {
  // The kind may stand anywhere in the bus text; the channel number plays no part for MOST.
  return busText.find(kindText) != std::string::npos && moduleFits(moduleName, mainboardNumber);
}

// Looks for the number among the comma-separated items of the bus text. Whole items are compared:
// in "1,3,12" the number 3 is found, but 2 is not.
bool RdbWrapper::matchesChannelNumber(const std::string& busText, const std::string& moduleName, uint8_t number,
                                      int32_t mainboardNumber) {
  // "n/a" has to be ruled out first, because atoi would read it as 0 and report channel 0.
  if (busText == "n/a" || !moduleFits(moduleName, mainboardNumber)) return false;
  size_t start = 0;
  while (start <= busText.size()) {
    const size_t comma = busText.find(',', start);
    // atoi stops at the comma (or the end), so the item is read in place without a copy.
    const size_t itemEnd = comma == std::string::npos ? busText.size() : comma;
    // Empty items, as in "1,,3", are skipped, since they too would read as 0.
    if (itemEnd > start && itemNumber(busText.c_str() + start, itemEnd - start) == number) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

// Builds the keys anew at each call, which suits a single block; for whole lists the caching
// matcher does this once.
bool RdbWrapper::traceBlockHasChannel(const RdbTraceBlock& block, const ChannelPtrList& channels) {
  return blockHasChannel(block, channelKeys(channels));
}

void RdbWrapper::filterTraceBlocksByChannels(RdbTraceBlockTbl& blocks, const ChannelPtrList* channels) {
  // No list means no selection and all blocks stay, but a list without a usable channel removes
  // them all.
  if (channels == nullptr) return;
  const std::vector<size_t> removal =
      channelRemovals(blocks.size(), [&](size_t i) -> const RdbTraceBlock& { return blocks[i]; }, *channels);
  // Kept blocks are moved forward in one pass; erasing run after run would move the tail
  // once per run, quadratic in the list for scattered removals.
  rdb::removePositions(blocks, removal);
}
