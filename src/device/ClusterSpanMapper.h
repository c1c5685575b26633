#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/base/DataSpan.h"
#include "rdb/RdbTraceBlockTbl.h"

// Maps trace blocks of a cluster's merged database onto the members' own database ids, so
// that each member can be told, in its own ids, what to delete.
//
// A cluster block belongs to the member whose mainboard number, in decimal, is the whole text
// after the first "|" of the block's module name ("CAN_1|123" is member 123's, never 12's).
// Its twin in that member's database is the first block there (in table order) with the same
// folder, file name and recording start; the merged block's start is the member's own shifted
// by the member's cluster offset, except for blocks of the hand-held control unit, which
// carry the master's time already. File names alone repeat across folders and sections, so
// they do not identify a block. A cluster block without a twin is skipped.
//
// Each map() call collects the twins of one requested span per member, sorts their ids and
// appends one id span per run of consecutive ids to that member's list. Twins are found by
// binary search in a per-member index built once, at the member's first block: n log n in all.
class ClusterSpanMapper {
 public:
  // Members in the order their lists are wanted; blocks: the member's own table (shared
  // snapshot, held while the mapper lives).
  void addMember(uint32_t mainboardNumber, std::shared_ptr<const RdbTraceBlockTbl> blocks);
  void map(const RdbTraceBlockTbl& clusterBlocks);
  // The spans of the i-th member added (empty: nothing of it was asked for).
  const std::vector<DataSpan>& spansOf(size_t index) const { return members_.at(index).spans; }
  size_t memberCount() const { return members_.size(); }
  // Comparisons made so far while searching and sorting: what a test checks for growth.
  uint64_t comparisons() const { return comparisons_; }

 private:
  struct Member {
    uint32_t mainboardNumber = 0;
    std::shared_ptr<const RdbTraceBlockTbl> blocks;
    // Positions in blocks, ordered by (start, file name, folder, position); built on demand.
    std::vector<uint32_t> index;
    bool indexed = false;
    std::vector<uint64_t> collected;
    std::vector<DataSpan> spans;
  };

  // The member whose number the module name ends with after its first "|"; null when none.
  Member* ownerOf(const RdbTraceBlock& block);
  void buildIndex(Member& member);
  // The member's id of the twin of a cluster block; false when there is none.
  bool findTwin(Member& member, const RdbTraceBlock& block, uint64_t& id);

  std::vector<Member> members_;
  uint64_t comparisons_ = 0;
};
