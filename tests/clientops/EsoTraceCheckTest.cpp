// The check before an Eso trace conversion: the chosen Ethernet channels against the Ethernet
// configuration of the backups their blocks were recorded with (zips written by Python's
// zipfile), as one table of runs.
#include "clientops/EsoTraceCheck.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/base/ClientLanguage.h"
#include "device/OfflineSetSupport.h"
#include "rdb/RdbTraceBlock.h"
#include "support/TempDir.h"

namespace EsoTraceCheckTest {
namespace {

namespace fs = std::filesystem;

// Returns one zip entry in the form "path:=content" that makeZip takes. The map sorts the channels
// by number, so the order in which a test lists them has no effect on the XML.
std::string ethernetXml(const std::map<int, std::string>& protocols) {
  std::string body;
  for (const auto& [channel, protocol] : protocols) {
    body += "<EthernetChannel><channelID>" + std::to_string(channel) + "</channelID><protocol>" + protocol +
            "</protocol></EthernetChannel>";
  }
  return "etc/Ethernet.xml:=<?xml version=\"1.0\"?>\n<qdng:EthernetConfiguration>" + body +
         "</qdng:EthernetConfiguration>";
}

// The three texts a recorded block carries: the module with its mainboard number after a bar, the
// recorded channels separated by commas, and the backup names separated by semicolons.
struct Block {
  std::string module;
  std::string ethernet;
  std::string backups;
};

// Stands in for the client around the check: it serves backups from a temporary folder and keeps
// errors, log lines and messages for the test to compare.
class Host : public IEsoTraceCheckHost {
 public:
  Host(const testsupport::TempDir& dir, std::map<std::string, std::vector<std::string>> backups) : dir_(dir) {
    fs::create_directories(dir.file("work"));
    for (const auto& [name, entries] : backups) {
      // A backup with no entries gets no zip and no path. That is how a case such as gone.zip
      // describes a backup that cannot be fetched.
      if (!entries.empty()) paths_[name] = offlineset::makeZip(dir, dir.file("backups/" + name), entries);
    }
  }
  uint32_t mainboardNumberOfModule(const std::string& module) override {
    // Takes the digits behind the bar, so "QLX|101" gives 101. Without a bar, npos + 1 is 0 and
    // the whole text is parsed; stoul throws if that does not begin with a number.
    return static_cast<uint32_t>(std::stoul(module.substr(module.find('|') + 1)));
  }
  bool configBackupPath(uint32_t, const std::string& name, std::string& localPath) override {
    ++fetches;
    const auto found = paths_.find(name);
    // A path is filled in even when the backup is unknown, here a default folder. Only the return
    // value tells whether it can be used.
    localPath = found == paths_.end() ? dir_.file("config") + "/default/" : found->second;
    return found != paths_.end();
  }
  std::string workingFolder() override { return dir_.file("work") + "/"; }
  // Keeps just the latest error, code first, while log lines and messages are collected. The empty
  // string at the end means that no error was set.
  void setLastError(int32_t code, const std::string& text) override { error = std::to_string(code) + " " + text; }
  void logError(const std::string& method, const std::string& text) override { log.push_back(method + ": " + text); }
  void showMessage(int32_t kind, const std::string& text) override {
    messages.push_back(std::to_string(kind) + " " + text);
  }

  std::string error;
  std::vector<std::string> log;
  std::vector<std::string> messages;
  int fetches = 0;

