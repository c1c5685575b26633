#include "conversion/viewer/TraceViewerModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "conversion/viewer/TraceViewerModelListener.h"
#include "device/base/Channel.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/core/TraceRecord.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/system/TesttoolsConfigMessage.h"
#include "platform/SystemMemory.h"
#include "tracefiles/QDTraceFileLoader.h"
#include "tracefiles/TraceFileFormat.h"

namespace traceviewermodel {

namespace F = TraceFileFormat;

// A parsed container unpacks at most 255 messages (its count is one byte): sub-indices fit.
static_assert(ContainerMessage::kMaxMessages <= TraceViewerModel::MsgInfo::kMaxSubIndex);

// The model whose index the current thread builds: a model asked from its own thread must not
// wait for that thread.
thread_local const TraceViewerModel* buildingModel = nullptr;

std::atomic<TraceViewerModel::MemorySource> memorySource{nullptr};

// Offsets of the lost-data record's start and end of the lost period.
constexpr size_t kLostStartOffset = 16;
constexpr size_t kLostStopOffset = 24;
constexpr size_t kLostRecordMinSize = kLostStopOffset + 8;

// Entries handed to the lists at a time while the full index is built.
constexpr size_t kAppendBatch = 4096;

constexpr const char* kInvalidIndexText = "Invalid index";
constexpr const char* kNotDecodedText = "Couldn't decode message";
constexpr const char* kExceptionText = "[Exception]";
constexpr const char* kPackedPrefix = "|- ";

uint64_t availableMemory() {
  const TraceViewerModel::MemorySource source = memorySource.load();
  return source != nullptr ? source() : platform::availableMemoryBytes();
}

int32_t toInt32(size_t value) {
  return static_cast<int32_t>(std::min<size_t>(value, static_cast<size_t>(std::numeric_limits<int32_t>::max())));
}

uint32_t toUInt32(size_t value) {
  return static_cast<uint32_t>(std::min<size_t>(value, std::numeric_limits<uint32_t>::max()));
}

// The file's data part as the model holds it: chunks and where each starts.
struct DataView {
  const MemoryCache& cache;
  const std::vector<uint64_t>& starts;
  uint64_t size;

  // The chunk that holds position (a position inside the data).
  size_t chunkOf(uint64_t position) const {
    const auto it = std::upper_bound(starts.begin(), starts.end(), position);
    return static_cast<size_t>(it - starts.begin()) - 1;
  }

  // Copies up to n bytes from position on, across chunk ends; returns the count copied.
  size_t copy(uint64_t position, uint8_t* out, size_t n) const {
    if (position >= size) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, size - position));
    size_t done = 0;
    for (size_t chunk = chunkOf(position); done < n && chunk < cache.getChunkCount(); ++chunk) {
      const uint64_t inChunk = position + done - starts[chunk];
      const size_t chunkSize = cache.getChunkSize(chunk);
      if (inChunk >= chunkSize) continue;
      const size_t take = std::min<size_t>(n - done, chunkSize - static_cast<size_t>(inChunk));
      std::memcpy(out + done, cache.getChunkData(chunk) + inChunk, take);
      done += take;
    }
    return done;
  }
};

// One record met by the walk: where it starts in the data, its ID (when the data holds it) and
// its bytes (at most L + 2; fewer when the data ends first).
struct RecordSpot {
  uint64_t position = 0;
  uint16_t messageId = 0;
  bool hasId = false;
  const uint8_t* bytes = nullptr;
  size_t available = 0;
};

// Where a walk of the records stands: the position of the next record, and whether the walk
// has ended for good.
struct WalkState {
  uint64_t position = 0;
  bool ended = false;
};

