#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ClientLogHandler.h"
#include "conversion/manager/ConversionFileContainer.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"

// What the client lends the writing of a conversion's output files: its settings, its cancel
// flag, its last error, its listeners' status texts and its log. Called on the converting
// thread only.
class OutputFilesHost {
 public:
  // The largest output file in MiB ("maxOutputSizeMB"). Read when a writer opens, at a split
  // of all writers and for every marker or message routed through a span's table: a conversion
  // opens its writers at their first messages, so it writes under the value it starts with.
  virtual int32_t maxOutputSizeMB() = 0;
  virtual bool isMidnightSplittingActive() = 0;
  virtual bool isConversionCancelled() = 0;
  virtual void setLastError(int32_t code, const std::string& text) = 0;
  // The composed text of the client's last error, carried by the routing's exception.
  virtual std::string lastErrorText() = 0;
  virtual void onStatusText(const std::string& text) = 0;
  virtual void writeLog(LogLevel level, std::string_view method, std::string_view text) = 0;

 protected:
  ~OutputFilesHost() = default;
};

// The writing side of a conversion's output files: a writer is opened under its temporary name
// by the first message that reaches it, takes the messages of its channel, is split into a
// finished part and a new temporary file when it grows beyond the size limit, and is closed and
// given its final name at the end. Markers go to every writer of the span.
//
// Guarantees beyond the plain calls:
//  - a write reports false, with the client's last error, as soon as a writer cannot be opened,
//    or a size split cannot close, rename or reopen it; a message is only written when its
//    writer is open, so nothing that a writer took is dropped by a failed split (the finished
//    part keeps it, under its final name or, when the rename failed, under its temporary name,
//    which is then never deleted);
//  - once the conversion is cancelled, closing a writer discards its open file instead of
//    giving it a final name: a cancelled conversion leaves no unfinished output under a final
//    name. Parts finished before the cancel stay;
//  - every temporary file opened here is remembered; those that still exist when this object
//    goes (the client's end) are deleted, except those that hold the data of a failed rename.
//
// A marker reaches each writer once, also a writer routed for the marker's own key.
//
// Writers on threads of their own: while lanes are installed (a conversion's pipeline), each
// writer's step of a message (open when needed, size check, write) goes to the lanes instead
// of being done here, and the operations on all or a group of writers (splits, closes) first
// wait until the lanes have written everything handed to them. Either way a writer takes its
// messages in the order they come here.
//
// The plain path of a message (writers open, no split) allocates nothing; with lanes, only an
// analog message does (its samples live until the lanes are done with them). The calls here are
// made on the converting thread; the lanes bring the steps that touch files or the host back to
// it (see ConversionPipeline).
class OutputFileWriter {
 public:
  // Where writers' steps go while a pipeline runs.
  class Lanes {
   public:
    // The writer's step (prepareToWrite, then the write) for the message, in its turn; false
    // when the pipeline has failed (the last error says why; stop routing). A writer's thrown
    // exception comes out here or of settle.
    virtual bool post(ConversionFileWrapper* writer, const MessageBase& message, uint64_t limit,
                      bool markerOrder) = 0;
    // Keeps a message made for the routing until the lanes are done with it.
    virtual const MessageBase& hold(std::unique_ptr<MessageBase> message) = 0;
    // Waits until every step posted is done; false as post.
    virtual bool settle() = 0;

   protected:
    ~Lanes() = default;
  };

  static constexpr const char* kEsoTraceFormatId = "ESO_TRACE";
  static constexpr int32_t kTextNewOutputFile = 6;
  static constexpr int32_t kTextCloseAndRename = 7;
  static constexpr int32_t kTextOldName = 9;
  static constexpr int32_t kTextNewName = 10;
  static constexpr uint64_t kBytesPerMiB = 1048576;

  explicit OutputFileWriter(OutputFilesHost& host) : host_(host) {}
  ~OutputFileWriter();
  OutputFileWriter(const OutputFileWriter&) = delete;
  OutputFileWriter& operator=(const OutputFileWriter&) = delete;

  // Opens the writer's temporary file, announces it (not for Eso trace writers) and remembers
  // it. False with the writer's error (26 path too long, 20 not created) as the last error.
  bool openTempTraceFile(ConversionFileWrapper* writer);

  // Closes the writer and gives its file its final name, reporting both names (the status text
  // not for Eso trace writers); a failure becomes the last error. After a cancel the file is
  // discarded. False only without a writer.
  bool closeAndRenameTraceFile(ConversionFileWrapper* writer);
  // The same with the outcome: false also when the writer could not finish or name its file.
  bool closeOutput(ConversionFileWrapper* writer);

  // Closes every open writer of the list (each is visited); false when one could not be
  // finished or named (the last error tells the last such failure).
  bool closeTraceFiles(const ConversionFileContainer& writers);
  bool closeTraceFiles(const std::vector<ConversionFileWrapper*>& writers);
  // Every distinct writer of one span's table, in the order first met.
  bool closeTraceFileGroup(const TraceFileManager::ChannelFiles& table);

