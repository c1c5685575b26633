#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

// The non-ASCII names of the sample archives, as UTF-8: the folder "Fahrt_ä" holding
// "Grüße_€_ж.txt" (in names_utf8.zip, names_gnu.tar and names_pax.tar), and "über_Ä.txt",
// stored in code page 437 without the UTF-8 flag (names_cp437.zip).
inline const std::string kNonAsciiFolder = "Fahrt_\xC3\xA4";
inline const std::string kNonAsciiFile = "Gr\xC3\xBC\xC3\x9F" "e_\xE2\x82\xAC_\xD0\xB6.txt";
inline const std::string kCp437Name = "\xC3\xBC" "ber_\xC3\x84.txt";

// Sets the process's locale (all categories) for the life of the object, then puts the one
// before it back. "C" is what a program gets that never calls setlocale. valid() is false when
// the system does not have the locale.
class ScopedProcessLocale {
 public:
  explicit ScopedProcessLocale(const char* name);
  ~ScopedProcessLocale();
  ScopedProcessLocale(const ScopedProcessLocale&) = delete;
  ScopedProcessLocale& operator=(const ScopedProcessLocale&) = delete;
  bool valid() const { return valid_; }

 private:
  std::string previous_;
  bool valid_ = false;
};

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
  // Writes bomb.zip, a few KiB holding "a.txt" ("first"), "bomb.bin" (4 MiB of zeros) and
  // "z.txt" ("after") in that order, and returns its path.
  std::string bombZip() const;

  TempDir dir_;
};

}  // namespace testsupport
