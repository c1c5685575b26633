#pragma once

#include "filter/writers/FileWriterMDFBase.h"
#include "mdf/v4_10/CGBLOCK.h"

// MDF 4.10 signal output of a complex filter on a fixed time grid: one channel group (record
// id 21930) with the time and every signal of the writer. The first write of a file records at
// its time; every later write records the grid points (start + k * interval) that lie strictly
// before its time, all with the values current at that write. A signal without a value is
// recorded as all ones.
class FileWriterSortedMDF : public FileWriterMDFBase {
 public:
  static constexpr uint16_t kRecordId = 21930;

  explicit FileWriterSortedMDF(FileWriterRegistry* registry);
  ~FileWriterSortedMDF() override;

  bool write(uint64_t id, uint64_t timeStamp, const MessageBase* message) override;
  bool writeHeader() override;
  bool updateHeader() override;

 private:
  mdf_v4_10::CGBLOCK channelGroup_;
  RecordLayout layout_;
};
