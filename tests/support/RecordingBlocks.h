#pragma once

// A mixed recording (MixedRecording.h) as the trace blocks of a logger's two modules, written by
// the independent trace file writer (tests/support/qdtwrite.py): the vehicle buses on one module,
// everything else on the other, blocks of a given number of items as a logger closes them. The
// demo logger serves such blocks; the benchmark of the demo's conversion converts them. For
// programs that link the reference database and the platform library.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "rdb/RdbTraceBlock.h"
#include "support/MixedRecording.h"
#include "support/TestTime.h"

namespace testsupport {

struct RecordingBlock {
  RdbTraceBlock row;   // module "busLogger0" or "sysLogger0", path "bus/" or "sys/", id, name, times, size
  std::string local;   // where the block's file is
  std::vector<const mixedrec::Item*> items;
};

// Runs the program with its arguments; a failure throws with what it was and what it printed.
inline void runOrThrow(const std::vector<std::string>& arguments, const std::string& what) {
  platform::ProcessOptions options;
  options.arguments = arguments;
  options.timeout = std::chrono::minutes(5);
  const platform::ProcessResult result = platform::runProcess(options);
  if (result.outcome != platform::ProcessOutcome::Exited || result.exitCode != 0)
    throw std::runtime_error(what + " failed: " + result.standardOutput + result.standardError);
}

// The text as a JSON string.
inline std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Which module records a source: the vehicle buses on one, the rest on the other.
inline bool onBusModule(int source) {
  using namespace mixedrec;
  return source == kCan || source == kCanFd || source == kLin || source == kFlexRay || source == kMost25;
}

// The blocks of both modules below folder ("bus/", "sys/"), written in one run of the writer at
// writerScript with its batch list in scratch; ids in the order the logger wrote its rows: id 1
// is left to the start-up event, then the blocks as it closed them (by their end times); zone UTC0.
inline std::vector<RecordingBlock> writeRecordingBlocks(const std::vector<mixedrec::Item>& items,
                                                        const std::filesystem::path& folder,
                                                        const std::filesystem::path& scratch, size_t itemsPerBlock,
                                                        const std::string& writerScript) {
  namespace fs = std::filesystem;
  std::map<std::string, std::vector<const mixedrec::Item*>> byModule;
  for (const mixedrec::Item& item : items) byModule[onBusModule(item.source) ? "bus" : "sys"].push_back(&item);
  std::vector<RecordingBlock> blocks;
  for (const auto& [module, moduleItems] : byModule) {
    for (size_t first = 0; first < moduleItems.size(); first += itemsPerBlock) {
      RecordingBlock& block = blocks.emplace_back();
      const size_t end = std::min(moduleItems.size(), first + itemsPerBlock);
      block.items.assign(moduleItems.begin() + static_cast<std::ptrdiff_t>(first),
                         moduleItems.begin() + static_cast<std::ptrdiff_t>(end));
      RdbTraceBlock& row = block.row;
      row.LoggerModuleName = module + "Logger0";
      row.FilePath = module + "/";
      row.DataStartTimeUTC = block.items.front()->time;
      row.DataEndTimeUTC = block.items.back()->time;
      row.TimeZone = "UTC0";
    }
  }
  std::sort(blocks.begin(), blocks.end(), [](const RecordingBlock& a, const RecordingBlock& b) {
    return a.row.DataEndTimeUTC < b.row.DataEndTimeUTC;
  });
  std::ofstream batch(scratch / "batch.json", std::ios::binary);
  batch << "[";
  for (size_t b = 0; b < blocks.size(); ++b) {
    RecordingBlock& block = blocks[b];
    RdbTraceBlock& row = block.row;
    row.DataBaseEntryId = b + 2;
    char number[24];
    std::snprintf(number, sizeof number, "%05zu", b + 1);
    const std::string module = row.FilePath.str().substr(0, row.FilePath.str().size() - 1);
    row.FileName = module + "_Block" + number + "_" + utcFileTime(row.DataStartTimeUTC) + "_" +
                   utcFileTime(row.DataEndTimeUTC) + ".qdt";
    block.local = (folder / row.FilePath.str() / row.FileName).string();
    fs::create_directories(fs::path(block.local).parent_path());
    batch << (b ? ",\n" : "") << R"([{"file_time": )" << row.DataStartTimeUTC << R"(, "records": [)";
    for (size_t i = 0; i < block.items.size(); ++i) batch << (i ? ", " : "") << block.items[i]->json;
    batch << "]}, " << jsonText(block.local) << "]";
  }
  batch << "]";
  batch.close();
  if (!batch) throw std::runtime_error("cannot write the writer's batch list");
  runOrThrow({"/usr/bin/python3", writerScript, "--batch", (scratch / "batch.json").string()}, "the trace file writer");
  for (RecordingBlock& block : blocks) block.row.DataFileSize = block.row.DataSize = fs::file_size(block.local);
  return blocks;
}

}  // namespace testsupport
