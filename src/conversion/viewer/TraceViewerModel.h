#pragma once

// The working part of the trace viewer: the data part of one QDT trace file held in memory, an
// index of its records and of the messages packed in its container records, the channel names
// to hide and the filtered view that results. Lines are decoded only when asked for; entries
// keep positions, not messages.
//
// Records in the data (all big-endian): a 16-bit length L of the bytes after it, the message
// ID, a 16-bit header word, a 64-bit time stamp relative to the file time, the payload; a
// record occupies L + 2 bytes. The data lies in chunks of at most 10 MiB; a record may run
// across the end of its chunk into the next ones.
//
// States: empty (no file: ready, every list empty); loading (after open: the preliminary index,
// made without decoding anything but compressed container records, serves lines while the
// model thread decodes every record into the full index); ready (lines come from the filtered
// view, which is the full index until the first applyFilter). The preliminary index counts the
// messages of an uncompressed container from its layout, as the container's reader splits them
// off; it has the entries of the full index whenever undecodable records are kept as invalid
// messages (as after library start-up), and decodes containers to count them otherwise.
//
// Threads and locks. open, applyFilter and the other operations run on their caller's thread;
// the model thread raises busyChanged, channelFound and channelMessageCount while it indexes,
// with no lock of the model held, so a listener may call back into the model. Locks are taken
// in the order: ready lock (released before the next is taken), text lock, list lock, filter
// lock. Callers that hold locks of their own take them before these. Events from applyFilter
// are raised with no lock of the model held either.
//
// Not from inside an event: open (refused with 0 on the model thread) and destruction. On the
// model thread applyFilter does not wait for the index (it would wait for itself): before the
// index is complete it changes nothing and returns the filtered view's size.
//
// A damaged file never ends in a hang or in memory out of proportion: a record that runs past
// the data is shown cut, and a length word too small for a record header ends the index there
// (a single entry shows the damage), since nothing after it can be told apart from noise.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Thread.h"
#include "conversion/text/MessageTextFormatter.h"
#include "conversion/viewer/PagedList.h"
#include "device/base/ChannelList.h"
#include "messages/core/MemoryCache.h"

class MessageBase;
class TraceViewerModel;
class TraceViewerModelListener;

// The model thread: builds the full index of its model once.
class InitModelThread : public Thread {
 public:
  explicit InitModelThread(TraceViewerModel& model) : model_(model) {}
  ~InitModelThread() override;

 protected:
  void threadCode() override;

 private:
  TraceViewerModel& model_;
};

class TraceViewerModel {
 public:
  // One index entry: where its record starts in the data (bytes from the data's start), and
  // the sub-index: 0 for the record, i + 1 for the i-th message packed in a container record
  // (whose entries share the container's position). Eight bytes, since a file of a few hundred
  // MiB has millions of entries: the position in the low 56 bits, the sub-index in the high 8
  // (a container's count is one byte). The full index keeps each entry's channel beside it.
  class MsgInfo {
   public:
    static constexpr unsigned kSubIndexShift = 56;
    static constexpr uint32_t kMaxSubIndex = 0xFF;
    // Left unset, so that blocks of millions of entries are not filled before they are written.
    MsgInfo() = default;
    MsgInfo(uint64_t position, uint32_t subIndex)
        : bits_((position & kPositionMask) | (static_cast<uint64_t>(subIndex) << kSubIndexShift)) {}
    uint64_t position() const { return bits_ & kPositionMask; }
    uint32_t subIndex() const { return static_cast<uint32_t>(bits_ >> kSubIndexShift); }

   private:
    static constexpr uint64_t kPositionMask = (uint64_t{1} << kSubIndexShift) - 1;
    uint64_t bits_;
  };
  using EntryList = PagedList<MsgInfo>;
  // The channel name's number in the model's name table, one per full-index entry (0, the
  // empty name, for records that gave no message).
  using ChannelIdList = PagedList<uint32_t>;

  // Memory that must stay available beside the loaded data (also: the largest chunk).
  static constexpr uint64_t kMemoryReserve = 0xA00000;
  // refresh reports its progress after every this many entries examined.
  static constexpr size_t kProgressStep = 7000;
  // open's results besides the preliminary index's size.
  static constexpr int32_t kCannotOpen = 0;
  static constexpr int32_t kInvalidFile = -2;
  static constexpr int32_t kNoMemory = -1;

  TraceViewerModel();
  // Ends the model thread (it stops between two records) and waits for it.
  ~TraceViewerModel();
  TraceViewerModel(const TraceViewerModel&) = delete;
  TraceViewerModel& operator=(const TraceViewerModel&) = delete;

