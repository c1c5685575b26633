#pragma once

// A fixture for end-to-end writer tests: records written by the independent trace file writer
// into trace blocks of one module on the simulated logger, downloaded into an unsorted offline
// data set, and merged back into messages by the sequencer. For programs that link the trace
// files and the simulated logger's control (and define KRNX_QDTWRITE_SCRIPT and
// KRNX_QDTREAD_SCRIPT).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "download/UnsortedDownloadListener.h"
#include "messages/core/MessageBase.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "support/TraceRecords.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/SimLoggerFixture.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/UnsortedSetSupport.h"

namespace offlineset {

using tracerecords::rawRecord;

// One trace block for the logger: its records in time order, the times its row gives for its
// first and last record, and the time its file says it was started (0: the writer's own).
struct Block {
  std::vector<std::string> records;
  uint64_t first = 0;
  uint64_t last = 0;
  uint64_t fileTime = 0;
};

// Items with a `time` (in order) as two blocks split before items[half], the second file started
// at its first record; recordOf gives an item's record.
template <class Item, class RecordOf>
std::vector<Block> twoBlocks(const std::vector<Item>& items, size_t half, RecordOf recordOf) {
  std::vector<Block> blocks(2);
  for (size_t i = 0; i < items.size(); ++i) blocks[i < half ? 0 : 1].records.push_back(recordOf(items[i]));
  blocks[0].first = items.front().time;
  blocks[0].last = items[half - 1].time;
  blocks[1].first = blocks[1].fileTime = items[half].time;
  blocks[1].last = items.back().time;
  return blocks;
}

class OfflineSetFromLogger : public SimLoggerFixture {
 protected:
  void SetUp() override {
    SimLoggerFixture::SetUp();
    std::filesystem::create_directories(dir_.path() / "src");
    std::filesystem::create_directories(dir_.path() / "work");
  }

  // The blocks as trace files t0.qdt, t1.qdt ... of module "<module>Logger0" in the logger's
  // folder "<module>/", every one downloaded into an unsorted folder set; into *local the rows
  // as the set keeps them.
  void placeAndDownload(const std::vector<Block>& blocks, const std::string& module, RdbTraceBlockTbl* local) {
    const std::string root = "/var/opt/ostrelin/data/";
    std::vector<seqtest::FileSpec> files(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) {
      files[b].name = "src/t" + std::to_string(b) + ".qdt";
      files[b].records = blocks[b].records;
      files[b].fileTime = blocks[b].fileTime;
    }
    seqtest::writeFiles(dir_, files);
    RdbTraceBlockTbl rows;
    for (size_t b = 0; b < blocks.size(); ++b) {
      const std::string name = "t" + std::to_string(b) + ".qdt";
      const std::string onLogger = rig_.ftp().local(root + module + "/" + name);
      std::filesystem::create_directories(std::filesystem::path(onLogger).parent_path());
      std::filesystem::copy_file(dir_.file("src/" + name), onLogger);
      RdbTraceBlock r;
      r.DataBaseEntryId = b + 1;
      r.LoggerModuleName = module + "Logger0";
      r.FilePath = module + "/";
      r.FileName = name;
      r.DataFileSize = r.DataSize = std::filesystem::file_size(onLogger);
      r.DataStartTimeUTC = blocks[b].first;
      r.DataEndTimeUTC = blocks[b].last;
      r.TimeZone = "UTC";
      r.CfgBackupFile = "cfg.zip";
      r.setDataRootPath(root);
      r.setLssFlag(true);
      rows.push_back(r);
    }
    const std::string part =
        unsortedtest::downloadIntoFolderSet(owner_, dir_.file("Set"), dir_.file("work"), rows, settings());
    ASSERT_FALSE(part.empty());
    local->clear();
    for (RdbTraceBlock r : rows) {
      r.setDataRootPath(part + "/data/");
      r.setLssFlag(false);
      local->push_back(r);
    }
  }

  // Every message the sequencer gives back from the downloaded rows, in order, to deliver; it
  // stops at the first fatal failure in deliver. The sequencer reports no error.
  void replay(const RdbTraceBlockTbl& local, const std::function<void(std::unique_ptr<MessageBase>)>& deliver) {
    seqtest::RecordingListener errors;
    TraceSequencer2 sequencer(&owner_, dir_.file("work"), &errors, nullptr);
    ASSERT_TRUE(sequencer.initialise({local}, false, nullptr, FtpConnectionSettings()));
    bool headerChanged = false;
    while (!sequencer.isEmpty()) {
      std::unique_ptr<MessageBase> message = sequencer.getNextDecodedMessage(headerChanged);
      if (!message) continue;
      deliver(std::move(message));
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_TRUE(errors.texts.empty());
  }

  // The records (in time order) as one trace block, downloaded and replayed into deliver.
  void downloadAndReplay(const std::vector<std::string>& records, uint64_t first, uint64_t last,
                         const std::function<void(const MessageBase&)>& deliver) {
    RdbTraceBlockTbl local;
    ASSERT_NO_FATAL_FAILURE(placeAndDownload({{records, first, last, 0}}, "set", &local));
    replay(local, [&deliver](std::unique_ptr<MessageBase> message) { deliver(*message); });
  }

  LogInstance owner_{"logger1", "conversion"};
};

}  // namespace offlineset
