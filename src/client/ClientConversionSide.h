#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/base/DataSpan.h"
#include "conversion/sets/ConversionSpan.h"
#include "common/StdMutex.h"
#include "rdb/RdbEventTbl.h"

// What the client keeps and hands around for its operations beside the conversion: the
// configuration backups and accompanying files of a new offline data set, the converted-events
// text file, the conversion error list, the merged reference database of separately downloaded
// loggers, and the texts these operations hand out. The operations themselves are KRNXClient
// members (ClientOfflineSetFiles.cpp, ClientEventsFile.cpp, ClientMergedRdb.cpp,
// ClientConversionSideOperations.cpp).

// A configuration backup on a logger that a trace block was recorded with. Ordered (member,
// folder, file name), so that a set of them holds each backup once.
struct ConfigBackupReference {
  int32_t memberIndex = 0;  // the mainboard number of the cluster member that recorded the block
  std::string folder;       // on the logger, ending in "/etc_backup/"
  std::string fileName;
  auto operator<=>(const ConfigBackupReference&) const = default;
};

// One file to copy into a new offline data set: a file on the local disk and its place in the
// set, relative to the set's root with "/" separators.
struct OfflineSetFile {
  std::string source;
  std::string destination;
  bool operator==(const OfflineSetFile&) const = default;
};

// The errors a conversion collects (code and detail text), in the order they happened. The
// conversion and the camera steps add to it from the converting thread while a host may read
// it: one small lock, never held across a call.
class ConversionErrorList {
 public:
  void add(int32_t code, std::string detail);
  void clear();
  size_t size() const;
  // False (and nothing changed) outside 0 .. size() - 1.
  bool at(int64_t index, int32_t& code, std::string& detail) const;

 private:
  mutable StdMutex mutex_;
  std::vector<std::pair<int32_t, std::string>> entries_;
};

// The converted-events text: which events a conversion's spans select and how they read.
namespace ConvertedEvents {

// Every event that lies in a span (type 0: its id in the closed id range, any other type: its
// time stamp in the closed time range), span by span; then sorted by id (stable) with repeated
// ids dropped.
RdbEventTbl select(const RdbEventTbl& events, const std::vector<ConversionSpan>& spans);

// The file's text in the current client language: a header line per local calendar day, a
// section line before each start-up, a line per event; every line ends in "\n".
std::string text(const RdbEventTbl& selection);

// A piece of a file name taken from data or settings, made safe to stand inside one name:
// separators and NUL become "_".
std::string namePart(std::string text);

}  // namespace ConvertedEvents