  // One message into the writers of its channel key in one span (see the class comment); a
  // marker (ID 0) also into every other writer of the span except Eso trace writers. The first
  // form finds the writers through the manager's fast lookup, the second in the span's table.
  bool writeMessage(TraceFileManager& manager, int32_t spanIndex, const MessageBase& message) {
    if (message.getMessageId() == MSGID_MARKER) return writeMarkerMessage(manager, spanIndex, message);
    return writeTo(manager, spanIndex, message);
  }
  bool writeMessage(const TraceFileManager::ChannelFiles& table, const MessageBase& message);
  // The same for a message that is neither a marker nor an analog message.
  bool writePlainMessage(TraceFileManager& manager, int32_t spanIndex, const MessageBase& message) {
    return writeTo(manager, spanIndex, message);
  }
  // An analog message as one message per sample, in sample order, each with the time stamp and
  // mainboard number of the message, routed by its own channel.
  [[gnu::cold]] bool writeAnalogMessage(TraceFileManager& manager, int32_t spanIndex, const MessageBase& message);
  bool writeAnalogMessage(const TraceFileManager::ChannelFiles& table, const MessageBase& message);

  // Closes every open writer of the list into a finished part and opens it again; the next
  // part's name starts at its first message when the closed part held data. False at the first
  // writer that cannot be closed, named or reopened.
  bool splitOutputFiles(const ConversionFileContainer& writers);

  // Installs the lanes (null: none) for the steps of writers from now on.
  void setLanes(Lanes* lanes) { lanes_ = lanes; }
  // Whether a writer has to be opened or split before it takes its next message.
  static bool needsPreparation(const ConversionFileWrapper* writer, uint64_t limit) {
    // Open and below the limit, as nearly always: nothing else happens.
    return !writer->isOpen() || writer->getFileSize() > limit;
  }
  // Opens the writer when it is closed and splits it when it has grown beyond the limit (in
  // that order; markerOrder: the size first, as for a marker); false with the last error set.
  [[gnu::cold]] bool prepareToWrite(ConversionFileWrapper* writer, uint64_t limit, bool markerOrder);

  // The temporary files opened so far that are still to be deleted at the end, in order.
  const std::vector<std::string>& temporaryOutputFiles() const { return temporaryFiles_; }

 private:
  // The size limit in bytes, read from the host; it becomes the limit of the plain path.
  uint64_t sizeLimit() {
    const int32_t limitMB = host_.maxOutputSizeMB();
    limit_ = limitMB > 0 ? static_cast<uint64_t>(limitMB) * kBytesPerMiB : 0;
    return limit_;
  }
  bool checkSize(ConversionFileWrapper* writer, uint64_t limit);
  bool closeAndReopen(ConversionFileWrapper* writer);
  // files: the writers of the message's key (null: none); table: the span's whole table, needed
  // for markers only (null: none).
  bool writeTo(const ConversionFileContainer* files, const TraceFileManager::ChannelFiles* table,
               const MessageBase& message);
  // The same for a message that is no marker, inline: the path of nearly every message. The
  // manager's walk hands over a key's only writer straight from its table slot, and reaches a
  // writer announced during the walk as well. Here the limit is the one last read: a writer
  // that is open has read it (see sizeLimit). The lanes open writers only in their turn, after
  // many steps have been posted, so their steps carry the setting read afresh.
  bool writeTo(TraceFileManager& manager, int32_t spanIndex, const MessageBase& message) {
    const uint64_t key = static_cast<uint64_t>(message.channelKey());
    if (lanes_ != nullptr) [[unlikely]] {
      const uint64_t limit = sizeLimit();
      Lanes& lanes = *lanes_;
      return manager.forEachChannelFile(spanIndex, key, [&lanes, &message, limit](ConversionFileWrapper* writer) {
        return writer == nullptr || lanes.post(writer, message, limit, false);
      });
    }
    // Before any read (a writer opened elsewhere) the setting is read here.
    const uint64_t limit = limit_ != 0 ? limit_ : sizeLimit();
    return manager.forEachChannelFile(spanIndex, key, [this, &message, limit](ConversionFileWrapper* writer) {
      if (writer == nullptr) return true;
      if (needsPreparation(writer, limit) && !prepareToWrite(writer, limit, false)) [[unlikely]]
        return false;
      writer->write(message);
      return true;
    });
  }
  [[gnu::cold]] bool writeMarkerMessage(TraceFileManager& manager, int32_t spanIndex, const MessageBase& message);
  bool writeMarker(const ConversionFileContainer* written, const TraceFileManager::ChannelFiles& table,
                   const MessageBase& message);
  // One writer's step, here or on its lane.
  bool step(ConversionFileWrapper* writer, const MessageBase& message, uint64_t limit, bool markerOrder) {
    if (lanes_ != nullptr) return lanes_->post(writer, message, limit, markerOrder);
    if (needsPreparation(writer, limit) && !prepareToWrite(writer, limit, markerOrder)) return false;
    writer->write(message);
    return true;
  }
  // Before an operation on several writers: true when no lanes run or they have written all.
  bool settle() { return lanes_ == nullptr || lanes_->settle(); }
  template <class Write>
  bool eachSample(const MessageBase& message, Write&& write);
  void discard(ConversionFileWrapper* writer);
  void keepTemporaryFile(const std::string& name);

  OutputFilesHost& host_;
  std::vector<std::string> temporaryFiles_;
  Lanes* lanes_ = nullptr;
  // The size limit of the plain path, as sizeLimit last read it; 0 until then (and while the
  // setting gives none), when the plain path reads the setting itself.
  uint64_t limit_ = 0;
};
