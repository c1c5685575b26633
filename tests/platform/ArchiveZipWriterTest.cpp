#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ArchiveReader.h"
#include "platform/ArchiveZipWriter.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/WithoutThreads.h"

namespace ArchiveZipWriterTest {

namespace fs = std::filesystem;
using platform::ArchiveEntry;
using platform::ArchiveFormat;
using testsupport::runCommand;
using testsupport::runPython;
using testsupport::treeOf;
using testsupport::TempDir;
using testsupport::threadsOfThisProcess;
using testsupport::writeFile;
using ::testing::HasSubstr;

namespace {

// The writer keeps 1 MiB chunks; the sizes below are chosen against that.
constexpr size_t kMiB = 1u << 20;

std::string noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Log-like lines: compressible, but not one byte repeated.
std::string text(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) bytes += "t=" + std::to_string(random() % 100000) + " id=0x" + std::to_string(random() % 2048) + " ok\n";
  bytes.resize(size);
  return bytes;
}

// Hands `data` to the writer in uneven pieces, so that pieces straddle the chunks' ends.
bool writeInPieces(platform::ArchiveZipWriter& writer, const std::string& data, size_t piece = 100003) {
  for (size_t at = 0; at < data.size(); at += piece)
    if (!writer.write(data.data() + at, std::min(piece, data.size() - at))) return false;
  return true;
}

class ZipWriting : public ::testing::Test {
 protected:
  // Checks the zip with unzip and Python's reader; returns Python's listing
  // "name size compress_type flag_bits zip64" per entry.
  std::string checkZip(const std::string& zip) {
    EXPECT_EQ(runCommand("unzip -tq '" + zip + "' >/dev/null 2>&1"), 0) << "unzip -t " << zip;
    std::string script = dir_.file("check.py");
    writeFile(script,
              "import sys, zipfile, struct\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "assert z.testzip() is None\n"
              "raw = open(sys.argv[1], 'rb').read()\n"
              "for i in z.infolist():\n"
              "    n, e = struct.unpack('<HH', raw[i.header_offset + 26:i.header_offset + 30])\n"
              "    local = raw[i.header_offset + 30 + n:i.header_offset + 30 + n + e]\n"
              "    zip64 = b'\\x01\\x00' in local[0:2] or i.extract_version >= 45\n"
              "    print(i.filename, i.file_size, i.compress_type, i.flag_bits & 6, int(zip64))\n");
    std::string output;
    EXPECT_EQ(runPython(dir_, "'" + script + "' '" + zip + "'", &output), 0) << output;
    return output;
  }

  // One expected entry: its name, the file holding its bytes, and its method (0 stored,
  // 8 deflated, -1 either).
  struct Expected {
    std::string name;
    std::string bytesFile;
    int method;
  };

  // The bytes of an expected entry, kept in a file for the reader.
  Expected expect(const std::string& name, const std::string& bytes, int method) {
    const std::string file = dir_.file("expected/" + std::to_string(expectedFiles_++));
    writeFile(file, bytes);
    return {name, file, method};
  }

  // Reads the zip back with unzip -t and Python's reader: the entries in this order, each
  // with exactly these bytes, its central and local CRC that of these bytes, and its method;
  // the archive comment as given. "" when all holds, else what differed.
  std::string checkContent(const std::string& zip, const std::vector<Expected>& entries,
                           const std::string& comment = "") {
    EXPECT_EQ(runCommand("unzip -tq '" + zip + "' >/dev/null 2>&1"), 0) << "unzip -t " << zip;
    const std::string manifest = dir_.file("manifest.txt");
    std::string lines;
    for (const Expected& e : entries) lines += e.name + "\t" + e.bytesFile + "\t" + std::to_string(e.method) + "\n";
    writeFile(manifest, lines);
    writeFile(dir_.file("comment.txt"), comment);
    const std::string script = dir_.file("content.py");
    writeFile(script,
              "import sys, zipfile, zlib, struct\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "raw = open(sys.argv[1], 'rb').read()\n"
              "want = [l.split('\\t') for l in open(sys.argv[2]).read().splitlines()]\n"
              "got = z.infolist()\n"
              "bad = []\n"
              "if [i.filename for i in got] != [w[0] for w in want]:\n"
              "    bad.append('names %r' % [i.filename for i in got])\n"
              "for i, (name, path, method) in zip(got, want):\n"
              "    data = open(path, 'rb').read()\n"
              "    crc = zlib.crc32(data)\n"
              "    local_crc, = struct.unpack('<I', raw[i.header_offset + 14:i.header_offset + 18])\n"
              "    if z.read(i) != data: bad.append(name + ': bytes')\n"
              "    if i.CRC != crc or (local_crc != crc and not i.flag_bits & 8): bad.append(name + ': crc')\n"
              "    if int(method) >= 0 and i.compress_type != int(method): bad.append(name + ': method %d' % i.compress_type)\n"
              "if z.comment != open(sys.argv[3], 'rb').read(): bad.append('comment %r' % z.comment)\n"
              "print('; '.join(bad))\n");
    std::string output;
    EXPECT_EQ(runPython(dir_, "'" + script + "' '" + zip + "' '" + manifest + "' '" + dir_.file("comment.txt") + "'",
                        &output),
              0)
        << output;
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }

