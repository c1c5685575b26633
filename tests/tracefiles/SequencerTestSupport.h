#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/MessageArray.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "support/TempDir.h"
#include "support/TraceRecords.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/TraceSequencerListener.h"

// Trace files for the sequencer tests, written by the independent writer in one run, their
// blocks, and the merged order the independent reader computes from the same files.
namespace seqtest {

constexpr uint64_t kBaseTime = 1700000000000000;  // 2023-11-14, µs

// One file of a source: its records (qdtwrite record objects) and spec fields beside them.
struct FileSpec {
  std::string name;
  std::vector<std::string> records;
  std::string extra;  // further spec fields, each with a leading ", "
  uint64_t fileTime = 0;
};

inline std::string canRecord(uint64_t time, int channel, uint32_t id, const std::string& dataHex, bool fd = false) {
  std::ostringstream os;
  os << R"({"kind": "can", "time": )" << time << R"(, "channel": )" << channel << R"(, "can_id": )" << id
     << R"(, "data": ")" << dataHex << R"(", "fd": )" << (fd ? "true" : "false") << "}";
  return os.str();
}

using tracerecords::markerRecord;

inline std::string hexBytes(std::mt19937_64& rng, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned>(rng() & 0xFF);
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Writes every file with one run of the writer; each lands at dir/name.
inline void writeFiles(const testsupport::TempDir& dir, const std::vector<FileSpec>& files) {
  std::string list = "[";
  for (size_t i = 0; i < files.size(); ++i) {
    const FileSpec& f = files[i];
    const uint64_t fileTime = f.fileTime != 0 ? f.fileTime : kBaseTime;
    std::string records;
    for (size_t r = 0; r < f.records.size(); ++r) records += (r ? ", " : "") + f.records[r];
    list += (i ? ", " : "") + std::string(R"([{"file_time": )") + std::to_string(fileTime) + R"(, "records": [)" +
            records + "]" + f.extra + R"(}, ")" + dir.file(f.name) + R"("])";
  }
  list += "]";
  const std::string listPath = dir.file("batch.json");
  testsupport::writeFile(listPath, list);
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, "'" KRNX_QDTWRITE_SCRIPT "' --batch '" + listPath + "'", &output), 0)
      << output;
}

// A block of a local file in dir.
inline RdbTraceBlock localBlock(const testsupport::TempDir& dir, const std::string& name, const std::string& module,
                                uint64_t id, const std::string& cfg = "cfg.zip") {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.LoggerModuleName = module;
  b.FilePath = dir.str() + "/";
  b.FileName = name;
  b.CfgBackupFile = cfg;
  b.TimeZone = "UTC";
  std::error_code ec;
  const auto size = std::filesystem::file_size(dir.path() / name, ec);
  b.DataSize = b.DataFileSize = ec ? 0 : size;
  return b;
}

// "ABS ID PAYLOADHEX" of a record, as the independent reader writes it.
inline std::string recordLine(const MessageArray& record) {
  const auto& bytes = record.getRawBytes();
  std::string payload;
  char hex[3];
  for (size_t i = 14; i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    payload += hex;
  }
  char id[8];
  std::snprintf(id, sizeof id, "%04x", record.getMessageId());
  return std::to_string(record.getTimeStamp()) + " " + id + " " + (payload.empty() ? "-" : payload);
}

// Every record the sequencer hands out, as lines.
inline std::vector<std::string> drain(TraceSequencer2& sequencer) {
  std::vector<std::string> lines;
  bool changed = false;
  while (!sequencer.isEmpty()) {
    auto record = sequencer.getNextMessage(changed);
    if (record) lines.push_back(recordLine(*record));
  }
  return lines;
}

// The independent reader's stable merge of the chains (each a list of files in dir).
inline std::vector<std::string> pythonMerge(const testsupport::TempDir& dir,
                                            const std::vector<std::vector<std::string>>& chains) {
  std::string args = "'" KRNX_QDTREAD_SCRIPT "' --merge";
  for (const auto& chain : chains) {
    std::string joined;
    for (size_t i = 0; i < chain.size(); ++i) joined += (i ? "," : "") + dir.file(chain[i]);
    args += " '" + joined + "'";
  }
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, args, &output), 0) << output;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

class RecordingListener : public TraceSequencerListener {
 public:
  void onTraceFileError(std::string text) override { texts.push_back(std::move(text)); }
  std::vector<std::string> texts;
};

}  // namespace seqtest