 private:
  // A reference, so the TempDir has to outlive the host; the tests declare it first for that
  // reason.
  const testsupport::TempDir& dir_;
  std::map<std::string, std::string> paths_;
};

// The offset is added to the index for the number shown to the user: index 3 with offset 10 is
// reported as channel #13.
EsoCheckChannel eso(uint32_t logger, uint8_t index, int32_t offset = 0) { return {logger, index, offset, "ESO_TRACE"}; }
EsoCheckChannel other(uint32_t logger, uint8_t index) { return {logger, index, 0, "BLF"}; }

// Fits only the cases with index 3 and offset 10; the line break at the end is part of the
// message.
const std::string kPartly = "Ethernet Channel #13: not all data is logged with EsoTrace protocol.\n";

TEST(EsoTraceCheck, ChosenChannelsAgainstTheirRecordedConfigurations) {
  // The language applies to the whole process and not to one check, so it is set before texts are
  // compared and does not depend on which test ran earlier.
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  const std::string noEso = "43 No EsoTrace data available on chosen channels!";
  // The run stops with error 43 only if no chosen channel can deliver data. A single channel
  // recorded as UDPServer stops it; with a BLF channel beside it, the same finding is only a
  // warning. One backup with EsoTrace and one with Raw also give the warning, whether two blocks
  // name them or one block names both. Where nothing is known, because the backup is missing, the
  // channel was not recorded or the logger is another, the check neither stops nor warns. In
  // "x,,99999,7" only the 7 counts.
  const struct Case {
    const char* name;
    std::vector<EsoCheckChannel> channels;
    std::vector<Block> blocks;
    std::map<std::string, std::vector<std::string>> backups;
    bool stop;
    std::string error;
    std::vector<std::string> messages;
  } cases[] = {
      {"recorded with EsoTrace", {eso(101, 3, 10)}, {{"QLX|101", "3", "b1.zip"}},
       {{"b1.zip", {ethernetXml({{3, "EsoTrace"}})}}}, false, "", {}},
      {"recorded with another protocol only", {eso(101, 3, 10)}, {{"QLX|101", "3", "b1.zip"}},
       {{"b1.zip", {ethernetXml({{3, "UDPServer"}})}}}, true, noEso, {}},
      {"another protocol beside a channel of another format", {eso(101, 3, 10), other(101, 0)},
       {{"QLX|101", "3", "b1.zip"}}, {{"b1.zip", {ethernetXml({{3, "UDPServer"}})}}}, false, "", {"3 " + kPartly}},
      {"a spy socket of the mainboard FPGA, whatever the channel configuration says", {eso(101, 100), other(101, 0)},
       {{"QLX|101", "100", "b1.zip"}},
       {{"b1.zip", {ethernetXml({{100, "EsoTrace"}}), "etc/MainboardV2FPGAE.xml:=<x/>"}}}, false, "",
       {"3 Ethernet Channel #100: EsoTrace protocol on Ethernet-Spy is not supported!\n"}},
      {"spy sockets of an FPGAME board are 100 and 101 only", {eso(101, 102)}, {{"QLX|101", "102", "b1.zip"}},
       {{"b1.zip", {ethernetXml({{102, "EsoTrace"}}), "etc/FPGAME2.xml:=<x/>"}}}, false, "", {}},
      {"two backups, one with EsoTrace", {eso(101, 3, 10)},
       {{"QLX|101", "3", "b1.zip"}, {"QLX|101", "3", "b2.zip"}},
       {{"b1.zip", {ethernetXml({{3, "EsoTrace"}})}}, {"b2.zip", {ethernetXml({{3, "Raw"}})}}}, false, "",
       {"3 " + kPartly}},
      {"blocks of a cluster zip name several backups", {eso(101, 3, 10)}, {{"QLX|101", "3", "b1.zip;b2.zip"}},
       {{"b1.zip", {ethernetXml({{3, "Raw"}})}}, {"b2.zip", {ethernetXml({{3, "EsoTrace"}})}}}, false, "",
       {"3 " + kPartly}},
      {"the chosen channel was not recorded as Ethernet data", {eso(101, 3)}, {{"QLX|101", "5", "b1.zip"}},
       {{"b1.zip", {ethernetXml({{3, "Raw"}, {5, "Raw"}})}}}, false, "", {}},
      {"blocks without Ethernet data name no backup", {eso(101, 3)}, {{"QLX|101", "n/a", "b1.zip"}},
       {{"b1.zip", {ethernetXml({{3, "Raw"}})}}}, false, "", {}},
      {"a backup that cannot be fetched gives no state", {eso(101, 3)}, {{"QLX|101", "3", "gone.zip"}},
       {{"gone.zip", {}}}, false, "", {}},
      {"parts of the Ethernet data that are no number are skipped", {eso(101, 7)}, {{"QLX|101", "x,,99999,7", "b1.zip"}},
       {{"b1.zip", {ethernetXml({{7, "Raw"}})}}}, true, noEso, {}},
      {"another logger's channel of that number", {eso(102, 3)}, {{"QLX|101", "3", "b1.zip"}},
       {{"b1.zip", {ethernetXml({{3, "Raw"}})}}}, false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, because most cases use the name b1.zip with different content.
    testsupport::TempDir dir;
    Host host(dir, c.backups);
    std::vector<RdbTraceBlock> blocks;
    for (const Block& b : c.blocks) {
      RdbTraceBlock block;
      block.LoggerModuleName = b.module;
      block.EthernetData = b.ethernet;
      block.CfgBackupFile = b.backups;
      blocks.push_back(block);
    }
    EsoTraceCheck check(host);
    EXPECT_EQ(check.mustStop(c.channels, {blocks}), c.stop);
    EXPECT_EQ(host.error, c.error);
    EXPECT_EQ(host.messages, c.messages);
    // Each stop has to leave exactly one log line beside the error, and a run that goes on must
    // leave none.
    EXPECT_EQ(host.log.size(), c.error.empty() ? 0u : 1u);
  }
}

TEST(EsoTraceCheck, WarningLinesFollowTheLanguageAndTheChannelOrder) {
  testsupport::TempDir dir;
  // Channel 3 is recorded as Raw and channel 4 as EsoTrace, and the FPGAME file makes 101 a spy
  // socket. So one set of channels has a partial one, a good one and an unsupported one.
  Host host(dir, {{"b1.zip", {ethernetXml({{3, "Raw"}, {4, "EsoTrace"}}), "etc/FPGAME.xml:=<x/>"}}});
  std::vector<RdbTraceBlock> blocks(1);
  blocks[0].LoggerModuleName = "QLX|101";
  blocks[0].EthernetData = "101,3,4";
  blocks[0].CfgBackupFile = "b1.zip";
  ClientLanguage::setLanguageID(ClientLanguage::kGerman);
  EsoTraceCheck check(host);
  // The spy channel is passed first, yet #23 (3 + 20) must come before #121 (101 + 20) in the
  // message. Channel 4 has EsoTrace data, so it gets no line and keeps the run from stopping.
  EXPECT_FALSE(check.mustStop({eso(101, 101, 20), eso(101, 3, 20), eso(101, 4, 20)}, {blocks}));
  // Set back before the comparison, so that tests running later in the same process find English
  // again.
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  // Both warnings arrive in a single message of kind 3, one line each, not as two messages.
  EXPECT_EQ(host.messages, std::vector<std::string>{"3 Ethernet Kanal #23: nicht alle Daten sind mit EsoTrace Protokoll "
                                                    "aufgezeichnet.\nEthernet Kanal #121: Ethernet-Spy unterstuetzt "
                                                    "kein EsoTrace Protokoll!\n"});
}

}  // namespace
}  // namespace EsoTraceCheckTest
