// The cluster image: its data set (folder, zip, split zip set), the composed database of a
// split set (checked with Python's sqlite3) and the members' images joined into one.
#include "device/QLXImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "client/base/LoggerConnectionInfo.h"
#include "config/ConfigTestSupport.h"
#include "device/KRNXDeviceImage.h"
#include "device/OfflineSetSupport.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "rdb/QLXRdbWrapper.h"
#include "support/TempDir.h"

namespace ClusterImageTest {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Two interfaces that took over one cluster share its image; a copy would delete its folder twice.
static_assert(!std::is_copy_constructible_v<QLXImage>);

// One member logger as its offline image shows it.
struct MemberSpec {
  std::string ip;
  std::string mainboard;  // "mb SN" of versions.txt; empty: not reported
  std::string serial;
  std::string firmware;
  std::string name;     // configuration name
  std::string cluster;  // cluster name of the configuration; empty: none
  int mapTarget;        // CAN channel 1 is mapped to this one
};

// A block of a cluster database: id, trace file, member.
using BlockSpec = offlineset::ClusterBlock;

// An event of a cluster database, its comment tagged with its member as the merge does.
using EventSpec = offlineset::ClusterEvent;

std::string splitInfo(const std::string& next, const std::string& origin, bool withClient = true) {
  std::string text;
  if (!next.empty()) text += "nextZip=" + next + "\n";
  text += "originNameOfThisPart=" + origin + "\n";
  if (withClient) text += "createdWithClient=5.0.4.10\n";
  return text + "zipCnt=3\n";
}

class ClusterImage : public ::testing::Test {
 protected:
  void SetUp() override { base_ = dir_.str() + "/base/"; }

  // A member with an offline image read from a folder made here; added to members_.
  void addMember(const MemberSpec& s) {
    const std::string folder = dir_.file("member_" + s.ip + "_" + std::to_string(memberCount_++)) + "/";
    std::map<std::string, std::string> files = configtest::wholeConfigurationFiles();
    files["General.xml"] = configtest::configDocument(
        "qdng:GeneralConfiguration", "<General><name>" + s.name + "</name><timeZone>UTC</timeZone></General>");
    files["QLX.xml"] = configtest::configDocument("qdng:QLXConfiguration", "<QLXName>" + s.cluster + "</QLXName>");
    files["ChannelMapping.xml"] =
        configtest::configDocument("qdng:ChannelMapping", "<Mapping><busID>CAN</busID><channelID>1</channelID><mapChannelID>" +
                                                              std::to_string(s.mapTarget) + "</mapChannelID></Mapping>");
    for (const auto& [name, text] : files) writeFile(folder + "etc/" + name, text);
    std::string versions = "Device SN=" + s.serial + "\nSystem SW=" + s.firmware + "\n";
    if (!s.mainboard.empty()) versions += "mb SN=" + s.mainboard + "\n";
    writeFile(folder + "versions.txt", versions);

    auto image = std::make_shared<KRNXDeviceImage>(nullptr);
    image->setTempBaseDir(base_);
    ASSERT_EQ(image->init(folder, 0).code, 0);
    LoggerConnectionInfo info;
    info.ipAddress = s.ip;
    info.name = s.name;
    auto* member = new QLXMember(nullptr, info);
    member->setDeviceImage(image);
    members_.addMember(member);
    memberImages_.push_back(image);
  }

  // A cluster database written by the library's own writer.
  std::string makeClusterRdb(const std::string& path, const std::vector<BlockSpec>& blockSpecs,
                             const std::vector<EventSpec>& eventSpecs, const std::vector<int>& rowNumbers,
                             const std::string& version) {
    const RdbTraceBlockTbl blocks = offlineset::clusterBlocks(blockSpecs);
    const RdbEventTbl events = offlineset::clusterEvents(eventSpecs);
    RdbTraceSummaryTbl summaries(1);
    summaries[0].DataBaseEntryId = 900;
    summaries[0].StartUpDbIdLink = eventSpecs.empty() ? 0 : eventSpecs.front().id;
    QLXTbl rows;
    for (int number : rowNumbers) {
      QLXTblEntry row;
      row.Mainboardnumber = number;
      row.Name = "logger " + std::to_string(number);
      row.IP = "1.2.3." + std::to_string(number % 250);
      row.setCANOffset(number == 300 ? 1 : 5);
      rows.push_back(row);
    }
    QLXRdbWrapper writer(nullptr);
    writer.setTables(blocks, events, summaries, rows);
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(writer.writeRdbFile(path, version));
    return path;
  }

