#pragma once

#include <cstdint>
#include <map>

#include "filter/writers/FileWriterMDFBase.h"
#include "mdf/v4_10/CGBLOCK.h"

// MDF 4.10 signal output of a complex filter event by event: the signals grouped by their id
// (the signals one message feeds), each group a channel group of its own with record id 1, 2,
// ... in ascending id order, all in the one data group. Every write of a group's id appends a
// record with the group's current raw values (all ones for a signal without a value); writes
// of other ids record nothing. Record ids are 16 bits: beyond 65535 groups a signal gets no
// group (one warning). Without any group a file holds no channel group.
class FileWriterUnsortedMDF : public FileWriterMDFBase {
 public:
  static constexpr size_t kMaxGroups = 65535;

  explicit FileWriterUnsortedMDF(FileWriterRegistry* registry);
  ~FileWriterUnsortedMDF() override;

  // Also enters the signal into the group of its id. Only before a file is opened: a new
  // group would renumber the groups of higher ids.
  void addSignal(BaseSignal* signal) override;
  bool write(uint64_t id, uint64_t timeStamp, const MessageBase* message) override;
  bool writeHeader() override;
  bool updateHeader() override;

  const std::map<uint64_t, BaseSignalSet>& groups() const { return bsMap_; }

 private:
  struct Group {
    uint16_t recordId;
    uint64_t position;
    mdf_v4_10::CGBLOCK block;
    RecordLayout layout;
  };

  std::map<uint64_t, Group> channelGroups_;  // by signal id, for the open file
  std::map<uint64_t, BaseSignalSet> bsMap_;
  bool warnedFull_ = false;
};
