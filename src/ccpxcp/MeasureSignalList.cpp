#include "ccpxcp/MeasureSignalList.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

namespace ccp_xcp {

namespace {

bool numberBelow(const MeasureSignalList::value_type& entry, uint16_t number) { return entry.first < number; }

}  // namespace

std::vector<MeasureSignalList::value_type>::iterator MeasureSignalList::lowerBound(uint16_t number) {
  // Numbers mostly come in ascending order: one past the last needs no search.
  if (entries_.empty() || entries_.back().first < number) return entries_.end();
  return std::lower_bound(entries_.begin(), entries_.end(), number, numberBelow);
}

MeasureSignalList::const_iterator MeasureSignalList::find(uint16_t number) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), number, numberBelow);
  return it != entries_.end() && it->first == number ? it : entries_.end();
}

const MeasureSignal& MeasureSignalList::at(uint16_t number) const {
  const auto it = find(number);
  if (it == end()) throw std::out_of_range("MeasureSignalList::at: no signal number " + std::to_string(number));
  return it->second;
}

MeasureSignal& MeasureSignalList::at(uint16_t number) {
  const auto it = lowerBound(number);
  if (it == entries_.end() || it->first != number)
    throw std::out_of_range("MeasureSignalList::at: no signal number " + std::to_string(number));
  return it->second;
}

MeasureSignal& MeasureSignalList::operator[](uint16_t number) {
  auto it = lowerBound(number);
  if (it == entries_.end() || it->first != number) it = entries_.emplace(it, number, MeasureSignal());
  return it->second;
}

size_t MeasureSignalList::erase(uint16_t number) {
  const auto it = lowerBound(number);
  if (it == entries_.end() || it->first != number) return 0;
  entries_.erase(it);
  return 1;
}

std::pair<MeasureSignalList::Loader::iterator, bool> MeasureSignalList::Loader::try_emplace(uint16_t number) {
  if (places_.empty()) {
    // While numbers ascend, only the last one can come again.
    if (entries_.empty() || entries_.back().first < number) {
      entries_.emplace_back(number, MeasureSignal());
      return {std::prev(entries_.end()), true};
    }
    if (entries_.back().first == number) return {std::prev(entries_.end()), false};
    places_.assign(size_t{std::numeric_limits<uint16_t>::max()} + 1, 0);
    for (size_t i = 0; i < entries_.size(); ++i) places_[entries_[i].first] = static_cast<uint32_t>(i + 1);
  }
  uint32_t& place = places_[number];
  if (place != 0) return {entries_.begin() + static_cast<std::ptrdiff_t>(place - 1), false};
  entries_.emplace_back(number, MeasureSignal());
  place = static_cast<uint32_t>(entries_.size());
  return {std::prev(entries_.end()), true};
}

MeasureSignalList MeasureSignalList::Loader::take() {
  // Numbers are unique here, so any sort gives the one order.
  const auto before = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  if (!std::is_sorted(entries_.begin(), entries_.end(), before)) std::sort(entries_.begin(), entries_.end(), before);
  clearPlaces();
  MeasureSignalList list;
  list.entries_ = std::move(entries_);
  entries_.clear();
  return list;
}

void MeasureSignalList::Loader::clear() {
  clearPlaces();
  entries_.clear();
}

void MeasureSignalList::Loader::clearPlaces() {
  if (places_.empty()) return;
  for (const value_type& entry : entries_) places_[entry.first] = 0;
}

}  // namespace ccp_xcp