  // A zip made by Python's zipfile, entries in the order given: NAME:=TEXT or NAME=FILE.
  void makeZip(const std::string& zip, const std::vector<std::string>& specs) {
    fs::create_directories(fs::path(zip).parent_path());
    const char* root = std::getenv("KRNX_SOURCE_DIR");
    std::string args = "'" + std::string(root ? root : ".") + "/tests/support/offlinezip.py' make '" + zip + "'";
    for (const std::string& spec : specs) args += " '" + spec + "'";
    std::string output;
    ASSERT_EQ(testsupport::runPython(dir_, args, &output), 0) << output;
  }

  // A part of a split cluster set: database, trace files, split information.
  // The split information goes last, as the writer of split sets puts it, or first.
  void makePart(const std::string& zip, const std::vector<BlockSpec>& blocks, const std::vector<EventSpec>& events,
                const std::string& version, const std::string& info, bool markerFirst = false) {
    const std::string rdb = makeClusterRdb(dir_.file("rdb_" + fs::path(zip).filename().string() + ".sqlite"), blocks,
                                           events, {300, 200}, version);
    std::vector<std::string> specs{"abstract_QLX.txt:=cluster", "rdb/rdb.sqlite=" + rdb};
    for (const BlockSpec& b : blocks) specs.push_back("data/" + b.file + ":=trace");
    specs.insert(markerFirst ? specs.begin() : specs.end(), "splittedZip.txt:=" + info);
    makeZip(zip, specs);
  }

  // Three parts Q_#1..3.zip, each with the whole event table so far (as split downloads
  // write it) and the cluster's two rows; the last part has a newer database version.
  void makeThreeParts(const std::string& folder, const std::string& thirdNext = "") {
    const std::vector<EventSpec> first{{1, EVENT_STARTUP, "|300", ""}, {2, EVENT_STARTUP, "|200", ""}};
    std::vector<EventSpec> second = first;
    second.push_back({10, EVENT_MARKER, "0x1|300", ""});
    second.push_back({12, EVENT_INFO, "note|MBNR|200", ""});  // gone from the later table: still kept
    std::vector<EventSpec> third = first;
    third.push_back({10, EVENT_MARKER, "0x1|300", "N48E11"});  // the later copy knows its position
    third.push_back({20, EVENT_SHUTDOWN, "|300", ""});
    third.push_back({21, EVENT_SHUTDOWN, "|200", ""});
    makePart(folder + "Q_#1.zip", {{3, "b3.qdt", 300}, {4, "b4.qdt", 200}}, first, "1.3.0",
             splitInfo("Q_#2.zip", "Q_#1.zip"));
    makePart(folder + "Q_#2.zip", {{11, "b11.qdt", 300}}, second, "1.3.0", splitInfo("Q_#3.zip", "Q_#2.zip"));
    makePart(folder + "Q_#3.zip", {{22, "b22.qdt", 200}, {23, "b23.qdt", 300}}, third, "1.4.0",
             splitInfo(thirdNext, "Q_#3.zip"));
  }

  // Lines of a query on a database file, one row per line, columns joined by "|".
  std::vector<std::string> query(const std::string& db, const std::string& sql) {
    const std::string script = dir_.file("query.py");
    writeFile(script,
              "import sqlite3, sys\n"
              "c = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
              "for row in c.execute(sys.argv[2]):\n"
              "    print('|'.join(str(v) for v in row))\n");
    std::string output;
    EXPECT_EQ(testsupport::runPython(dir_, "'" + script + "' '" + db + "' \"" + sql + "\"", &output), 0) << output;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
      const size_t end = output.find('\n', start);
      lines.push_back(output.substr(start, end - start));
      start = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
  }

  std::unique_ptr<QLXImage> newImage() {
    auto image = std::make_unique<QLXImage>(nullptr);
    image->setTempBaseDir(base_);
    return image;
  }

