#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "common/LogInstance.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/TraceFileFormat.h"

class MemoryCache;
class MessageArray;
class MessageBase;

// Merges the NML recording of a logger (module "fpgamnml", which also holds the first frames
// of every bus channel) with its ordinary recording of the same time (the LSS module
// "lssLogger0" and others) into one time-sorted trace file, and describes that file by a new
// trace block. Per channel the NML frames are kept up to the point where the ordinary
// recording of the channel begins; the NML frames the ordinary recording holds as well go.
//
// Calling order: construct for one group of blocks whose files lie on the local disk;
// sortMessages; when it succeeded, writeSortedFile; then getSortedTraceBlock, or getError
// after a failure. Between the two calls every kept record of the group is held in memory,
// once, as a raw record. Runs on the caller's thread; nothing is shared.
//
// Errors: 22 when a block's file cannot be read, is no trace file, has a name that would lead
// outside the data folder or is reached through a link, or when the group holds no record at
// all (text: the file's path); 23 when the sorted file cannot be written, also when its folder
// is reached through a link (text: its path; no partial file is left).
class NMLFileSorter : public LogInstance {
 public:
  static constexpr int32_t kErrorRead = 22;
  static constexpr int32_t kErrorWrite = 23;

  NMLFileSorter(const LogInstance* parent, RdbTraceBlockTbl blocks);
  ~NMLFileSorter();
  NMLFileSorter(const NMLFileSorter&) = delete;
  NMLFileSorter& operator=(const NMLFileSorter&) = delete;

  // Reads every file of the group and builds the merged, time-sorted set of records.
  bool sortMessages();
  // Writes the merged records as a new trace file below the data root of the result block
  // and fills that block. Only after sortMessages returned true.
  bool writeSortedFile();
  RdbTraceBlock getSortedTraceBlock() const { return result_; }
  int32_t getError(std::string& text) const;

 private:
  // Orders by time stamp (unsigned); records of equal time keep the order they came in.
  struct MessageCompare {
    bool operator()(const std::unique_ptr<MessageArray>& a, const std::unique_ptr<MessageArray>& b) const;
  };
  using MessageSet = std::multiset<std::unique_ptr<MessageArray>, MessageCompare>;

  bool fillMessageSets();
  // The whole file of the block at `path`. An LSS block names its file by its number and a
  // block without a data root a file of the caller's choosing; any other is read below its
  // set, never through a link (a refusal is logged).
  bool readBlockFile(const RdbTraceBlock& block, const std::string& path, MemoryCache& cache);
  static bool isKeptMessage(const MessageArray& record);
  static bool isChannelMessageId(uint16_t id);
  static bool isErrorOrEventMessage(const MessageArray& record);
  MessageSet::iterator findFirstLss0Message(int64_t key, bool dataFramesOnly);
  MessageSet::iterator findMatchingNmlMessage(const MessageArray& lss0Record);
  static bool isSameFrame(const MessageArray& nml, const MessageArray& lss0);
  void adjustNmlMessageSet(const MessageArray& reference, bool afterMatch);
  void adjustLss0MessageSet(MessageSet::iterator reference, bool inclusive);
  // Writes the cache as the result block's file at `path` (in `folder`): below its set, never
  // through a link, when the block has a data root.
  bool writeBlockFile(const MemoryCache& cache, const std::string& folder, const std::string& path);
  // Writes the file into the cache; gives the first and last record's absolute time.
  void writeTraceFile(MemoryCache& cache, uint64_t& first, uint64_t& last);
  static void appendMessage(const MessageBase& message, MemoryCache& cache);
  static void appendRecord(const MessageArray& record, MemoryCache& cache);
  // The version word that goes under the plain magic.
  TraceFileFormat::VersionBytes outputVersion() const;
  void fail(int32_t code, const std::string& text);

  RdbTraceBlockTbl blocks_;
  const RdbTraceBlock* lssBlock_ = nullptr;  // into blocks_
  MessageSet nml_;
  MessageSet lss0_;
  MessageSet merged_;
  std::set<uint64_t> channelKeys_;
  RdbTraceBlock result_;
  TraceFileFormat::VersionBytes version_{};     // of the last file read
  TraceFileFormat::VersionBytes qdtVersion_{};  // its QDT version when it was an extended file
  bool versionExtended_ = false;
  int32_t error_ = 0;
  std::string errorText_;
};
