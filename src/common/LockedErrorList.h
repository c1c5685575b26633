#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Mutex.h"

// The error list of a long-running operation (trace sources, the sequencer, offline data
// sets): (client error code, text) pairs in the order they were added, duplicates allowed,
// plus the codes that addOnce has seen. Worker threads add while the owner reads, so every
// operation takes the list's own mutex. A copy gets its own mutex; the client keeps copies.
class LockedErrorList {
 public:
  using ErrorCode = int32_t;
  using Entry = std::pair<ErrorCode, std::string>;

  LockedErrorList() = default;
  // Copies entries and once-codes, reading the source under its lock.
  LockedErrorList(const LockedErrorList& other);
  LockedErrorList& operator=(const LockedErrorList& other);
  ~LockedErrorList() = default;

  void add(ErrorCode code, std::string text);
  // Appends only the first time this code is given here; later calls change nothing.
  void addOnce(ErrorCode code, std::string text);
  bool contains(ErrorCode code) const;
  // Replaces the text of the first entry with the code; nothing happens without one.
  void setText(ErrorCode code, std::string text);
  // Removes every entry; the once-codes stay, so addOnce still refuses them.
  void clear();

  bool empty() const;
  size_t size() const;
  // A snapshot of the entries, in order.
  std::vector<Entry> entries() const;
  // Entries from index `from` on (none when from >= size).
  std::vector<Entry> entriesFrom(size_t from) const;
  // Whether the exact pair is present.
  bool containsEntry(ErrorCode code, const std::string& text) const;
  // Keeps a repeated error to one entry, in one step under the lock: nothing changes when
  // (code, prefix + text) is present; when (code, text) is, the first entry with the code
  // takes the text prefix + text; otherwise (code, text) is appended.
  void addMergingRepeats(ErrorCode code, const std::string& text, const std::string& prefix);

 private:
  mutable Mutex mutex_;
  std::vector<Entry> entries_;
  std::set<ErrorCode> onceCodes_;
};