// Walks the records of the data in order, from where state stands. A record that runs past its
// chunk is joined from the chunks after it into scratch. complete: the data holds the whole
// data part; the walk ends at its end, at a record too short to hold its length word and ID,
// at a length word too small for a record header (what follows cannot be told apart from
// noise) or when visit returns false. Otherwise more data is still to come: the walk pauses
// before a record that is not all there yet, to go on from it when more is, so that a file is
// indexed chunk by chunk while each chunk is fresh in the cache.
template <typename Visit>
void walkRecords(const DataView& data, bool complete, WalkState& state, std::vector<uint8_t>& scratch, Visit&& visit) {
  const size_t chunkCount = data.cache.getChunkCount();
  uint64_t position = state.position;
  if (state.ended || position >= data.size || chunkCount == 0) {
    state.ended = state.ended || complete;
    return;
  }
  // The current chunk, kept at hand: millions of records are met in the same few chunks.
  size_t chunk = data.chunkOf(position);
  uint64_t chunkStart = data.starts[chunk];
  size_t chunkSize = data.cache.getChunkSize(chunk);
  const uint8_t* chunkData = data.cache.getChunkData(chunk);
  while (position < data.size) {
    while (chunk + 1 < chunkCount && position >= chunkStart + chunkSize) {
      ++chunk;
      chunkStart = data.starts[chunk];
      chunkSize = data.cache.getChunkSize(chunk);
      chunkData = data.cache.getChunkData(chunk);
    }
    // Most records: wholly inside the chunk, with a sound length word and more data after them.
    // The rules below give these the same spot.
    {
      const uint64_t chunkEnd = std::min(chunkStart + chunkSize, data.size);
      for (;;) {
        if (position + 4 > chunkEnd) break;
        const uint8_t* bytes = chunkData + (position - chunkStart);
        const size_t size = static_cast<size_t>(readUInt16BE(bytes)) + F::kRecordLengthSize;
        if (size < F::kRecordHeaderSize || position + size >= chunkEnd) break;
        RecordSpot spot;
        spot.position = position;
        spot.messageId = readUInt16BE(bytes + 2);
        spot.hasId = true;
        spot.bytes = bytes;
        spot.available = size;
        if (!visit(spot)) {
          state.position = position;
          state.ended = true;
          return;
        }
        position += size;
      }
    }
    const uint64_t offset = position - chunkStart;
    const uint64_t left = data.size - position;
    if (!complete && left < 4) break;
    RecordSpot spot;
    spot.position = position;
    uint8_t head[4];
    const size_t headBytes = offset + 4 <= chunkSize ? (std::memcpy(head, chunkData + offset, 4), 4)
                                                     : data.copy(position, head, 4);
    uint64_t size = left;
    bool last = true;
    if (headBytes >= 2) {
      const uint16_t lengthWord = readUInt16BE(head);
      if (!complete && lengthWord + F::kRecordLengthSize > left) break;
      size = std::min<uint64_t>(lengthWord + F::kRecordLengthSize, left);
      last = lengthWord < F::kRecordMinLengthWord || (complete && lengthWord + F::kRecordLengthSize >= left);
      if (headBytes == 4) {
        spot.messageId = readUInt16BE(head + 2);
        spot.hasId = true;
      }
    }
    if (offset + size <= chunkSize) {
      spot.bytes = chunkData + offset;
      spot.available = static_cast<size_t>(size);
    } else {
      scratch.resize(static_cast<size_t>(size));
      spot.available = data.copy(position, scratch.data(), scratch.size());
      spot.bytes = scratch.data();
    }
    if (!visit(spot) || last) {
      state.position = position;
      state.ended = true;
      return;
    }
    position += size;
  }
  state.position = position;
  state.ended = complete;
}

std::unique_ptr<MessageBase> decode(const uint8_t* bytes, size_t size) {
  try {
    return createMessage(bytes, size);
  } catch (...) {
    // Out of memory for this record: it counts as a record that gave no message.
    return nullptr;
  }
}

// The messages a container record unpacks into, by decoding it.
size_t packedCountByDecoding(const uint8_t* bytes, size_t size) {
  const std::unique_ptr<MessageBase> message = decode(bytes, size);
  auto* container = dynamic_cast<ContainerMessage*>(message.get());
  return container != nullptr ? container->getMessages().size() : 0;
}

