/*
 * Builds the archives that archive tests read, and switches the process locale for a limited time.
 * SetUp has a Python script fill the archives folder and puts a known file in the folder beside
 * it. bombZip and damagedZip then add further archives to that folder, and damagedZip needs the
 * script's stored.zip to be there. expectOutsideUntouched compares the outside folder with what
 * SetUp left in it.
 */
#include "support/ArchiveFixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <set>

namespace testsupport {

ScopedProcessLocale::ScopedProcessLocale(const char* name) {
  // A null name only queries. The result is copied at once because a later setlocale call may
  // overwrite the string it points to.
  const char* current = std::setlocale(LC_ALL, nullptr);
  previous_ = current ? current : "C";
  valid_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedProcessLocale::~ScopedProcessLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

bool writeArchiveWithLibarchive(const std::string& path, const std::string& format, const std::string& passphrase,
                                const std::map<std::string, std::string>& entries) {
  struct archive* a = archive_write_new();
  bool ok = archive_write_set_format_by_name(a, format.c_str()) == ARCHIVE_OK;
  if (ok && !passphrase.empty()) {
    // AES: a wrong password is told apart reliably. The old zip cipher lets one wrong password
    // in 256 pass its check byte, which would make the password tests flaky.
    ok = archive_write_set_options(a, "zip:encryption=aes256") == ARCHIVE_OK &&
         archive_write_set_passphrase(a, passphrase.c_str()) == ARCHIVE_OK;
  }
  if (!ok) {
    archive_write_free(a);
    return false;
  }
  ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  // After a failure the loop still runs, but ok && skips further writing while each entry is
  // freed.
  for (const auto& [name, content] : entries) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    ok = ok && archive_write_header(a, e) == ARCHIVE_OK;
    ok = ok && archive_write_data(a, content.data(), content.size()) == static_cast<la_ssize_t>(content.size());
    archive_entry_free(e);
  }
  // The close stands first so that it runs even after a failure; it writes the end of the archive,
  // so its result counts too.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

void SampleArchives::SetUp() {
  std::filesystem::create_directories(archives());
  writeFile(outside() / "secret.txt", "secret");
  std::string output;
  ASSERT_EQ(0, runPython(dir_, "'" KRNX_ARCHIVE_SAMPLES_SCRIPT "' '" + archives().string() + "' '" +
                                   outside().string() + "'",
                         &output))
      << output;
}

void SampleArchives::expectOutsideUntouched() const {
  EXPECT_EQ(treeOf(outside()), std::set<std::string>{"secret.txt"});
  EXPECT_EQ(readFile(outside() / "secret.txt"), "secret");
}

std::string SampleArchives::bombZip() const {
  const std::string zip = archive("bomb.zip");
  EXPECT_TRUE(writeArchiveWithLibarchive(
      zip, "zip", "", {{"a.txt", "first"}, {"bomb.bin", std::string(4 << 20, '\0')}, {"z.txt", "after"}}));
  // 4 MiB in under 64 KiB means a ratio above 64 to 1.
  EXPECT_LT(std::filesystem::file_size(zip), 64u << 10);
  return zip;
}

std::string SampleArchives::damagedZip() const {
  // Flip one byte of the stored data: the checksum no longer matches.
  std::string bytes = readFile(archive("stored.zip"));
  const size_t at = bytes.find("0123456789");
  const bool found = at != std::string::npos && at + 5000 < bytes.size();
  EXPECT_TRUE(found) << "stored.zip lacks its stored data";
  if (!found) return archive("no-damaged.zip");
  // XOR with a nonzero value changes the byte whatever it was.
  bytes[at + 5000] ^= 0x55;
  writeFile(archive("crc.zip"), bytes);
  return archive("crc.zip");
}

}  // namespace testsupport