  TempDir dir_;
  std::string base_;
  QLXMemberList members_{nullptr};
  std::vector<std::shared_ptr<KRNXDeviceImage>> memberImages_;
  int memberCount_ = 0;
};

// ---- members joined --------------------------------------------------------------------------

TEST_F(ClusterImage, MembersJoinedInListOrderAndAnsweredByMainboardNumber) {
  addMember({"127.0.0.2", "300", "SN-300", "4.2.0.1", "Front", "Cluster A", 4});
  addMember({"127.0.0.3", "200", "SN-200", "4.1.0.9", "Rear", "", 5});
  const std::string set = dir_.file("set") + "/";
  fs::create_directories(set);

  auto image = newImage();
  const ImageResult r = image->init(dir_.file("set"), members_);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_TRUE(r.text.empty());

  // The data set's own files, named even when they are missing.
  EXPECT_FALSE(image->isZip());
  EXPECT_EQ(image->getSourcePath(), set);
  EXPECT_EQ(image->getRdbFile(), set + "rdb/rdb.sqlite");
  EXPECT_EQ(image->getAbstractFile(), set + "abstract_QLX.txt");

  // Per member in ascending mainboard-number order; the first record answers for the cluster.
  EXPECT_EQ(image->getSystemSoftwareVersion(), "4.1.0.9;4.2.0.1");
  EXPECT_EQ(image->getMainboardNumber(), 200u);
  EXPECT_EQ(image->getDeviceSerialNumber(), "SN-200");
  EXPECT_EQ(image->getVersionsText(), memberImages_[1]->getVersionsText());
  EXPECT_EQ(image->getMainboardNumbers(), (std::vector<uint32_t>{200, 300}));
  EXPECT_EQ(image->getMemberNames(), (std::vector<std::string>{"Rear", "Front"}));
  EXPECT_EQ(image->getMemberIpAddresses(), (std::vector<std::string>{"127.0.0.3", "127.0.0.2"}));
  EXPECT_EQ(image->getMemberSerialNumbers(), (std::vector<std::string>{"SN-200", "SN-300"}));
  EXPECT_EQ(image->getSerialNumberOfMember(300), "SN-300");
  EXPECT_EQ(image->getSerialNumberOfMember(999), "");
  EXPECT_EQ(image->getDeviceType(), 128);
  EXPECT_TRUE(image->isClusterImage());
  EXPECT_EQ(image->getLoggerName(), "Cluster A");

  // Each member's own mapping; one shared empty mapping for a number without a member.
  ChannelMapping::Entry entry{};
  ASSERT_TRUE(image->getChannelMapping(300).findMapping(BUSID_CAN, 1, entry));
  EXPECT_EQ(entry.target, 4);
  ASSERT_TRUE(image->getChannelMapping(200).findMapping(BUSID_CAN, 1, entry));
  EXPECT_EQ(entry.target, 5);
  EXPECT_TRUE(image->getChannelMapping(999).getMappings().empty());
  EXPECT_EQ(&image->getChannelMapping(999), &image->getChannelMapping(7));

  // Channels member by member in list order, each carrying its member's number.
  const size_t perMember = memberImages_[0]->getChannelList().size();
  ASSERT_GT(perMember, 0u);
  ASSERT_EQ(image->getChannelList().size(), 2 * perMember);
  for (size_t i = 0; i < image->getChannelList().size(); ++i) {
    const Channel& c = image->getChannelList()[i];
    EXPECT_EQ(c.getMainboardNumber(), i < perMember ? 300u : 200u) << i;
    EXPECT_EQ(c.getNameText(), memberImages_[0]->getChannelList()[i % perMember].getNameText());
  }
  ASSERT_EQ(image->getTesttoolsChannelList().size(), 2u);
  EXPECT_EQ(image->getTesttoolsChannelList()[0].getMainboardNumber(), 300u);
  EXPECT_EQ(image->getTesttoolsChannelList()[1].getMainboardNumber(), 200u);
  EXPECT_NE(image->findChannel(image->getChannelList()[0].getChType(), image->getChannelList()[0].getIndex(), 200),
            nullptr);

  // The description and the configuration list, in member-list order.
  EXPECT_EQ(image->getDescriptionFile(), image->getTempDir() + "QLX.txt");
  EXPECT_EQ(readFile(image->getDescriptionFile()),
            "Name:Front; MbNr.:300; IP:127.0.0.2;\nName:Rear; MbNr.:200; IP:127.0.0.3;\n");
  EXPECT_EQ(image->getEtcDir(), memberImages_[0]->getEtcDir() + "|300;" + memberImages_[1]->getEtcDir() + "|200");
}

// Members that did not report a number are shown under numbers from the clock; they share the
// record of number 0 (the second one's data) and the first one's mapping; the last cluster
// name given wins.
TEST_F(ClusterImage, MembersWithoutNumberShareOneRecord) {
  addMember({"127.0.0.2", "", "SN-A", "4.2.0.1", "Front", "Cluster A", 4});
  addMember({"127.0.0.3", "", "SN-B", "4.2.0.1", "Rear", "Cluster B", 5});
  fs::create_directories(dir_.file("set"));
  auto image = newImage();
  const auto now = [] {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  };
  const uint32_t before = now();
  ASSERT_EQ(image->init(dir_.file("set"), members_).code, 0);
  const uint32_t after = now();

  const std::string text = readFile(image->getDescriptionFile());
  const std::string lead = "Name:Front; MbNr.:";
  ASSERT_EQ(text.rfind(lead, 0), 0u) << text;
  const uint32_t shown = static_cast<uint32_t>(std::stoul(text.substr(lead.size())));
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, after);
  const std::string t = std::to_string(shown);
  const std::string t1 = std::to_string(shown + 1);
  EXPECT_EQ(text, "Name:Front; MbNr.:" + t + "; IP:127.0.0.2;\nName:Rear; MbNr.:" + t1 + "; IP:127.0.0.3;\n");
  EXPECT_EQ(image->getEtcDir(), memberImages_[0]->getEtcDir() + "|" + t + ";" + memberImages_[1]->getEtcDir() + "|" + t1);

