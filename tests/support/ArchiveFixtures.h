#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

// Writes an archive with libarchive's own writer, for formats and features Python's writers
// lack (7-Zip, encrypted zips). format: a libarchive format name ("zip", "7zip"); with a
// passphrase the entries are encrypted. entries: name → content. False when anything failed.
bool writeArchiveWithLibarchive(const std::string& path, const std::string& format, const std::string& passphrase,
                                const std::map<std::string, std::string>& entries);

// The sample archives of make_test_archives.py in a scratch folder "archives", with a folder
// "outside" beside it (holding secret.txt) that hostile archives aim at.
class SampleArchives : public ::testing::Test {
 protected:
  void SetUp() override;

  std::filesystem::path archives() const { return dir_.path() / "archives"; }
  std::filesystem::path outside() const { return dir_.path() / "outside"; }
  std::string archive(const std::string& name) const { return (archives() / name).string(); }

  // Nothing appeared, vanished or changed in the folder "outside".
  void expectOutsideUntouched() const;
  // Writes crc.zip, a copy of stored.zip whose data no longer matches its checksum, and
  // returns its path.
  std::string damagedZip() const;

  TempDir dir_;
};

}  // namespace testsupport