  TempDir dir_;
  int expectedFiles_ = 0;
};

TEST_F(ZipWriting, WritesEntriesThatOtherReadersAccept) {
  std::string zip = dir_.file("out.zip");
  platform::ArchiveZipWriter writer(1);
  ASSERT_TRUE(writer.open(zip, false));
  ASSERT_TRUE(writer.beginEntry("a.txt", 1700000000));
  ASSERT_TRUE(writer.write("hello ", 6));
  ASSERT_TRUE(writer.write("zip", 3));
  ASSERT_TRUE(writer.beginEntry("dir/b.bin", 1700000000));
  std::string big(300000, 'x');
  ASSERT_TRUE(writer.write(big.data(), big.size()));
  ASSERT_TRUE(writer.close()) << writer.error();
  // Deflate (8) at the fastest setting (flag bits 6); the toolkit stores (0) what is too
  // short to gain from compression.
  EXPECT_EQ(checkZip(zip), "a.txt 9 0 6 0\ndir/b.bin 300000 8 6 0\n");
  EXPECT_EQ(treeOf(dir_.path()), (std::set<std::string>{"out.zip", "check.py"}));
}

TEST_F(ZipWriting, Zip64FieldsAreWrittenWhenAsked) {
  // Entries of 4 GiB take too long for a unit test; the 64-bit fields are the same ones.
  std::string zip = dir_.file("big.zip");
  platform::ArchiveZipWriter writer(1);
  ASSERT_TRUE(writer.open(zip, true));
  ASSERT_TRUE(writer.beginEntry("big.bin", 1700000000));
  ASSERT_TRUE(writer.write("0123456789", 10));
  ASSERT_TRUE(writer.close()) << writer.error();
  EXPECT_EQ(checkZip(zip), "big.bin 10 0 6 1\n");
  std::vector<ArchiveEntry> entries;
  ASSERT_TRUE(platform::listArchive(zip, ArchiveFormat::Zip, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, 10u);
}

TEST_F(ZipWriting, NothingIsLeftUnderTheFinalNameOnFailure) {
  std::string zip = dir_.file("out.zip");
  {
    platform::ArchiveZipWriter writer(1);
    ASSERT_TRUE(writer.open(zip, false));
    ASSERT_TRUE(writer.beginEntry("a.txt", 0));
    ASSERT_TRUE(writer.write("data", 4));
    EXPECT_FALSE(writer.addFile("b.txt", dir_.file("missing.txt"), 0));
    EXPECT_THAT(writer.error(), HasSubstr("missing.txt"));
    EXPECT_FALSE(writer.close());
  }
  {
    platform::ArchiveZipWriter writer(1);  // dropped without close()
    ASSERT_TRUE(writer.open(zip, false));
    ASSERT_TRUE(writer.addFile("a.txt", zip + "x", 0) == false);
  }
  EXPECT_TRUE(treeOf(dir_.path()).empty());

  platform::ArchiveZipWriter writer(1);
  EXPECT_FALSE(writer.open(dir_.file("no/such/folder/out.zip"), false));
  EXPECT_THAT(writer.error(), HasSubstr("no/such/folder"));
}

// Runs in a child process: files may grow to 256 KiB only, as on a nearly full disk.
bool zipWithSmallFileSizeLimit(const std::string& zip, const std::string& source) {
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max = 256 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  platform::ArchiveZipWriter writer(1);
  bool ok = writer.open(zip, false) && writer.addFile("random.bin", source, 0);
  ok = writer.close() && ok;
  return ok || writer.error().empty();
}

// A full disk in the middle of an entry: the zip is dropped, and the toolkit's own error
// report does not reach the console.
TEST_F(ZipWriting, WriteErrorsAreReportedAndLeaveNoZip) {
  std::string source = dir_.file("random.bin");
  std::string bytes(2 << 20, '\0');
  std::mt19937 rng(7);
  for (char& c : bytes) c = static_cast<char>(rng());
  writeFile(source, bytes);
  std::string zip = dir_.file("out.zip");
  EXPECT_EXIT(std::exit(zipWithSmallFileSizeLimit(zip, source) ? 1 : 0), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(treeOf(dir_.path()), std::set<std::string>{"random.bin"});
}

// The call that first fails on a full disk.
enum class FailsAt { Write, EndEntry, Close };

// Fills the disk through the writer's thread: the failure is reported by the first call after
// it (the expected one), with the file's name and the system's reason, and by every call
// after that; no file is left under either name, and once the writer is gone (closed or
// dropped) so is its thread.
bool failsOnFullDisk(const std::string& folder, int level, const std::vector<size_t>& entrySizes, FailsAt expected,
                     bool closeAfter) {
  const std::string zip = folder + "/out.zip";
  const auto hasReason = [&](const std::string& error) {
    return error.find(zip) != std::string::npos &&
           (error.find(std::strerror(ENOSPC)) != std::string::npos ||
            error.find(std::strerror(EFBIG)) != std::string::npos);
  };
  {
    platform::ArchiveZipWriter writer(level);
    if (!writer.open(zip, true)) return false;
    bool wrote = true;
    for (size_t i = 0; i < entrySizes.size() && wrote; ++i) {
      const std::string bytes = noise(entrySizes[i], static_cast<unsigned>(i));
      wrote = writer.beginEntry("e" + std::to_string(i), 1700000000) && writeInPieces(writer, bytes, 65536);
    }
    if (wrote != (expected != FailsAt::Write)) return false;
    if (wrote) {
      const bool ended = writer.endEntry();
      if (ended != (expected == FailsAt::Close)) return false;
    }
    if (expected != FailsAt::Close) {
      if (!hasReason(writer.error())) return false;
      // Nothing succeeds after the failure.
      if (writer.write("x", 1) || writer.endEntry() || writer.beginEntry("more", 0)) return false;
    }
    if (closeAfter) {
      if (writer.close()) return false;
      if (!hasReason(writer.error())) return false;
    }
  }
#if defined(__SANITIZE_THREAD__)
  // The thread checker's runtime keeps a thread of its own once the first one started.
  return fs::is_empty(folder);
#else
  return fs::is_empty(folder) && threadsOfThisProcess() == 1;
#endif
}

TEST_F(ZipWriting, AFullDiskBehindTheWriterThreadFailsTheNextCall) {
  struct Case {
    const char* what;
    int level;
    std::vector<size_t> entries;
    size_t limit;
    FailsAt expected;
    bool closeAfter;
  };
  // The first chunk is written by the caller, the next ones by the thread, at most three at a
  // time: a failed chunk has been seen by the time the fifth is handed over.
  const Case cases[] = {
      {"stored entry, seen by a later write", 0, {8 * kMiB}, 2 * kMiB, FailsAt::Write, true},
      {"deflated entry, seen by a later write", 1, {8 * kMiB}, 2 * kMiB, FailsAt::Write, true},
      {"stored entry, seen by a later write, writer dropped", 0, {8 * kMiB}, 2 * kMiB, FailsAt::Write, false},
      {"entry after a large one, seen by a later write", 0, {3 * kMiB, 8 * kMiB}, 5 * kMiB, FailsAt::Write, true},
      // Only the first chunk went out during the writes; the thread's write of the rest fails.
      {"tail of an entry, seen by endEntry", 0, {kMiB + kMiB / 2}, kMiB + kMiB / 8, FailsAt::EndEntry, true},
      {"tail of an entry, seen by endEntry, writer dropped", 0, {kMiB + kMiB / 2}, kMiB + kMiB / 8, FailsAt::EndEntry,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::expectOnSmallDisks(c.limit, [&](const std::string& folder) {
      return failsOnFullDisk(folder, c.level, c.entries, c.expected, c.closeAfter);
    });
  }
}

// The central directory of many small entries is the archive's last and largest write: it
// still sits in the stream's buffer when the disk fills, so only the close of the file finds
// out. The failure is reported, the file is closed once (a second close of it would free it
// twice) and nothing is left, under either name. With a large entry first, the writer's
// thread holds the last chunks.
TEST_F(ZipWriting, AFullDiskAtTheLastBufferedWriteFailsTheClose) {
  for (const size_t first : {size_t{0}, 2 * kMiB + 5}) {
    SCOPED_TRACE("first entry of " + std::to_string(first) + " bytes");
    const size_t limit = first + (64 << 10);
    testsupport::expectOnSmallDisks(limit, [&](const std::string& folder) {
      const std::string zip = folder + "/out.zip";
      platform::ArchiveZipWriter writer(1);
      if (!writer.open(zip, false)) return false;
      if (first > 0) {
        const std::string big = noise(first, 8);
        if (!writer.beginEntry("big.bin", 1700000000) || !writeInPieces(writer, big)) return false;
      }
      for (int i = 0; i < 800; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "e%04d", i);
        if (!writer.beginEntry(name, 1700000000) || !writer.write("x", 1)) return false;
      }
      // The entries fit; their directory (at least 46 bytes each) does not.
      if (!writer.endEntry() || writer.position() >= limit) return false;
      if (writer.close()) return false;
      return writer.error().find("out.zip") != std::string::npos && fs::is_empty(folder);
    });
  }
}

// No thread can be started (the process is at its limit): the caller writes every chunk
// itself, and the archive is whole. Runs in a child whose user may start no new process.
TEST_F(ZipWriting, WithoutAThreadTheCallerWritesTheChunks) {
  const std::string big = noise(4 * kMiB + 9, 6);
  // Relative names in the child: the folder stays reachable for another user.
  testsupport::expectWithoutThreads(
      [&] {
        platform::ArchiveZipWriter writer(0);
        return writer.open("out.zip", true) && writer.beginEntry("big.bin", 1700000000) && writeInPieces(writer, big) &&
               writer.beginEntry("small.txt", 1700000000) && writer.write("small", 5) && writer.close();
      },
      dir_.str());
  if (IsSkipped() || HasFailure()) return;
  EXPECT_EQ(checkContent(dir_.file("out.zip"), {expect("big.bin", big, 0), expect("small.txt", "small", 0)}), "");
}

// The tests below start the writer's thread in this process; under ThreadSanitizer a process
// with threads cannot fork the full-disk children above, so these come last.

// Archives of several chunks: the file is written by the writer's thread while the next bytes
// are gathered, and every entry's header is fixed after its data, when the chunk holding the
// header has long gone to the thread (or, for small entries, still is being gathered).
TEST_F(ZipWriting, ArchivesLargerThanTheWritersChunksReadBackByteForByte) {
  using Build = std::function<bool(platform::ArchiveZipWriter&, std::vector<Expected>&)>;
  struct Case {
    const char* what;
    int level;
    bool zip64;
    Build build;
  };
  const Case cases[] = {
      {"a stored entry of several chunks, then a small one", 0, false,
       [&](platform::ArchiveZipWriter& w, std::vector<Expected>& out) {
         const std::string big = noise(5 * kMiB + 12345, 1);
         out.push_back(expect("big.bin", big, 0));
         out.push_back(expect("after.txt", "after", 0));
         // beginEntry finishes the big entry: its header is fixed without an endEntry.
         return w.beginEntry("big.bin", 1700000000) && writeInPieces(w, big) &&
                w.beginEntry("after.txt", 1700000000) && w.write("after", 5);
       }},
      {"a deflated entry of several chunks", 1, true,
       [&](platform::ArchiveZipWriter& w, std::vector<Expected>& out) {
         const std::string big = noise(3 * kMiB, 2) + text(4 * kMiB, 3);
         out.push_back(expect("mixed.bin", big, 8));
         return w.beginEntry("mixed.bin", 1700000000) && writeInPieces(w, big) && w.endEntry();
       }},
      {"many small entries after a large one", 0, true,
       [&](platform::ArchiveZipWriter& w, std::vector<Expected>& out) {
         const std::string big = noise(3 * kMiB + 7, 4);
         writeFile(dir_.file("trace.bin"), big);
         // Stored without the leading "./", as zip names are.
         out.push_back(expect("data/trace.bin", big, 0));
         if (!w.addFile("./data/trace.bin", dir_.file("trace.bin"), 1700000000)) return false;
         for (int i = 0; i < 600; ++i) {
           const std::string name = "client/log" + std::to_string(i) + ".txt";
           const std::string bytes = text(static_cast<size_t>(i * 37 % 5000), static_cast<unsigned>(i));
           out.push_back(expect(name, bytes, -1));
           if (!w.beginEntry(name, 1700000000) || !w.write(bytes.data(), bytes.size()) || !w.endEntry()) return false;
         }
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = dir_.file("out.zip");
    std::vector<Expected> entries;
    platform::ArchiveZipWriter writer(c.level);
    ASSERT_TRUE(writer.open(zip, c.zip64));
    ASSERT_TRUE(c.build(writer, entries)) << writer.error();
    ASSERT_TRUE(writer.close()) << writer.error();
    EXPECT_EQ(checkContent(zip, entries), "");
    fs::remove(zip);
  }
}

// The bug report's way: the logger's archive (made by Python's writer, a large stored entry
// among them) copied as it is stored, then a trace file of several chunks added.
TEST_F(ZipWriting, CopiedArchivesKeepTheirEntriesAndTakeAddedFiles) {
  const std::string source = dir_.file("logger.zip");
  const std::string script = dir_.file("make.py");
  writeFile(script,
            "import sys, zipfile, random\n"
            "r = random.Random(9)\n"
            "big = r.randbytes(3 * 1024 * 1024 + 5)\n"
            "log = ''.join('line %d value %d\\n' % (i, r.randrange(1000)) for i in range(120000)).encode()\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    z.writestr('rdb.sqlite', big, zipfile.ZIP_STORED)\n"
            "    z.writestr('log/system.log', log, zipfile.ZIP_DEFLATED)\n"
            "    z.writestr('empty.txt', b'', zipfile.ZIP_STORED)\n"
            "    z.comment = b'logger archive'\n"
            "open(sys.argv[2], 'wb').write(big)\n"
            "open(sys.argv[3], 'wb').write(log)\n");
  std::string output;
  ASSERT_EQ(runPython(dir_, "'" + script + "' '" + source + "' '" + dir_.file("big") + "' '" + dir_.file("log") + "'",
                      &output),
            0)
      << output;
  const std::string trace = noise(4 * kMiB + 3, 5);
  writeFile(dir_.file("trace.bin"), trace);

  for (const bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip64" : "32-bit fields");
    const std::string zip = dir_.file("report.zip");
    platform::ArchiveZipWriter writer(0);
    ASSERT_TRUE(writer.open(zip, zip64));
    ASSERT_TRUE(writer.copyEntriesFrom(source)) << writer.error();
    ASSERT_TRUE(writer.addFile("./data/trace.bin", dir_.file("trace.bin"), 1700000000)) << writer.error();
    ASSERT_TRUE(writer.close()) << writer.error();
    const std::vector<Expected> entries = {{"rdb.sqlite", dir_.file("big"), 0},
                                           {"log/system.log", dir_.file("log"), 8},
                                           expect("empty.txt", "", 0),
                                           expect("data/trace.bin", trace, 0)};
    EXPECT_EQ(checkContent(zip, entries, "logger archive"), "");
    fs::remove(zip);
  }
}

}  // namespace

}  // namespace ArchiveZipWriterTest
