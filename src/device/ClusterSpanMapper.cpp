#include "device/ClusterSpanMapper.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The recording start a block had in its member's own database.
uint64_t clusterSpanMapperMemberStart(const RdbTraceBlock& block) {
  if (block.LoggerModuleName.find("RCPalmoServer") != std::string::npos) return block.DataStartTimeUTC;
  return block.DataStartTimeUTC - static_cast<uint64_t>(block.getQlxTimeOffset());
}

// -1, 0, 1 as a <=> b by (start, file name, folder).
int clusterSpanMapperCompare(uint64_t startA, const std::string& nameA, const std::string& folderA, uint64_t startB,
                             const std::string& nameB, const std::string& folderB) {
  if (startA != startB) return startA < startB ? -1 : 1;
  if (const int c = nameA.compare(nameB); c != 0) return c < 0 ? -1 : 1;
  if (const int c = folderA.compare(folderB); c != 0) return c < 0 ? -1 : 1;
  return 0;
}

}  // namespace

void ClusterSpanMapper::addMember(uint32_t mainboardNumber, std::shared_ptr<const RdbTraceBlockTbl> blocks) {
  Member member;
  member.mainboardNumber = mainboardNumber;
  member.blocks = blocks ? std::move(blocks) : std::make_shared<const RdbTraceBlockTbl>();
  members_.push_back(std::move(member));
}

ClusterSpanMapper::Member* ClusterSpanMapper::ownerOf(const RdbTraceBlock& block) {
  const std::string& module = block.LoggerModuleName.str();
  const size_t bar = module.find('|');
  if (bar == std::string::npos) return nullptr;
  const std::string_view tail(module.data() + bar + 1, module.size() - bar - 1);
  // Only the number's own decimal form names it: no sign, blank or leading zero.
  if (tail.empty() || (tail.size() > 1 && tail.front() == '0')) return nullptr;
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), number);
  if (error != std::errc() || end != tail.data() + tail.size()) return nullptr;
  for (Member& m : members_) {
    if (m.mainboardNumber == number) return &m;
  }
  return nullptr;
}

void ClusterSpanMapper::buildIndex(Member& member) {
  const RdbTraceBlockTbl& blocks = *member.blocks;
  member.index.resize(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) member.index[i] = static_cast<uint32_t>(i);
  std::sort(member.index.begin(), member.index.end(), [&](uint32_t a, uint32_t b) {
    ++comparisons_;
    const RdbTraceBlock& x = blocks[a];
    const RdbTraceBlock& y = blocks[b];
    const int c = clusterSpanMapperCompare(x.DataStartTimeUTC, x.FileName, x.FilePath.str(), y.DataStartTimeUTC,
                                           y.FileName, y.FilePath.str());
    return c != 0 ? c < 0 : a < b;
  });
  member.indexed = true;
}

bool ClusterSpanMapper::findTwin(Member& member, const RdbTraceBlock& block, uint64_t& id) {
  if (!member.indexed) buildIndex(member);
  const RdbTraceBlockTbl& blocks = *member.blocks;
  const uint64_t start = clusterSpanMapperMemberStart(block);
  const std::string& folder = block.FilePath.str();
  const auto it = std::lower_bound(member.index.begin(), member.index.end(), 0, [&](uint32_t position, int) {
    ++comparisons_;
    const RdbTraceBlock& b = blocks[position];
    return clusterSpanMapperCompare(b.DataStartTimeUTC, b.FileName, b.FilePath.str(), start, block.FileName, folder) <
           0;
  });
  if (it == member.index.end()) return false;
  const RdbTraceBlock& found = blocks[*it];
  if (clusterSpanMapperCompare(found.DataStartTimeUTC, found.FileName, found.FilePath.str(), start, block.FileName,
                               folder) != 0) {
    return false;
  }
  // Equal keys are ordered by position, so this is the first such block of the table.
  id = found.DataBaseEntryId;
  return true;
}

void ClusterSpanMapper::map(const RdbTraceBlockTbl& clusterBlocks) {
  for (const RdbTraceBlock& block : clusterBlocks) {
    Member* member = ownerOf(block);
    uint64_t id = 0;
    if (member != nullptr && findTwin(*member, block, id)) member->collected.push_back(id);
  }
  for (Member& member : members_) {
    if (member.collected.empty()) continue;
    std::stable_sort(member.collected.begin(), member.collected.end(), [this](uint64_t a, uint64_t b) {
      ++comparisons_;
      return a < b;
    });
    DataSpan run{DataSpan::kIdRange, member.collected.front(), member.collected.front(), 0};
    for (size_t i = 1; i < member.collected.size(); ++i) {
      const uint64_t id = member.collected[i];
      // A twin asked for twice (overlapping requests) is sent once.
      if (id <= run.end) continue;
      if (id == run.end + 1) {
        run.end = id;
        continue;
      }
      member.spans.push_back(run);
      run = DataSpan{DataSpan::kIdRange, id, id, 0};
    }
    member.spans.push_back(run);
    member.collected.clear();
  }
}
