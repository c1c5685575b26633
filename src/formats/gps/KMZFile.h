#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/base/FormatInfo.h"
#include "formats/gps/KMLWriterBase.h"
#include "platform/ArchiveZipWriter.h"

// KMZ: the map document of the GPS positions, zipped (deflate, level 6) as the one entry
// "doc.kml" (LF line ends). Without any position the entry is empty. The document's name
// carries the date of the first position.
//
// The archive is written under a temporary name and renamed by close when complete. The entry
// is an ordinary (not 64-bit) zip entry, which maps viewers read everywhere: a document that
// would pass what it can hold is refused, and close reports it.
class KMZFile : public KMLWriterBase {
 public:
  static const FormatInfo& formatDescription();
  static constexpr int kCompressionLevel = 6;
  static constexpr const char* kEntryName = "doc.kml";

  KMZFile();
  // Drops an archive that was not closed.
  ~KMZFile() override;

  bool open(const std::string& path) override;
  // Writes the tail when a position was written and finishes the archive; false when it could
  // not be written completely (nothing is then left under its name).
  bool close() override;
  // The archive's bytes so far: at least 1 while it is open, its size once closed.
  uint64_t getFileSize() const override;
  // Whether a position was written.
  bool hasData() const override { return isDocumentStarted(); }

  // Why the last open or close failed; empty when nothing failed.
  const std::string& getErrorText() const { return errorText_; }

  // For tests: the most document bytes the entry takes.
  void setEntryLimit(uint64_t bytes) { entryLimit_ = bytes; }

 protected:
  void putText(std::string_view text) override;
  void appendNameLine(std::string& out) override;

 private:
  std::string fileName_;
  std::unique_ptr<platform::ArchiveZipWriter> zip_;
  uint64_t entryBytes_ = 0;
  uint64_t entryLimit_ = platform::ArchiveZipWriter::kZip64Threshold;
  uint64_t closedSize_ = 0;
  std::string errorText_;
};
