#include "config/ConfigSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

namespace ConfigSourceTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

// The source layer does not read XML: these index files list one name per line, and the
// listing below takes them as they are.
std::vector<std::string> listLines(const std::string&, const std::string& bytes) {
  std::vector<std::string> names;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

struct Read {
  bool listed = false;
  std::map<std::string, std::string> files;  // name -> bytes, in read order checked separately
  std::vector<std::string> order;
  std::vector<std::string> problems;
};

Read readAll(ConfigSource& source, const ConfigSource::IndexReader& reader = listLines) {
  Read result;
  std::vector<ConfigSource::ListedFile> files;
  result.listed = source.readConfiguration(reader, files, result.problems);
  for (auto& file : files) {
    EXPECT_EQ(file.path, source.displayPath(file.name));
    result.order.push_back(file.name);
    result.files[file.name] = file.bytes;
  }
  return result;
}

std::string problemsText(const Read& read) {
  std::string text;
  for (const std::string& p : read.problems) text += p + "\n";
  return text;
}

// A configuration of five files, laid out in the ways loggers, data sets and the
// configuration download store it.
const std::map<std::string, std::string> kConfigFiles = {
    {"HighSpeedCAN.xml", "<can/>"},          {"General.xml", "<general/>"},    {"LIN.xml", "<lin/>"},
    {"FPGAConfiguration.xml", "<fpga/>"},    {"QLX.xml", "<qlx/>"},
};
const std::string kDeviceIndex = "HighSpeedCAN.xml\nGeneral.xml\nLIN.xml\nQLX.xml\n";
// General.xml is listed by both index files and read once.
const std::string kFirmwareIndex = "FPGAConfiguration.xml\nGeneral.xml\n";

struct Layout {
  const char* label;
  bool archive;
  const char* indexPrefix;  // where the index files are
  const char* filePrefix;   // where the listed files are
  std::vector<std::string> expectedNames;
};

std::vector<std::string> namesUnder(const std::string& prefix) {
  return {prefix + "FPGAConfiguration.xml", prefix + "General.xml", prefix + "HighSpeedCAN.xml", prefix + "LIN.xml",
          prefix + "QLX.xml"};
}

std::string buildLayout(const TempDir& dir, const Layout& layout) {
  std::map<std::string, std::string> entries;
  entries[std::string(layout.indexPrefix) + "DeviceConfiguration.xml"] = kDeviceIndex;
  entries[std::string(layout.indexPrefix) + "FirmwareConfiguration.xml"] = kFirmwareIndex;
  for (const auto& [name, bytes] : kConfigFiles) entries[std::string(layout.filePrefix) + name] = bytes;
  if (layout.archive) {
    entries["/abstract.txt"] = "#\ntype=config\n";
    const std::string zip = dir.file("config.zip");
    EXPECT_TRUE(testsupport::writeArchiveWithLibarchive(zip, "zip", "", entries));
    return zip;
  }
  for (const auto& [name, bytes] : entries) writeFile(dir.path() / "cfg" / name, bytes);
  return dir.file("cfg");
}

TEST(ConfigSource, ReadsEveryLayoutOfFolderAndArchive) {
  const std::vector<Layout> layouts = {
      {"etc folder itself", false, "", "", namesUnder("")},
      {"folder above etc", false, "etc/", "etc/", namesUnder("etc/")},
      {"archive, index at the root, files under etc/", true, "", "etc/", namesUnder("etc/")},
      {"archive as downloaded: everything under /etc/", true, "/etc/", "/etc/", namesUnder("etc/")},
      {"archive, everything under etc/", true, "etc/", "etc/", namesUnder("etc/")},
      {"archive, names with backslashes", true, "", "\\etc\\", namesUnder("etc/")},
      {"archive, everything at the root", true, "", "", namesUnder("")},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.label);
    TempDir dir;
    const std::string path = buildLayout(dir, layout);
    ConfigSource source;
    std::string error;
    ASSERT_TRUE(source.open(path, error)) << error;
    EXPECT_EQ(source.kind(), layout.archive ? ConfigSource::Kind::Archive : ConfigSource::Kind::Folder);
    Read read = readAll(source);
    EXPECT_TRUE(read.listed);
    EXPECT_TRUE(read.problems.empty()) << problemsText(read);
    EXPECT_EQ(read.order, layout.expectedNames);  // sorted, General.xml once
    for (const auto& [name, bytes] : kConfigFiles) {
      const std::string prefix = layout.expectedNames.front().rfind("etc/", 0) == 0 ? "etc/" : "";
      EXPECT_EQ(read.files[prefix + name], bytes) << name;
    }
  }
}