// Whether packedCountByLayout may stand in for decoding: the container's own reader decodes
// ID 12, and every record that it splits off becomes a message (undecodable ones are kept as
// invalid messages, as after library start-up; otherwise they would be dropped, and only
// decoding tells which).
bool containersCountByLayout() {
  return findMessageFactory(MSGID_CONTAINER) == &ContainerMessage::parse && getInvalidMessageMode() == 1;
}

// Fields of a container record (offsets from its length word) and the reader's rules that
// decide how many messages it unpacks into.
constexpr size_t kContainerCountOffset = 16;
constexpr size_t kContainerCompressionOffset = 17;
constexpr size_t kContainerChannelCountOffset = ContainerMessage::kChannelListOffset - 1;
// The reader splits off no further record once this many bytes or fewer are left.
constexpr size_t kContainerMinSplitBytes = 16;

// The messages a container record of size bytes (its length word first) unpacks into, told
// from its layout: the records of an uncompressed payload, each behind its sync word and wholly
// inside the payload, up to the count byte. 0 when the container itself does not decode; -1
// when only decoding can tell (a compressed payload). Valid while containersCountByLayout().
int32_t packedCountByLayout(const uint8_t* bytes, size_t size) {
  if (size < F::kRecordHeaderSize) return 0;
  const size_t extent = static_cast<size_t>(readUInt16BE(bytes)) + F::kRecordLengthSize;
  if (extent > size || extent < ContainerMessage::kChannelListOffset) return 0;
  const size_t channels = bytes[kContainerChannelCountOffset];
  if (extent < ContainerMessage::kChannelListOffset + channels) return 0;
  if (bytes[kContainerCompressionOffset] != 0) return -1;
  size_t payload = ContainerMessage::kChannelListOffset + channels;
  // Fill to a multiple of four is skipped only when all of it is there and all of it is 0xFF.
  const size_t fill = 3 - channels % 4;
  if (fill > 0 && extent - payload >= fill &&
      std::all_of(bytes + payload, bytes + payload + fill, [](uint8_t b) { return b == 0xFF; })) {
    payload += fill;
  }
  const uint8_t* p = bytes + payload;
  const size_t n = extent - payload;
  const size_t expected = bytes[kContainerCountOffset];
  size_t found = 0;
  size_t at = 0;
  while (found < expected && n - at > kContainerMinSplitBytes) {
    if (readUInt16BE(p + at) != kRecordSyncWord) break;
    const size_t recordStart = at + kRecordSyncBytes;
    const size_t recordSize = static_cast<size_t>(readUInt16BE(p + recordStart)) + F::kRecordLengthSize;
    if (recordSize > n - recordStart) break;
    ++found;
    at = recordStart + recordSize;
  }
  return static_cast<int32_t>(found);
}

void appendHexDump(std::string& out, const uint8_t* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + 48 + 3 * n);
  out += "LEN[";
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
    switch (i) {
      case 1: out += "]  ID["; break;
      case 3: out += "]  RES["; break;
      case 5: out += "]  TIME["; break;
      case 13: out += "]  DATA: "; break;
      default: out += ' '; break;
    }
  }
}

std::string rawLine(uint64_t filePosition, const uint8_t* bytes, size_t n) {
  std::string line = fmt::format("{:08x}  ", filePosition);
  appendHexDump(line, bytes, n);
  return line;
}

void addAt(std::vector<uint8_t>& bytes, size_t at, uint64_t amount) {
  writeUInt64BE(bytes.data() + at, readUInt64BE(bytes.data() + at) + amount);
}

}  // namespace traceviewermodel

namespace tvm = traceviewermodel;

struct TraceViewerModel::Loaded {
  MemoryCache cache;
  std::vector<uint64_t> starts;
  uint64_t size = 0;
  EntryList preliminary;
  int64_t timeOffset = 0;
  // What the model held before, freed once the lists are swapped.
  EntryList full;
  ChannelIdList fullChannels;
  std::vector<uint32_t> filtered;
};