  EXPECT_EQ(image->getMainboardNumbers(), std::vector<uint32_t>{0});
  EXPECT_EQ(image->getDeviceSerialNumber(), "SN-B");
  EXPECT_EQ(image->getMemberIpAddresses(), std::vector<std::string>{"127.0.0.3"});
  ChannelMapping::Entry entry{};
  ASSERT_TRUE(image->getChannelMapping(0).findMapping(BUSID_CAN, 1, entry));
  EXPECT_EQ(entry.target, 4);
  EXPECT_EQ(image->getLoggerName(), "Cluster B");
}

TEST_F(ClusterImage, EmptyMemberListAnswersZeroAndEmptyTexts) {
  fs::create_directories(dir_.file("set"));
  auto image = newImage();
  ASSERT_EQ(image->init(dir_.file("set"), members_).code, 0);
  EXPECT_EQ(image->getMainboardNumber(), 0u);
  EXPECT_EQ(image->getDeviceSerialNumber(), "");
  EXPECT_EQ(image->getVersionsText(), "");
  EXPECT_EQ(image->getSystemSoftwareVersion(), "");
  EXPECT_EQ(image->getEtcDir(), "");
  EXPECT_TRUE(image->getChannelList().empty());
  EXPECT_TRUE(fs::exists(image->getDescriptionFile()));
  EXPECT_EQ(readFile(image->getDescriptionFile()), "");
}

// ---- the temporary folder ----------------------------------------------------------------------

TEST_F(ClusterImage, PrivateTemporaryFolderAndSharedImageNumbers) {
  fs::create_directories(dir_.file("set"));
  std::string folder;
  {
    auto image = newImage();
    KRNXDeviceImage next(nullptr);
    EXPECT_EQ(next.getInstanceNumber(), image->getInstanceNumber() + 1);

    ASSERT_EQ(image->init(dir_.file("set"), members_).code, 0);
    folder = image->getTempDir();
    const std::string expectedStart = base_ + "QVQLXOffline_" + std::to_string(image->getInstanceNumber()) + "_PID" +
                                      std::to_string(::getpid()) + "_";
    EXPECT_EQ(folder.rfind(expectedStart, 0), 0u) << folder;
    EXPECT_GT(folder.size(), expectedStart.size() + 1) << "the name carries a random part";
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A missing source: code 21 with the path; the folder and the earlier answers stay.
    const ImageResult missing = image->init(dir_.file("gone"), members_);
    EXPECT_EQ(missing.code, 21);
    EXPECT_EQ(missing.text, dir_.file("gone"));
    EXPECT_EQ(image->getLastErrorText(), dir_.file("gone"));
    EXPECT_EQ(image->getTempDir(), folder);
    EXPECT_TRUE(image->getRdbFile().empty());
  }
  EXPECT_FALSE(fs::exists(folder));
}

