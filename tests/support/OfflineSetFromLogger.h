#pragma once

// A fixture for end-to-end writer tests: records written by the independent trace file writer
// into one trace block on the simulated logger, downloaded into an unsorted offline data set,
// and merged back into messages by the sequencer. For programs that link the trace files and
// the simulated logger's control (and define KRNX_QDTWRITE_SCRIPT and KRNX_QDTREAD_SCRIPT).

#include <gtest/gtest.h>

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
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/SimLoggerFixture.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/UnsortedSetSupport.h"

namespace offlineset {

// A raw record for the independent writer: message id and payload bytes.
inline std::string rawRecord(uint64_t time, uint16_t id, const std::string& payload) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : payload) {
    hex.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    hex.push_back(kDigits[static_cast<uint8_t>(c) & 15]);
  }
  return R"({"kind": "raw", "time": )" + std::to_string(time) + R"(, "id": )" + std::to_string(id) +
         R"(, "payload": ")" + hex + R"("})";
}

class OfflineSetFromLogger : public SimLoggerFixture {
 protected:
  void SetUp() override {
    SimLoggerFixture::SetUp();
    std::filesystem::create_directories(dir_.path() / "src");
    std::filesystem::create_directories(dir_.path() / "work");
  }

  // The records (in time order) as one trace block of one module on the logger, downloaded;
  // every message the sequencer gives back, in order, goes to deliver.
  void downloadAndReplay(const std::vector<std::string>& records, uint64_t first, uint64_t last,
                         const std::function<void(const MessageBase&)>& deliver) {
    const std::string root = "/var/opt/ostrelin/data/";
    seqtest::FileSpec file;
    file.name = "src/b0.qdt";
    file.records = records;
    seqtest::writeFiles(dir_, {file});
    const std::string local = rig_.ftp().local(root + "set/b0.qdt");
    std::filesystem::create_directories(std::filesystem::path(local).parent_path());
    std::filesystem::copy_file(dir_.file("src/b0.qdt"), local);
    RdbTraceBlock r;
    r.DataBaseEntryId = 1;
    r.LoggerModuleName = "setLogger0";
    r.FilePath = "set/";
    r.FileName = "b0.qdt";
    r.DataFileSize = r.DataSize = std::filesystem::file_size(local);
    r.DataStartTimeUTC = first;
    r.DataEndTimeUTC = last;
    r.TimeZone = "UTC";
    r.CfgBackupFile = "cfg.zip";
    r.setDataRootPath(root);
    r.setLssFlag(true);

    const std::string part =
        unsortedtest::downloadIntoFolderSet(owner_, dir_.file("Set"), dir_.file("work"), {r}, settings());
    ASSERT_FALSE(part.empty());
    r.setDataRootPath(part + "/data/");
    r.setLssFlag(false);

    seqtest::RecordingListener errors;
    TraceSequencer2 sequencer(&owner_, dir_.file("work"), &errors, nullptr);
    ASSERT_TRUE(sequencer.initialise({RdbTraceBlockTbl{r}}, false, nullptr, FtpConnectionSettings()));
    bool headerChanged = false;
    while (!sequencer.isEmpty()) {
      std::unique_ptr<MessageBase> message = sequencer.getNextDecodedMessage(headerChanged);
      if (message) deliver(*message);
    }
    EXPECT_TRUE(errors.texts.empty());
  }

  LogInstance owner_{"logger1", "conversion"};
};

}  // namespace offlineset