InitModelThread::~InitModelThread() { join(); }

void InitModelThread::threadCode() {
  tvm::buildingModel = &model_;
  model_.buildFullIndex();
  tvm::buildingModel = nullptr;
}

TraceViewerModel::TraceViewerModel() : chunkStart_{0}, names_{std::string()}, nameIds_{{std::string(), 0}} {}

TraceViewerModel::~TraceViewerModel() { stop(); }

void TraceViewerModel::setChunkLimit(uint64_t bytes) {
  chunkLimit_ = bytes == 0 ? kMemoryReserve : std::min(bytes, kMemoryReserve);
}

void TraceViewerModel::setMemorySource(MemorySource source) { tvm::memorySource.store(source); }

void TraceViewerModel::addListener(TraceViewerModelListener* listener) {
  std::lock_guard lock(listenersLock_);
  listeners_.push_back(listener);
}

void TraceViewerModel::removeListener(TraceViewerModelListener* listener) {
  std::lock_guard lock(listenersLock_);
  const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

void TraceViewerModel::notify(const std::function<void(TraceViewerModelListener&)>& event) {
  std::vector<TraceViewerModelListener*> listeners;
  {
    std::lock_guard lock(listenersLock_);
    listeners = listeners_;
  }
  for (TraceViewerModelListener* listener : listeners) event(*listener);
}

void TraceViewerModel::stop() {
  if (!thread_) return;
  stopRequested_.store(true);
  thread_->join();
  thread_.reset();
  stopRequested_.store(false);
}

bool TraceViewerModel::isReady() {
  std::lock_guard lock(readyLock_);
  return ready_;
}

size_t TraceViewerModel::getFullCount() {
  std::lock_guard lock(listLock_);
  return full_.size();
}

size_t TraceViewerModel::getFilteredCount() {
  std::lock_guard lock(listLock_);
  return filtered_.size();
}

int32_t TraceViewerModel::open(const std::string& path) {
  // From an event on the model thread: replacing the data would pull it from under the walk
  // that raised the event.
  if (tvm::buildingModel == this) return kCannotOpen;
  QDTraceFileLoader loader;
  if (!loader.open(path)) return kCannotOpen;
  if (!loader.isValid()) return kInvalidFile;
  const uint64_t expected = loader.getDataSize();
  const uint64_t available = tvm::availableMemory();
  if (available != 0 && available < expected + kMemoryReserve) return kNoMemory;

  // Everything of the new file is made beside the current one, so that a refusal leaves the
  // current file's lines in place, and the model thread of the current file reads on
  // undisturbed until it is ended below.
  std::unique_ptr<Loaded> fresh;
  try {
    fresh = std::make_unique<Loaded>();
    tvm::WalkState walk;
    std::vector<uint8_t> scratch;
    bool fileTimeFound = false;
    const bool countByLayout = tvm::containersCountByLayout();
    EntryList& preliminary = fresh->preliminary;
    const auto visit = [&](const tvm::RecordSpot& spot) {
      preliminary.push_back(MsgInfo(spot.position, 0));
      if (!spot.hasId) return true;
      if (spot.messageId == MSGID_CONTAINER) {
        const int32_t known = countByLayout ? tvm::packedCountByLayout(spot.bytes, spot.available) : -1;
        const size_t packed = known >= 0 ? static_cast<size_t>(known) : tvm::packedCountByDecoding(spot.bytes, spot.available);
        for (size_t i = 0; i < packed; ++i) preliminary.push_back(MsgInfo(spot.position, static_cast<uint32_t>(i + 1)));
      } else if (spot.messageId == MSGID_FILETIME && !fileTimeFound) {
        // The first file-time record with a time: every stored time stamp counts from it.
        const std::unique_ptr<MessageBase> message = tvm::decode(spot.bytes, spot.available);
        if (const auto* fileTime = dynamic_cast<const FileTimeMessage*>(message.get())) {
          if (fileTime->getFileTime() != 0) {
            fresh->timeOffset = static_cast<int64_t>(fileTime->getFileTime());
            fileTimeFound = true;
          }
        }
      }
      return true;
    };
    // Each chunk is indexed as soon as it is read, while it is still in the cache.
    bool first = true;
    while (fresh->size < expected) {
      if (!first) fresh->cache.appendNextVector();
      first = false;
      MemoryCache::Chunk& chunk = fresh->cache.getLastVector();
      const uint64_t want = std::min({expected - fresh->size, chunkLimit_, static_cast<uint64_t>(chunk.capacity())});
      chunk.resize(static_cast<size_t>(want));
      const uint64_t got = loader.read(chunk.data(), want);
      chunk.resize(static_cast<size_t>(got));
      fresh->starts.push_back(fresh->size);
      fresh->size += got;
      if (got == 0) break;
      tvm::walkRecords(tvm::DataView{fresh->cache, fresh->starts, fresh->size}, false, walk, scratch, visit);
    }
    loader.close();
    // One start per chunk, also for the empty chunk of an empty data part.
    while (fresh->starts.size() < fresh->cache.getChunkCount()) fresh->starts.push_back(fresh->size);
    tvm::walkRecords(tvm::DataView{fresh->cache, fresh->starts, fresh->size}, true, walk, scratch, visit);
  } catch (...) {
    // The memory cache reports a failed reservation by its own exception, the lists by
    // std::bad_alloc: either way the file does not fit.
    return kNoMemory;
  }

  stop();
  {
    std::lock_guard lock(readyLock_);
    ready_ = false;
  }
  const uint32_t headerSize = loader.getHeaderSize();
  size_t count = 0;
  {
    std::lock_guard lock(listLock_);
    // The current file's data goes to fresh, and is freed after the lock.
    std::swap(cache_, fresh->cache);
    chunkStart_.swap(fresh->starts);
    std::swap(dataSize_, fresh->size);
    preliminary_.swap(fresh->preliminary);
    full_.swap(fresh->full);
    fullChannels_.swap(fresh->fullChannels);
    filtered_.swap(fresh->filtered);
    names_.assign(1, std::string());
    nameIds_.clear();
    nameIds_.emplace(std::string(), 0);
    timeOffset_ = fresh->timeOffset;
    headerSize_ = headerSize;
    viewReady_ = false;
    ++generation_;
    count = preliminary_.size();
  }
  fresh.reset();
  indexComplete_ = false;
  thread_ = std::make_unique<InitModelThread>(*this);
  if (thread_->start() != 0) {
    // Without a thread the index is built here, before open returns.
    thread_.reset();
    tvm::buildingModel = this;
    buildFullIndex();
    tvm::buildingModel = nullptr;
  }
  return tvm::toInt32(count);
}

uint32_t TraceViewerModel::nameId(const std::string& name) {
  const auto it = nameIds_.find(name);
  if (it != nameIds_.end()) return it->second;
  // Readers of the table hold the list lock; this thread is the only writer.
  std::lock_guard lock(listLock_);
  const uint32_t id = static_cast<uint32_t>(names_.size());
  names_.push_back(name);
  nameIds_.emplace(name, id);
  channelCounts_.push_back(-1);
  return id;
}

void TraceViewerModel::registerChannel(const std::string& name, uint32_t id, int64_t channelKey) {
  if (channelCounts_[id] >= 0) return;
  channelCounts_[id] = 0;
  Channel channel(channelKey);
  for (const Channel& testTool : testToolChannels_) {
    if (testTool.getUniqueKey() == channelKey) {
      channel.setName(testTool.getNameText());
      break;
    }
  }
  notify([&](TraceViewerModelListener& listener) { listener.channelFound(&channel, name.c_str()); });
}

void TraceViewerModel::appendEntries(std::vector<MsgInfo>& batch, std::vector<uint32_t>& channels) {
  if (batch.empty()) return;
  std::lock_guard lock(listLock_);
  for (size_t i = 0; i < batch.size(); ++i) {
    filtered_.push_back(static_cast<uint32_t>(full_.size()));
    full_.push_back(batch[i]);
    fullChannels_.push_back(channels[i]);
  }
  batch.clear();
  channels.clear();
}

void TraceViewerModel::buildFullIndex() {
  notify([](TraceViewerModelListener& listener) { listener.busyChanged(true); });
  {
    std::lock_guard lock(listLock_);
    full_.clear();
    fullChannels_.clear();
    filtered_.clear();
    filtered_.reserve(preliminary_.size());
    names_.assign(1, std::string());
    nameIds_.clear();
    nameIds_.emplace(std::string(), 0);
  }
  channelCounts_.assign(1, -1);
  testToolChannels_.clear();

  // The data does not change while this thread runs: open ends the thread before it replaces
  // the data, so the walk reads it without the list lock.
  const tvm::DataView data{cache_, chunkStart_, dataSize_};
  std::vector<uint8_t> scratch;
  std::vector<MsgInfo> batch;
  std::vector<uint32_t> batchChannels;
  batch.reserve(tvm::kAppendBatch + ContainerMessage::kMaxMessages + 1);
  batchChannels.reserve(batch.capacity());
  std::string lastName;
  uint32_t lastId = 0;
  bool stopped = false;
  const auto channelOf = [&](const MessageBase& message) {
    std::string name = message.getChannelName();
    if (lastId != 0 && name == lastName) return lastId;
    const uint32_t id = nameId(name);
    registerChannel(name, id, message.getChannelKey());
    lastName = std::move(name);
    lastId = id;
    return id;
  };
  tvm::WalkState walk;
  tvm::walkRecords(data, true, walk, scratch, [&](const tvm::RecordSpot& spot) {
    if (stopRequested_.load(std::memory_order_relaxed)) {
      stopped = true;
      return false;
    }
    uint32_t channel = 0;
    const std::unique_ptr<MessageBase> message = tvm::decode(spot.bytes, spot.available);
    if (message) {
      channel = channelOf(*message);
      ++channelCounts_[channel];
    }
    batch.push_back(MsgInfo(spot.position, 0));
    batchChannels.push_back(channel);
    if (message && message->getMessageId() == MSGID_TESTTOOLS) {
      if (const auto* config = dynamic_cast<const TesttoolsConfigMessage*>(message.get())) {
        testToolChannels_.emplace_back(config->getInterface(), config->getChannelNumber(), config->getMostKind(),
                                       config->getName());
      }
    } else if (message && message->getMessageId() == MSGID_CONTAINER) {
      if (auto* container = dynamic_cast<ContainerMessage*>(message.get())) {
        const ContainerMessage::MessageList& packed = container->getMessages();
        for (size_t i = 0; i < packed.size(); ++i) {
          const uint32_t innerChannel = channelOf(*packed[i]);
          ++channelCounts_[innerChannel];
          batch.push_back(MsgInfo(spot.position, static_cast<uint32_t>(i + 1)));
          batchChannels.push_back(innerChannel);
        }
      }
    }
    if (batch.size() >= tvm::kAppendBatch) appendEntries(batch, batchChannels);
    return true;
  });
  if (stopped) return;
  appendEntries(batch, batchChannels);
  indexComplete_ = true;
  notify([](TraceViewerModelListener& listener) { listener.busyChanged(false); });

  std::vector<std::pair<std::string, int32_t>> counts;
  {
    std::lock_guard lock(listLock_);
    for (size_t id = 0; id < channelCounts_.size(); ++id) {
      if (channelCounts_[id] >= 0) counts.emplace_back(names_[id], channelCounts_[id]);
    }
  }
  std::sort(counts.begin(), counts.end());
  for (const auto& entry : counts) {
    if (stopRequested_.load(std::memory_order_relaxed)) return;
    notify([&entry](TraceViewerModelListener& listener) {
      listener.channelMessageCount(entry.first.c_str(), static_cast<uint32_t>(entry.second));
    });
  }

  EntryList preliminary;
  {
    // Lines switch to the filtered view and the preliminary index goes in one step, so a line
    // asked for meanwhile comes from one list or the other, never from an emptied one.
    std::lock_guard lock(listLock_);
    viewReady_ = true;
    preliminary.swap(preliminary_);
  }
  {
    std::lock_guard lock(readyLock_);
    ready_ = true;
  }
  readyChanged_.notify_all();
}

void TraceViewerModel::updateFilter(const std::string& channelName, bool add) {
  std::lock_guard lock(filterLock_);
  if (add) {
    filter_.insert(channelName);
  } else {
    filter_.erase(channelName);
  }
}

uint32_t TraceViewerModel::applyFilter() {
  const bool onModelThread = tvm::buildingModel == this;
  if (onModelThread && !indexComplete_) {
    std::lock_guard lock(listLock_);
    return tvm::toUInt32(filtered_.size());
  }
  uint32_t result = 0;
  std::vector<uint32_t> view;
  std::vector<char> hidden;
  bool busy = false;
  for (bool replaced = true; replaced;) {
    replaced = false;
    if (!onModelThread) {
      std::unique_lock lock(readyLock_);
      readyChanged_.wait(lock, [this] { return ready_; });
    }
    if (!busy) {
      busy = true;
      notify([](TraceViewerModelListener& listener) { listener.busyChanged(true); });
    }
    uint64_t generation = 0;
    {
      std::lock_guard lock(listLock_);
      generation = generation_;
      view.clear();
      view.reserve(full_.size());
      std::lock_guard filterLock(filterLock_);
      hidden.assign(names_.size(), 0);
      for (size_t id = 0; id < names_.size(); ++id) hidden[id] = filter_.count(names_[id]) != 0 ? 1 : 0;
    }
    // The view is made in steps, each under the list lock, and the events come between them
    // with no lock held: a listener may ask for lines meanwhile, and sees the view as it was
    // until the new one is complete.
    for (size_t next = 0;;) {
      size_t examined = 0;
      bool done = false;
      {
        std::lock_guard lock(listLock_);
        if (generation != generation_) {
          // Another file was opened meanwhile: start again on its index.
          replaced = true;
          break;
        }
        const size_t end = std::min(full_.size(), next + kProgressStep);
        for (size_t i = next; i < end; ++i) {
          if (hidden[fullChannels_[i]] == 0) view.push_back(static_cast<uint32_t>(i));
        }
        examined = end - next;
        next = end;
        done = next >= full_.size();
        if (done) {
          filtered_.swap(view);
          result = tvm::toUInt32(filtered_.size());
        }
      }
      if (examined == kProgressStep) {
        const uint32_t count = done ? result : tvm::toUInt32(view.size());
        notify([count](TraceViewerModelListener& listener) { listener.messageCountChanged(count); });
      }
      if (done) break;
    }
  }
  notify([result](TraceViewerModelListener& listener) { listener.messageCountChanged(result); });
  notify([](TraceViewerModelListener& listener) { listener.busyChanged(false); });
  return result;
}

int32_t TraceViewerModel::getOrigMessageIndex(int32_t index) {
  std::lock_guard lock(listLock_);
  if (index < 0 || static_cast<size_t>(index) >= filtered_.size()) return -1;
  return tvm::toInt32(filtered_[static_cast<size_t>(index)]);
}

int32_t TraceViewerModel::getFilteredMessageIndex(int32_t index) {
  std::lock_guard lock(listLock_);
  if (index < 0 || static_cast<size_t>(index) >= full_.size()) return -1;
  const auto it = std::lower_bound(filtered_.begin(), filtered_.end(), static_cast<uint32_t>(index));
  if (it == filtered_.end() || *it != static_cast<uint32_t>(index)) return -1;
  return tvm::toInt32(static_cast<size_t>(it - filtered_.begin()));
}

void TraceViewerModel::copyRecord(uint64_t position, std::vector<uint8_t>& out) const {
  const tvm::DataView data{cache_, chunkStart_, dataSize_};
  uint8_t lengthWord[2];
  size_t size = data.size - std::min(data.size, position);
  if (data.copy(position, lengthWord, 2) == 2) {
    size = std::min<size_t>(size, readUInt16BE(lengthWord) + TraceFileFormat::kRecordLengthSize);
  }
  out.resize(size);
  out.resize(data.copy(position, out.data(), size));
}

std::string TraceViewerModel::getMessageText(int32_t index, bool& error, bool raw) {
  error = false;
  std::lock_guard textLock(textLock_);
  MsgInfo entry;
  uint64_t filePosition = 0;
  uint64_t timeOffset = 0;
  {
    std::lock_guard lock(listLock_);
    const size_t count = viewReady_ ? filtered_.size() : preliminary_.size();
    if (index < 0 || static_cast<size_t>(index) >= count) {
      error = true;
      return tvm::kInvalidIndexText;
    }
    entry = viewReady_ ? full_[filtered_[static_cast<size_t>(index)]] : preliminary_[static_cast<size_t>(index)];
    const uint64_t position = entry.position();
    copyRecord(position, record_);
    filePosition = headerSize_ + position;
    timeOffset = static_cast<uint64_t>(timeOffset_);
  }
  // A record cut short by the end of the data is shown as far as it goes.
  const size_t size = record_.size();
  if (size < TraceFileFormat::kRecordLengthSize ||
      size < readUInt16BE(record_.data()) + TraceFileFormat::kRecordLengthSize) {
    error = true;
  }
  const bool hasId = size >= 4;
  const uint16_t messageId = hasId ? readUInt16BE(record_.data() + 2) : 0;
  try {
    if (hasId && messageId == MSGID_CONTAINER) {
      const std::unique_ptr<MessageBase> message = createMessage(record_.data(), size);
      auto* container = dynamic_cast<ContainerMessage*>(message.get());
      if (container == nullptr) return tvm::kNotDecodedText;
      container->setTimeStamp(container->getTimeStamp() + timeOffset);
      const ContainerMessage::MessageList& packed = container->getMessages();
      for (const ContainerMessage::MessagePtr& inner : packed) inner->setTimeStamp(inner->getTimeStamp() + timeOffset);
      std::string text;
      if (entry.subIndex() == 0) {
        text = messageText(*container, filePosition, raw);
      } else if (entry.subIndex() - 1 < packed.size()) {
        text = messageText(*packed[entry.subIndex() - 1], filePosition, raw);
        if (!text.empty()) text.insert(0, tvm::kPackedPrefix);
      }
      return text.empty() ? tvm::kNotDecodedText : text;
    }
    if (entry.subIndex() != 0) return tvm::kNotDecodedText;
    if (raw) return tvm::rawLine(filePosition, record_.data(), size);
    // Stored time stamps count from the file time; lines show them absolute.
    if (size >= TraceFileFormat::kRecordHeaderSize) {
      tvm::addAt(record_, TraceFileFormat::kRecordTimeStampOffset, timeOffset);
      if (messageId == MSGID_LOST_EXT && size >= tvm::kLostRecordMinSize) {
        tvm::addAt(record_, tvm::kLostStartOffset, timeOffset);
        tvm::addAt(record_, tvm::kLostStopOffset, timeOffset);
      }
    }
    std::unique_ptr<MessageBase> message = createMessage(record_.data(), size);
    if (!message) message = std::make_unique<InvalidMessage>(record_.data(), size);
    std::string text = messageText(*message, filePosition, false);
    return text.empty() ? tvm::kNotDecodedText : text;
  } catch (...) {
    error = true;
    return tvm::kExceptionText;
  }
}

std::string TraceViewerModel::messageText(const MessageBase& message, uint64_t filePosition, bool raw) {
  if (raw) {
    std::vector<uint8_t> bytes;
    if (message.serialize(bytes, false, false) == 0) return std::string();
    return tvm::rawLine(filePosition, bytes.data(), bytes.size());
  }
  line_.clear();
  formatter_.format(message, line_);
  return std::string(line_.data(), line_.size());
}