// ---- zip data sets -------------------------------------------------------------------------------

TEST_F(ClusterImage, ZipSets) {
  const std::string rdb = makeClusterRdb(dir_.file("cluster.sqlite"), {{3, "b3.qdt", 300}},
                                         {{1, EVENT_STARTUP, "|300", ""}}, {300, 200}, "1.4.0");
  struct Case {
    const char* label;
    std::vector<std::string> entries;
    bool hasRdb;
    bool hasAbstract;
    const char* imageDirName;
  } const cases[] = {
      {"abstract inside a folder", {"Trip 1/abstract_QLX.txt:=cluster", "rdb/rdb.sqlite=" + rdb}, true, true, "Trip 1/"},
      {"without database", {"abstract_QLX.txt:=cluster", "data/b3.qdt:=x"}, false, true, ""},
      // Read whatever the process locale (the tests run in "C").
      {"non-ASCII folder", {"Fahrt_\xC3\xA4/abstract_QLX.txt:=cluster", "Fahrt_\xC3\xA4/rdb/rdb.sqlite=" + rdb}, true,
       true, "Fahrt_\xC3\xA4/"},
      // Names from the archive never decide where a file goes, nor a folder that climbs out.
      {"climbing names", {"../../up/abstract_QLX.txt:=cluster", "/abs/rdb/rdb.sqlite=" + rdb}, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string zip = dir_.file(std::string("in/") + c.label + ".ZIP");
    makeZip(zip, c.entries);
    const std::set<std::string> before = testsupport::treeOf(dir_.path());

    auto image = newImage();
    const ImageResult r = image->init(zip, members_);
    ASSERT_EQ(r.code, 0) << r.text;
    const std::string temp = image->getTempDir();
    EXPECT_TRUE(image->isZip());
    EXPECT_FALSE(image->isSplitZip());
    EXPECT_EQ(image->getImageDirName(), c.imageDirName);
    if (c.hasRdb) {
      EXPECT_EQ(image->getRdbFile(), temp + "rdb.sqlite");
      EXPECT_EQ(readFile(image->getRdbFile()), readFile(rdb));
    } else {
      EXPECT_EQ(image->getRdbFile(), "");
    }
    EXPECT_EQ(image->getAbstractFile(), c.hasAbstract ? temp + "abstract_QLX.txt" : "");
    EXPECT_EQ(readFile(temp + "abstract_QLX.txt"), "cluster");
    for (const std::string& p : testsupport::treeOf(dir_.path())) {
      if (before.count(p)) continue;
      const std::string full = (dir_.path() / p).string();
      EXPECT_TRUE(temp.rfind(full + "/", 0) == 0 || full.rfind(temp, 0) == 0) << "written outside the image: " << p;
    }
  }
}

// A later zip without a description file does not keep the one of an earlier init: that one
// went with the earlier temporary folder.
TEST_F(ClusterImage, DescriptionFileOfAnEarlierZipIsNotKept) {
  makeZip(dir_.file("a.zip"), {"abstract_QLX.txt:=cluster"});
  makeZip(dir_.file("b.zip"), {"other.txt:=x"});
  auto image = newImage();
  ASSERT_EQ(image->init(dir_.file("a.zip"), members_).code, 0);
  const std::string first = image->getAbstractFile();
  ASSERT_EQ(readFile(first), "cluster");
  ASSERT_EQ(image->init(dir_.file("b.zip"), members_).code, 0);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(image->getAbstractFile(), "");
}

// ---- split sets ----------------------------------------------------------------------------------

TEST_F(ClusterImage, SplitSetComposesOneDatabase) {
  addMember({"127.0.0.2", "300", "SN-300", "4.2.0.1", "Front", "Cluster A", 4});
  const std::string folder = dir_.file("split") + "/";
  makeThreeParts(folder);

  auto image = newImage();
  const ImageResult r = image->init(folder + "Q_#1.zip", members_);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_TRUE(image->isSplitZip());
  EXPECT_EQ(image->getConsideredZipPaths(),
            (std::vector<std::string>{folder + "Q_#1.zip", folder + "Q_#2.zip", folder + "Q_#3.zip"}));
  const std::string db = image->getTempDir() + "rdb.sqlite";
  ASSERT_EQ(image->getRdbFile(), db);
  EXPECT_EQ(image->getTraceBlockPartPaths().at(11), folder + "Q_#2.zip");
  EXPECT_EQ(image->getTraceBlockPartPaths().at(23), folder + "Q_#3.zip");
  // The member merge ran after the composition.
  EXPECT_EQ(image->getMainboardNumber(), 300u);

  EXPECT_EQ(query(db, "select DataBaseEntryId from TraceBlockTbl order by 1"),
            (std::vector<std::string>{"3", "4", "11", "22", "23"}));
  // Every part repeats the events so far: each event once, the latest copy kept.
  EXPECT_EQ(query(db, "select DataBaseEntryId, GPSPos from EventTbl order by 1"),
            (std::vector<std::string>{"1|", "2|", "10|N48E11", "12|", "20|", "21|"}));
  EXPECT_EQ(query(db, "select Mainboardnumber from QLXTbl"), (std::vector<std::string>{"300", "200"}));
  EXPECT_EQ(query(db, "select count(*) from TraceSummaryTbl"), std::vector<std::string>{"0"});
  EXPECT_EQ(query(db, "select count(*) from QLXTbl where MIIOffset is not null"), std::vector<std::string>{"2"})
      << "written in the last part's layout";
  const std::vector<std::string> version = query(db, "select * from VersionTbl");
  ASSERT_FALSE(version.empty());
  EXPECT_NE(version.back().find("1.4.0"), std::string::npos) << version.back();

  // The cluster database reads it back, each block from the part that holds its file.
  QLXRdbWrapper wrapper(nullptr);
  const ImageResult rr = image->initRdb(wrapper);
  ASSERT_EQ(rr.code, 0) << rr.text;
  EXPECT_EQ(wrapper.getTraceBlockCount(), 5u);
  for (const RdbTraceBlock& b : wrapper.getTraceBlockTbl())
    EXPECT_EQ(b.getDataRootPath(), image->getTraceBlockPartPaths().at(b.DataBaseEntryId) + "/data/");
  EXPECT_EQ(wrapper.copyQLXTbl().size(), 2u);
}

// A database put in place of the composed one that names a block of no part fails the set.
TEST_F(ClusterImage, SplitSetDatabaseWithABlockOfNoPartIsRefused) {
  addMember({"127.0.0.2", "300", "SN-300", "4.2.0.1", "Front", "Cluster A", 4});
  const std::string folder = dir_.file("split") + "/";
  makeThreeParts(folder);
  auto image = newImage();
  ASSERT_EQ(image->init(folder + "Q_#1.zip", members_).code, 0);
  const std::string other = makeClusterRdb(dir_.file("other.sqlite"), {{3, "b3.qdt", 300}, {99, "b99.qdt", 300}},
                                           {{1, EVENT_STARTUP, "|300", ""}}, {300, 200}, "1.4.0");
  image->setRdbFile(other);
  QLXRdbWrapper wrapper(nullptr);
  const ImageResult r = image->initRdb(wrapper);
  EXPECT_EQ(r.code, 31);
  EXPECT_EQ(r.text, other);
}

// A first part whose database follows its split information is read by the composition itself.
TEST_F(ClusterImage, SplitSetWithTheMarkerBeforeTheDatabase) {
  const std::string folder = dir_.file("early") + "/";
  makeThreeParts(folder);
  makePart(folder + "Q_#1.zip", {{3, "b3.qdt", 300}}, {{1, EVENT_STARTUP, "|300", ""}}, "1.3.0",
           splitInfo("Q_#2.zip", "Q_#1.zip"), true);
  auto image = newImage();
  const ImageResult r = image->init(folder + "Q_#1.zip", members_);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(image->getConsideredZipPaths().size(), 3u);
  EXPECT_EQ(query(image->getRdbFile(), "select DataBaseEntryId from TraceBlockTbl order by 1"),
            (std::vector<std::string>{"3", "11", "22", "23"}));
  QLXRdbWrapper wrapper(nullptr);
  ASSERT_EQ(image->initRdb(wrapper).code, 0);
  EXPECT_EQ(wrapper.getTraceBlockCount(), 4u);
}

// Split information without the client's version: the zip is used as it is, and the walk over
// its entries ends at the marker.
TEST_F(ClusterImage, SplitMarkerWithoutClientVersionEndsTheWalk) {
  const std::string rdb =
      makeClusterRdb(dir_.file("one.sqlite"), {{3, "b3.qdt", 300}}, {{1, EVENT_STARTUP, "|300", ""}}, {300}, "1.4.0");
  const std::string zip = dir_.file("lone/L.zip");
  makeZip(zip, {"rdb/rdb.sqlite=" + rdb, "splittedZip.txt:=" + splitInfo("L_#2.zip", "L.zip", false),
                "Trip/abstract_QLX.txt:=cluster"});
  auto image = newImage();
  ASSERT_EQ(image->init(zip, members_).code, 0);
  EXPECT_FALSE(image->isSplitZip());
  EXPECT_TRUE(image->getConsideredZipPaths().empty());
  EXPECT_EQ(image->getRdbFile(), image->getTempDir() + "rdb.sqlite");
  EXPECT_EQ(readFile(image->getRdbFile()), readFile(rdb));
  EXPECT_EQ(image->getAbstractFile(), "");
  EXPECT_EQ(image->getImageDirName(), "");
  QLXRdbWrapper wrapper(nullptr);
  ASSERT_EQ(image->initRdb(wrapper).code, 0);
}

// A chain that loops or leads out of its folder is refused; the members are then not joined.
TEST_F(ClusterImage, MalformedSplitChainsAreRefused) {
  addMember({"127.0.0.2", "300", "SN-300", "4.2.0.1", "Front", "Cluster A", 4});
  struct Case {
    const char* label;
    const char* thirdNext;
    bool plantOutside;
  } const cases[] = {
      {"loops back to the first part", "Q_#1.zip", false},
      {"climbs out of the folder", "../Q_#4.zip", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string top = dir_.file(std::string("bad ") + c.label);
    const std::string folder = top + "/set/";
    makeThreeParts(folder, c.thirdNext);
    if (c.plantOutside)
      makePart(top + "/Q_#4.zip", {{31, "b31.qdt", 300}}, {{30, EVENT_STARTUP, "|300", ""}}, "1.4.0",
               splitInfo("", "Q_#4.zip"));
    auto image = newImage();
    const ImageResult r = image->init(folder + "Q_#1.zip", members_);
    EXPECT_EQ(r.code, 22);
    EXPECT_EQ(r.text, folder + "Q_#3.zip");
    EXPECT_TRUE(image->getRdbFile().empty());
    EXPECT_TRUE(image->getChannelList().empty());
    EXPECT_TRUE(image->getMainboardNumbers().empty());
  }
}

// The composed database goes in place whole or not at all.
TEST_F(ClusterImage, ComposedDatabaseThatCannotBeWrittenLeavesNothing) {
  const std::string folder = dir_.file("split") + "/";
  makeThreeParts(folder);
  fs::create_directories(dir_.file("set"));
  auto image = newImage();
  ASSERT_EQ(image->init(dir_.file("set"), members_).code, 0);
  const std::string target = image->getTempDir() + "rdb.sqlite";
  writeFile(target + "/occupied", "a folder stands where the file goes");

  const ImageResult r = image->createOneRdbForAllZips(folder + "Q_#1.zip");
  EXPECT_EQ(r.code, 23);
  EXPECT_EQ(r.text, target);
  EXPECT_TRUE(image->getRdbFile().empty());
  EXPECT_TRUE(fs::is_directory(target));
  for (const auto& e : fs::directory_iterator(image->getTempDir()))
    EXPECT_EQ(e.path().filename().string().find("rdb.sqlite."), std::string::npos) << e.path();
}

}  // namespace
}  // namespace ClusterImageTest
