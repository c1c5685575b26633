#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The errors of the client's last download (or bug-report download), in the order they
// occurred: a client error code and the detail text of each. The client holds one list under
// its lock; a download pass clears it when it starts and appends as members or files fail.
class DownloadErrorList {
 public:
  using Entry = std::pair<int32_t, std::string>;

  void clear() { entries_.clear(); }
  void add(int32_t code, std::string text) { entries_.emplace_back(code, std::move(text)); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // The first entry of the code; null when there is none.
  const Entry* firstOf(int32_t code) const {
    for (const Entry& entry : entries_) {
      if (entry.first == code) return &entry;
    }
    return nullptr;
  }

  // The entry at the index as a host reads it: its code, and the code's text followed by ": "
  // and the entry's own text when it has one (only the first line break of the composed text
  // becomes ": "). Nothing for an index outside the list, negative ones included.
  std::optional<Entry> describe(int64_t index) const;

 private:
  std::vector<Entry> entries_;
};
