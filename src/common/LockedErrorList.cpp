#include "common/LockedErrorList.h"

#include <algorithm>

LockedErrorList::LockedErrorList(const LockedErrorList& other) {
  MutexLocker lock(other.mutex_);
  entries_ = other.entries_;
  onceCodes_ = other.onceCodes_;
}

LockedErrorList& LockedErrorList::operator=(const LockedErrorList& other) {
  if (this == &other) return *this;
  // One lock at a time, so two lists copied into each other on two threads cannot deadlock.
  std::vector<Entry> entries;
  std::set<ErrorCode> once;
  {
    MutexLocker lock(other.mutex_);
    entries = other.entries_;
    once = other.onceCodes_;
  }
  MutexLocker lock(mutex_);
  entries_ = std::move(entries);
  onceCodes_ = std::move(once);
  return *this;
}

void LockedErrorList::add(ErrorCode code, std::string text) {
  MutexLocker lock(mutex_);
  entries_.emplace_back(code, std::move(text));
}

void LockedErrorList::addOnce(ErrorCode code, std::string text) {
  MutexLocker lock(mutex_);
  if (!onceCodes_.insert(code).second) return;
  entries_.emplace_back(code, std::move(text));
}

bool LockedErrorList::contains(ErrorCode code) const {
  MutexLocker lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [code](const Entry& e) { return e.first == code; });
}

bool LockedErrorList::containsEntry(ErrorCode code, const std::string& text) const {
  MutexLocker lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.first == code && e.second == text; });
}

void LockedErrorList::setText(ErrorCode code, std::string text) {
  MutexLocker lock(mutex_);
  for (Entry& e : entries_) {
    if (e.first == code) {
      e.second = std::move(text);
      return;
    }
  }
}

void LockedErrorList::addMergingRepeats(ErrorCode code, const std::string& text, const std::string& prefix) {
  MutexLocker lock(mutex_);
  const std::string repeated = prefix + text;
  bool seen = false;
  for (const Entry& e : entries_) {
    if (e.first != code) continue;
    if (e.second == repeated) return;
    if (e.second == text) seen = true;
  }
  if (seen) {
    for (Entry& e : entries_) {
      if (e.first == code) {
        e.second = repeated;
        return;
      }
    }
  }
  entries_.emplace_back(code, text);
}

void LockedErrorList::clear() {
  MutexLocker lock(mutex_);
  entries_.clear();
}

bool LockedErrorList::empty() const {
  MutexLocker lock(mutex_);
  return entries_.empty();
}

size_t LockedErrorList::size() const {
  MutexLocker lock(mutex_);
  return entries_.size();
}

std::vector<LockedErrorList::Entry> LockedErrorList::entries() const {
  MutexLocker lock(mutex_);
  return entries_;
}

std::vector<LockedErrorList::Entry> LockedErrorList::entriesFrom(size_t from) const {
  MutexLocker lock(mutex_);
  if (from >= entries_.size()) return {};
  return std::vector<Entry>(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end());
}