// Names are bytes compared as they are, whatever the host's locale.
TEST(ConfigSource, NonAsciiNamesReadUnderTheCLocale) {
  testsupport::ScopedProcessLocale c("C");
  ASSERT_TRUE(c.valid());
  const std::string name = "Kan\xC3\xA4le_\xE2\x82\xAC.xml";
  TempDir dir;
  const std::string zip = dir.file("cfg.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(
      zip, "zip", "", {{"/etc/DeviceConfiguration.xml", name + "\n"}, {"/etc/" + name, "<x/>"}}));
  writeFile(dir.path() / "cfg" / "DeviceConfiguration.xml", name + "\n");
  writeFile(dir.path() / "cfg" / name, "<x/>");
  for (const std::string& path : {zip, dir.file("cfg")}) {
    SCOPED_TRACE(path);
    ConfigSource source;
    std::string error;
    ASSERT_TRUE(source.open(path, error)) << error;
    Read read = readAll(source);
    ASSERT_EQ(read.order.size(), 1u) << problemsText(read);
    EXPECT_EQ(read.files.begin()->second, "<x/>");
  }
}

TEST(ConfigSource, PathsAndKinds) {
  TempDir dir;
  writeFile(dir.path() / "x.zip.d" / "General.xml", "<in folder/>");
  writeFile(dir.path() / "folder.zip" / "General.xml", "<folder named zip/>");
  writeFile(dir.path() / "plain.txt", "text");
  struct Case {
    std::string path;
    bool opens;
    ConfigSource::Kind kind;
    std::string folderPath;
  };
  const std::vector<Case> cases = {
      {dir.file("x.zip.d"), true, ConfigSource::Kind::Folder, dir.file("x.zip.d") + "/"},
      {dir.file("x.zip.d") + "/", true, ConfigSource::Kind::Folder, dir.file("x.zip.d") + "/"},
      {dir.file("folder.zip"), true, ConfigSource::Kind::Folder, dir.file("folder.zip") + "/"},
      {dir.file("plain.txt"), false, ConfigSource::Kind::None, ""},
      {dir.file("missing"), false, ConfigSource::Kind::None, ""},
      {"", false, ConfigSource::Kind::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ConfigSource source;
    std::string error;
    EXPECT_EQ(source.open(c.path, error), c.opens);
    EXPECT_EQ(source.kind(), c.kind);
    if (c.opens) {
      EXPECT_EQ(source.path(), c.folderPath);
      EXPECT_TRUE(source.contains("General.xml"));
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  // An archive is told by its extension in any letter case.
  const std::string upper = dir.file("Config.ZiP");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(upper, "zip", "", {{"General.xml", "g"}}));
  ConfigSource source;
  std::string error;
  ASSERT_TRUE(source.open(upper, error)) << error;
  EXPECT_EQ(source.kind(), ConfigSource::Kind::Archive);
  EXPECT_EQ(source.displayPath("General.xml"), upper + "/General.xml");
}

TEST(ConfigSource, NormalisesNamesFromInsideTheConfiguration) {
  struct Case {
    const char* name;
    bool ok;
    const char* normalised;
  };
  const Case cases[] = {
      {"LIN.xml", true, "LIN.xml"},
      {"/etc/LIN.xml", true, "etc/LIN.xml"},
      {"etc\\LIN.xml", true, "etc/LIN.xml"},
      {"\\etc\\LIN.xml", true, "etc/LIN.xml"},
      {"./etc//LIN.xml", true, "etc/LIN.xml"},
      {"../../dev/zero", false, ""},
      {"etc/../../x.xml", false, ""},
      {"etc\\..\\x.xml", false, ""},
      {"//etc/passwd", false, ""},
      {"etc/", false, ""},
      {"", false, ""},
      {".", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string normalised;
    std::string error;
    EXPECT_EQ(ConfigSource::normaliseName(c.name, normalised, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(normalised, c.normalised);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  std::string normalised;
  std::string error;
  EXPECT_FALSE(ConfigSource::normaliseName(std::string("a\0b", 3), normalised, error));
}

// A listing can name anything: nothing outside the folder and nothing but regular files is read,
// and reading never blocks.
TEST(ConfigSource, FolderListingStaysInsideTheFolder) {
  TempDir dir;
  const fs::path cfg = dir.path() / "cfg";
  writeFile(dir.path() / "outside" / "secret.xml", "<secret/>");
  writeFile(cfg / "General.xml", "<general/>");
  writeFile(cfg / "FirmwareConfiguration.xml", "");
  fs::create_symlink("/dev/zero", cfg / "Zero.xml");
  fs::create_symlink(dir.path() / "outside" / "secret.xml", cfg / "Secret.xml");
  fs::create_symlink("General.xml", cfg / "Alias.xml");  // inside: read
  ASSERT_EQ(::mkfifo((cfg / "Fifo.xml").c_str(), 0600), 0);
  fs::create_directories(cfg / "Folder.xml");
  writeFile(cfg / "DeviceConfiguration.xml",
            "../../dev/zero\n../outside/secret.xml\n/dev/zero\nZero.xml\nSecret.xml\nFifo.xml\nFolder.xml\n"
            "Missing.xml\nAlias.xml\nGeneral.xml\n");
  ConfigSource source;
  std::string error;
  ASSERT_TRUE(source.open(cfg.string(), error)) << error;
  Read read = readAll(source);
  EXPECT_TRUE(read.listed);
  EXPECT_EQ(read.order, (std::vector<std::string>{"Alias.xml", "General.xml"}));
  EXPECT_EQ(read.files["Alias.xml"], "<general/>");
  // One line for each of the eight refused names.
  EXPECT_EQ(read.problems.size(), 8u) << problemsText(read);
  for (const std::string& p : read.problems) EXPECT_EQ(p.find("<secret/>"), std::string::npos);
  for (const char* name : {"Zero.xml", "Secret.xml", "Fifo.xml", "Folder.xml"}) {
    std::string bytes;
    EXPECT_FALSE(source.read(name, bytes, error)) << name;
    EXPECT_TRUE(bytes.empty()) << name;
  }
}

TEST(ConfigSource, ArchiveNamesThatLeadOutsideAreNotFiles) {
  TempDir dir;
  const std::string zip = dir.file("hostile.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(zip, "zip", "",
                                                      {{"DeviceConfiguration.xml", "../evil.xml\n/etc/LIN.xml\nGood.xml\n"},
                                                       {"../evil.xml", "<evil/>"},
                                                       {"//etc/LIN.xml", "<absolute/>"},
                                                       {"etc/Good.xml", "<good/>"}}));
  ConfigSource source;
  std::string error;
  ASSERT_TRUE(source.open(zip, error)) << error;
  EXPECT_EQ(source.entryNames(), (std::vector<std::string>{"DeviceConfiguration.xml", "etc/Good.xml"}));
  Read read = readAll(source);
  EXPECT_EQ(read.order, std::vector<std::string>{"etc/Good.xml"});
  EXPECT_EQ(read.files["etc/Good.xml"], "<good/>");
  // "../evil.xml" refused, "/etc/LIN.xml" names no entry (the "//" one is no name of this
  // archive), and there is no firmware index file.
  EXPECT_EQ(read.problems.size(), 3u) << problemsText(read);
}

// An index file whose reader throws (malformed XML) lists nothing; the other one still counts.
TEST(ConfigSource, AThrowingIndexReaderSkipsThatIndexFile) {
  TempDir dir;
  writeFile(dir.path() / "DeviceConfiguration.xml", "<broken");
  writeFile(dir.path() / "FirmwareConfiguration.xml", "LIN.xml\n");
  writeFile(dir.path() / "LIN.xml", "<lin/>");
  const ConfigSource::IndexReader reader = [](const std::string& path, const std::string& bytes) {
    if (bytes == "<broken") throw std::runtime_error("malformed XML in " + path);
    return listLines(path, bytes);
  };
  ConfigSource source;
  std::string error;
  ASSERT_TRUE(source.open(dir.str(), error)) << error;
  Read read = readAll(source, reader);
  EXPECT_TRUE(read.listed);
  EXPECT_EQ(read.order, std::vector<std::string>{"LIN.xml"});
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_NE(read.problems[0].find("malformed XML"), std::string::npos);

  writeFile(dir.path() / "FirmwareConfiguration.xml", "");
  Read none = readAll(source, reader);
  EXPECT_FALSE(none.listed);
  EXPECT_TRUE(none.order.empty());
}

// Runs tests/config/hostile_zips.py (see there) with the given arguments, quoted here.
void hostileZip(const TempDir& dir, const std::vector<std::string>& args) {
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  std::string line = "'" + std::string(root ? root : ".") + "/tests/config/hostile_zips.py'";
  for (const std::string& arg : args) line += " '" + arg + "'";
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, line, &output), 0) << output;
}

// Writes a zip of deflated entries of `size` zero bytes whose local and central headers
// declare only `declared` bytes, as a zip bomb does.
void writeLyingZip(const TempDir& dir, const std::string& zip, const std::vector<std::string>& names, size_t size,
                   size_t declared) {
  std::vector<std::string> args{"lying", zip, std::to_string(size), std::to_string(declared)};
  args.insert(args.end(), names.begin(), names.end());
  hostileZip(dir, args);
}

TEST(ConfigSource, ZipBombsAreRefused) {
  TempDir dir;
  constexpr size_t kEntryCap = 64 * 1024;
  constexpr uint64_t kTotalCap = 150 * 1024;

  // Declared larger than the cap: refused before anything is read.
  const std::string big = dir.file("big.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(
      big, "zip", "", {{"Big.xml", std::string(kEntryCap + 1, 'x')}, {"Small.xml", "<small/>"}}));
  // Declared small, inflating to far more: refused while reading.
  const std::string lying = dir.file("lying.zip");
  writeLyingZip(dir, lying, {"Bomb.xml"}, 4 << 20, 100);
  // Each entry under the entry cap, together over the total cap.
  const std::string many = dir.file("many.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(many, "zip", "",
                                                      {{"A.xml", std::string(60000, 'a')},
                                                       {"B.xml", std::string(60000, 'b')},
                                                       {"C.xml", std::string(60000, 'c')}}));
  struct Case {
    std::string zip;
    std::vector<std::string> names;
    std::vector<std::string> read;
    std::vector<std::string> refused;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {big, {"Big.xml", "Small.xml"}, {"Small.xml"}, {"Big.xml"}, "larger than 65536 bytes"},
      {lying, {"Bomb.xml"}, {}, {"Bomb.xml"}, "larger than 65536 bytes"},
      {many, {"A.xml", "B.xml", "C.xml"}, {"A.xml", "B.xml"}, {"C.xml"}, "configuration is larger than 153600 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip);
    ConfigSource source(kEntryCap, kTotalCap);
    std::string error;
    ASSERT_TRUE(source.open(c.zip, error)) << error;
    ConfigSource::Files files = source.read(c.names);
    for (const std::string& name : c.read) EXPECT_TRUE(files.bytes.count(name)) << name;
    for (const std::string& name : c.refused) {
      EXPECT_FALSE(files.bytes.count(name)) << name;
      ASSERT_TRUE(files.errors.count(name)) << name;
      EXPECT_NE(files.errors[name].find(c.reason), std::string::npos) << files.errors[name];
    }
    // Refused files count too, and the count stops one byte past the cap.
    EXPECT_LE(source.totalBytesRead(), kTotalCap + 1);
  }

  // The same caps hold for a folder.
  writeFile(dir.path() / "cfg" / "Big.xml", std::string(kEntryCap + 1, 'x'));
  ConfigSource folder(kEntryCap, kTotalCap);
  std::string error;
  ASSERT_TRUE(folder.open(dir.file("cfg"), error));
  std::string bytes;
  EXPECT_FALSE(folder.read("Big.xml", bytes, error));
  EXPECT_NE(error.find("larger than 65536 bytes"), std::string::npos) << error;
}

// The caps bound the work of the whole archive, not of each entry: what an entry inflates to
// counts against the total also when the entry is then refused, so an archive of many lying
// entries stops costing anything once the total is spent.
TEST(ConfigSource, LyingEntriesSpendTheTotalCap) {
  TempDir dir;
  constexpr size_t kEntryCap = 64 * 1024;
  constexpr uint64_t kTotalCap = 1 << 20;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Bomb" + std::to_string(100 + i) + ".xml");
  const std::string zip = dir.file("bombs.zip");
  writeLyingZip(dir, zip, names, 1 << 20, 100);
  ConfigSource source(kEntryCap, kTotalCap);
  std::string error;
  ASSERT_TRUE(source.open(zip, error)) << error;
  ConfigSource::Files files = source.read(names);
  EXPECT_TRUE(files.bytes.empty());
  size_t inflated = 0;  // refused for their own size: read up to the entry cap
  size_t unread = 0;    // refused because the total was spent
  for (const std::string& name : names) {
    ASSERT_TRUE(files.errors.count(name)) << name;
    const std::string& reason = files.errors[name];
    if (reason.find("larger than 65536 bytes") != std::string::npos)
      ++inflated;
    else if (reason.find("the configuration is larger than 1 MiB") != std::string::npos)
      ++unread;
    else
      ADD_FAILURE() << reason;
  }
  EXPECT_LE(inflated, kTotalCap / kEntryCap);
  EXPECT_EQ(inflated + unread, names.size());
  EXPECT_LE(source.totalBytesRead(), kTotalCap + 1);
}

// One entry that cannot be read costs only its own file; the files after it are read.
TEST(ConfigSource, ADamagedEntryCostsOnlyItsOwnFile) {
  TempDir dir;
  for (const std::string name : {"A", "B", "C"})
    writeFile(dir.path() / "cfg" / "etc" / (name + ".xml"), "<" + name + "/>" + std::string(3000, ' '));
  for (const char* kind : {"crc", "password", "truncated", "method"}) {
    SCOPED_TRACE(kind);
    const std::string zip = dir.file(std::string(kind) + ".zip");
    hostileZip(dir, {"damaged", zip, kind, "etc/A.xml", dir.file("cfg")});
    ConfigSource source;
    std::string error;
    ASSERT_TRUE(source.open(zip, error)) << error;
    ConfigSource::Files files = source.read({"etc/A.xml", "etc/B.xml", "etc/C.xml"});
    EXPECT_FALSE(files.bytes.count("etc/A.xml"));
    ASSERT_TRUE(files.errors.count("etc/A.xml"));
    EXPECT_NE(files.errors["etc/A.xml"].find(zip + "/etc/A.xml: "), std::string::npos) << files.errors["etc/A.xml"];
    EXPECT_EQ(files.bytes["etc/B.xml"], "<B/>" + std::string(3000, ' '));
    EXPECT_EQ(files.bytes["etc/C.xml"], "<C/>" + std::string(3000, ' '));
    EXPECT_EQ(files.errors.size(), 1u);
  }
}

// A zip is read through its central directory: read as a stream, passing over an entry that
// gives its size only after its data means inflating it, work no cap would see. A zip without
// a usable central directory is refused as damaged.
TEST(ConfigSource, ArchivesWithoutACentralDirectoryAreRefused) {
  TempDir dir;
  const std::string zip = dir.file("stream.zip");
  hostileZip(dir, {"nodirectory", zip, "DeviceConfiguration.xml", "etc/LIN.xml"});
  ConfigSource source;
  std::string error;
  EXPECT_FALSE(source.open(zip, error));
  EXPECT_FALSE(error.empty());
  std::string bytes;
  EXPECT_FALSE(ConfigSource::readPath(zip + "/etc/LIN.xml", bytes, error));
}

TEST(ConfigSource, DamagedOrForeignArchivesAreRefused) {
  TempDir dir;
  writeFile(dir.path() / "text.zip", "this is no archive");
  ConfigSource source;
  std::string error;
  EXPECT_FALSE(source.open(dir.file("text.zip"), error));
  EXPECT_FALSE(error.empty());
  // A zip whose entry no longer matches its checksum opens, and that entry is refused.
  const std::string zip = dir.file("crc.zip");
  const std::string script = dir.file("stored.py");
  writeFile(script,
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
            "    z.writestr('LIN.xml', b'l' * 5000)\n"
            "    z.writestr('CAN.xml', b'<can/>')\n");
  ASSERT_EQ(testsupport::runPython(dir, "'" + script + "' '" + zip + "'"), 0);
  std::string data = testsupport::readFile(zip);
  const size_t at = data.find("llll");
  ASSERT_NE(at, std::string::npos);
  data[at] = 'm';
  writeFile(zip, data);
  ASSERT_TRUE(source.open(zip, error)) << error;
  ConfigSource::Files files = source.read({"LIN.xml", "CAN.xml"});
  EXPECT_FALSE(files.bytes.count("LIN.xml"));
  EXPECT_TRUE(files.errors.count("LIN.xml"));
  EXPECT_EQ(files.bytes["CAN.xml"], "<can/>");
}

TEST(ConfigSource, ReadPathFindsArchivesOnlyWhereTheyAre) {
  TempDir dir;
  writeFile(dir.path() / "x.zip.d" / "General.xml", "<folder/>");
  writeFile(dir.path() / "dir.zip" / "etc" / "LIN.xml", "<folder named zip/>");
  const std::string zip = dir.file("cfg.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(zip, "zip", "",
                                                      {{"/etc/LIN.xml", "<lin/>"}, {"DeviceConfiguration.xml", "d"}}));
  fs::create_symlink("/dev/zero", dir.path() / "zero.xml");
  struct Case {
    std::string path;
    bool ok;
    const char* bytes;
  };
  const std::vector<Case> cases = {
      {dir.file("x.zip.d") + "/General.xml", true, "<folder/>"},
      {dir.file("dir.zip") + "/etc/LIN.xml", true, "<folder named zip/>"},
      {zip + "/etc/LIN.xml", true, "<lin/>"},
      {zip + "\\etc\\LIN.xml", true, "<lin/>"},
      {zip + "DeviceConfiguration.xml", false, ""},  // no separator after ".zip": no archive
      {zip + "/DeviceConfiguration.xml", true, "d"},
      {zip + "/etc/../../x.xml", false, ""},
      {zip + "/etc/Missing.xml", false, ""},
      {dir.file("zero.xml"), false, ""},
      {dir.file("missing.xml"), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes;
    std::string error;
    EXPECT_EQ(ConfigSource::readPath(c.path, bytes, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace ConfigSourceTest
