#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ccpxcp/MeasureSignal.h"

namespace ccp_xcp {

// The measured signals of one device by number, in ascending number, as one sorted array: the
// sorter, the DBC makers and the MDF writers walk every signal of a device in number order,
// and an array walks in memory order where a tree goes node by node. Look-ups are binary
// searches. A number above the last appends; one below it moves the signals behind its place,
// so signals that come in any order (a measurement file's) are collected by a Loader and
// sorted once.
//
// Elements read as a map's do (first the number, second the signal), but only the signal can
// be changed, through at or operator[]; the numbers stay ordered. References and iterators
// stay valid until the list is changed.
class MeasureSignalList {
 public:
  using key_type = uint16_t;
  using mapped_type = MeasureSignal;
  using value_type = std::pair<uint16_t, MeasureSignal>;
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  const_iterator find(uint16_t number) const;
  bool contains(uint16_t number) const { return find(number) != end(); }
  // std::out_of_range when no signal has that number.
  const MeasureSignal& at(uint16_t number) const;
  MeasureSignal& at(uint16_t number);
  // The signal of that number, a default one put in its place when there is none.
  MeasureSignal& operator[](uint16_t number);
  // How many signals were removed: 0 or 1.
  size_t erase(uint16_t number);

  // Collects signals in the order given and hands them over in ascending number, n log n in
  // all: try_emplace answers as a map's does, so a reader that replaces a repeated number and
  // reports it treats the loader as it treats its maps.
  class Loader {
   public:
    using iterator = std::vector<value_type>::iterator;
    // The element of that number and true when it is new (a default signal), else the one
    // collected before and false. The iterator stays valid until the next call.
    std::pair<iterator, bool> try_emplace(uint16_t number);
    // The signals collected; the loader is empty again.
    MeasureSignalList take();
    void clear();

   private:
    void clearPlaces();

    std::vector<value_type> entries_;
    // 1 + the index in entries_ of each number collected, 0 for none, so that a repeated number
    // is found without a search. Made for every number once numbers stop ascending; until then
    // a repeat can only be the last one.
    std::vector<uint32_t> places_;
  };

 private:
  std::vector<value_type>::iterator lowerBound(uint16_t number);
  std::vector<value_type> entries_;
};

}  // namespace ccp_xcp