  // Loads the file's data part and indexes its records chunk by chunk as they are read, without
  // decoding them (see States), ends the model thread of an earlier file and starts the one for
  // this file.
  // Result: kCannotOpen, kInvalidFile, kNoMemory (the earlier file then stays in place), else
  // the preliminary index's size.
  int32_t open(const std::string& path);
  // The line of entry index of the preliminary index (while loading) or the filtered view
  // (when ready). error is set for an index out of range, a record cut short and a decoding
  // that threw.
  std::string getMessageText(int32_t index, bool& error, bool raw);
  // add true: hide the channel name at the next applyFilter; false: show it again.
  void updateFilter(const std::string& channelName, bool add);
  // Waits until the model is ready, rebuilds the filtered view from the full index and the
  // names to hide, and returns its size; raises busyChanged true, messageCountChanged (every
  // kProgressStep entries and at the end) and busyChanged false.
  uint32_t applyFilter();
  // The full-index entry of filtered entry index; -1 for none.
  int32_t getOrigMessageIndex(int32_t index);
  // The filtered-view entry of full-index entry index; -1 when hidden or out of range.
  int32_t getFilteredMessageIndex(int32_t index);
  // Listeners are added and removed while no model thread runs (before the first open, or
  // after stop); the viewer adds itself once, when it is made.
  void addListener(TraceViewerModelListener* listener);
  void removeListener(TraceViewerModelListener* listener);

  // Ends a running model thread between two records and waits for it; no event is raised
  // after it returns. The model stays loading until the next open. The viewer calls it before
  // its listeners go.
  void stop();
  bool isReady();
  // Sizes of the lists (for the viewer's owner and for tests).
  size_t getFullCount();
  size_t getFilteredCount();

  // Test seams. The largest chunk filled when a file is loaded (at most kMemoryReserve), so
  // that small files run across chunk ends; 0 restores the default.
  void setChunkLimit(uint64_t bytes);
  // Where the memory still available is asked; null restores the system's answer. A source
  // that answers 0 (unknown) refuses nothing.
  using MemorySource = uint64_t (*)();
  static void setMemorySource(MemorySource source);

 private:
  friend class InitModelThread;
  struct Loaded;

  // The model thread's work: every record decoded into the full index, the events, ready.
  void buildFullIndex();
  void notify(const std::function<void(TraceViewerModelListener&)>& event);
  uint32_t nameId(const std::string& name);
  void registerChannel(const std::string& name, uint32_t id, int64_t channelKey);
  void appendEntries(std::vector<MsgInfo>& batch, std::vector<uint32_t>& channels);
  // The bytes of the record at a data position (at most its L + 2, fewer when cut) into out;
  // under the list lock.
  void copyRecord(uint64_t position, std::vector<uint8_t>& out) const;
  std::string messageText(const MessageBase& message, uint64_t filePosition, bool raw);

  // Data: the file's data part, where each chunk starts in it, and how it was read.
  MemoryCache cache_;
  std::vector<uint64_t> chunkStart_;
  uint64_t dataSize_ = 0;
  uint32_t headerSize_ = 0;
  int64_t timeOffset_ = 0;
  uint64_t chunkLimit_ = kMemoryReserve;

  // The list lock guards the data (replaced by open), the lists, the name table and the
  // generation, which open moves on whenever it replaces them.
  std::mutex listLock_;
  EntryList preliminary_;
  EntryList full_;
  ChannelIdList fullChannels_;
  // Full-index positions of the entries of the filtered view, ascending.
  std::vector<uint32_t> filtered_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, uint32_t> nameIds_;
  uint64_t generation_ = 0;
  // Lines come from the filtered view (true) or the preliminary index; it changes together
  // with the lists, so a line is never asked of a list that has just been emptied.
  bool viewReady_ = true;

  std::mutex filterLock_;
  std::set<std::string> filter_;

  // Written by the model thread alone while it runs.
  std::vector<int32_t> channelCounts_;
  ChannelList testToolChannels_;
  bool indexComplete_ = false;

  std::mutex readyLock_;
  std::condition_variable readyChanged_;
  bool ready_ = true;

  std::unique_ptr<InitModelThread> thread_;
  std::atomic<bool> stopRequested_{false};

  // Guards the formatter and the buffers of getMessageText.
  std::mutex textLock_;
  MessageTextFormatter formatter_;
  TextLine line_;
  std::vector<uint8_t> record_;

  std::mutex listenersLock_;
  std::vector<TraceViewerModelListener*> listeners_;
};
