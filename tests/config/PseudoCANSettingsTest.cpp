#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/IniFile.h"
#include "config/AnalogToCANPseudoSettings.h"
#include "config/DigitalToCANPseudoSettings.h"
#include "config/PseudoPortSections.h"
#include "support/TempDir.h"

namespace PseudoCANSettingsTest {
namespace {

using testsupport::TempDir;

IniFile iniOf(const std::string& text) {
  IniFile ini;
  ini.loadFromString(text, true);
  return ini;
}

std::vector<AnalogPortSettings> recordsOf(const AnalogToCANPseudoSettings& group) {
  std::vector<AnalogPortSettings> records;
  for (const auto& [port, record] : group.getAllPortSettings()) records.push_back(record);
  return records;
}

std::vector<DigitalPortSettings> recordsOf(const DigitalToCANPseudoSettings& group) {
  std::vector<DigitalPortSettings> records;
  for (const auto& [port, record] : group.getAllPortSettings()) records.push_back(record);
  return records;
}

// Through a real file, as the client settings save and load it.
TEST(PseudoCANSettings, SaveAndLoadGiveTheSameGroups) {
  TempDir dir;
  AnalogToCANPseudoSettings analog;
  analog.setAnalogToCANPseudoActive(true);
  ASSERT_TRUE(analog.addPortSettings(AnalogPortSettings(true, 0, 0x123, 0, "/data/dbc/analog one.dbc")));
  ASSERT_TRUE(analog.addPortSettings(AnalogPortSettings(false, 255, 0xFFFFFFFFu, 65535, "")));
  ASSERT_TRUE(analog.addPortSettings(AnalogPortSettings(true, 3, 0x80000000u, 1, "b.dbc")));
  DigitalToCANPseudoSettings digital;
  digital.setDigitalToCANPseudoActive(true);
  ASSERT_TRUE(digital.addPortSettings(DigitalPortSettings(true, 1, 0x1FFFFFFF, 2, true)));
  ASSERT_TRUE(digital.addPortSettings(DigitalPortSettings(false, 0, 7, 0, false)));

  IniFile ini;
  ASSERT_TRUE(ini.setInt("", "version", 2));
  ASSERT_TRUE(analog.save(ini));
  ASSERT_TRUE(digital.save(ini));
  const std::string path = dir.file("settings.ini");
  ASSERT_TRUE(ini.saveFile(path));
  IniFile loaded;
  ASSERT_TRUE(loaded.loadFile(path, true));
  // Ports and channels are stored counted from 1.
  EXPECT_EQ(loaded.getString("AnalogPortSettings_#1", "port", ""), "1");
  EXPECT_EQ(loaded.getString("AnalogPortSettings_#1", "CANChannel", ""), "1");
  EXPECT_EQ(loaded.getString("AnalogPortSettings_#3", "port", ""), "65536");
  EXPECT_EQ(loaded.getString("AnalogPortSettings_#3", "CANId", ""), "-1");

  AnalogToCANPseudoSettings analogBack;
  analogBack.load(loaded);
  DigitalToCANPseudoSettings digitalBack;
  digitalBack.load(loaded);
  EXPECT_EQ(recordsOf(analogBack), recordsOf(analog));
  EXPECT_EQ(recordsOf(digitalBack), recordsOf(digital));
  // The flag comes back from where the save put it (it used to be looked for in "General"
  // only, and fell back to false at every start).
  EXPECT_TRUE(analogBack.isAnalogToCANPseudoActive());
  EXPECT_TRUE(digitalBack.isDigitalToCANPseudoActive());
}

TEST(PseudoCANSettings, FlagIsReadFromTheGroupSectionThenGeneral) {
  struct Case {
    const char* text;
    bool current;
    bool expected;
  };
  const Case cases[] = {
      {"[AnalogToCANPseudo]\nwriteAnalogPseudoMessages=true\n", false, true},
      {"[AnalogToCANPseudo]\nwriteAnalogPseudoMessages=false\n[General]\nwriteAnalogPseudoMessages=true\n", true,
       false},
      {"[General]\nwriteAnalogPseudoMessages=1\n", false, true},
      {"[General]\nwriteAnalogPseudoMessages=maybe\n", true, true},
      {"[Other]\nx=1\n", true, true},
      {"[Other]\nx=1\n", false, false},
  };
  for (const Case& c : cases) {
    AnalogToCANPseudoSettings group;
    group.setAnalogToCANPseudoActive(c.current);
    group.load(iniOf(c.text));
    EXPECT_EQ(group.isAnalogToCANPseudoActive(), c.expected) << c.text;
  }
}

TEST(PseudoCANSettings, LoadsVersionOneAndTwoNumbering) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<AnalogPortSettings> expected;
  };
  const std::vector<Case> cases = {
      {"version 1: sections, ports and channels from 0",
       "[AnalogToCANPseudo]\nnumAnalogPorts=2\n"
       "[AnalogPortSettings_#0]\nport=0\nCANChannel=0\nCANId=0x123\nisActive=true\ndbcPath=a.dbc\n"
       "[AnalogPortSettings_#1]\nport=4\nCANChannel=2\nCANId=17\n",
       {AnalogPortSettings(true, 0, 291, 0, "a.dbc"), AnalogPortSettings(false, 2, 17, 4, "")}},
      {"version 2: from 1",
       "version=2\n[AnalogToCANPseudo]\nnumAnalogPorts=1\n"
       "[AnalogPortSettings_#1]\nport=1\nCANChannel=1\nCANId=5\nisActive=TRUE\n",
       {AnalogPortSettings(true, 0, 5, 0, "")}},
      {"missing sections share one default record",
       "version=2\n[AnalogToCANPseudo]\nnumAnalogPorts=3\n",
       {AnalogPortSettings(false, 254, 0xFFFFFFFFu, 65534, "")}},
      {"missing sections, version 1", "[AnalogToCANPseudo]\nnumAnalogPorts=2\n",
       {AnalogPortSettings(false, 255, 0xFFFFFFFFu, 65535, "")}},
      {"the first section of a port wins",
       "version=2\n[AnalogToCANPseudo]\nnumAnalogPorts=2\n"
       "[AnalogPortSettings_#1]\nport=3\nCANId=1\n[AnalogPortSettings_#2]\nport=3\nCANId=2\n",
       {AnalogPortSettings(false, 254, 1, 2, "")}},
      {"a repeated section name: the first one counts",
       "version=2\n[AnalogToCANPseudo]\nnumAnalogPorts=1\n"
       "[AnalogPortSettings_#1]\nport=1\nCANChannel=1\nCANId=1\n[AnalogPortSettings_#1]\nport=9\n",
       {AnalogPortSettings(false, 0, 1, 0, "")}},
      {"section numbers are read as written: #01 is not #1",
       "version=2\n[AnalogToCANPseudo]\nnumAnalogPorts=1\n[AnalogPortSettings_#01]\nport=1\n",
       {AnalogPortSettings(false, 254, 0xFFFFFFFFu, 65534, "")}},
      {"a negative count reads nothing", "[AnalogToCANPseudo]\nnumAnalogPorts=-5\n[AnalogPortSettings_#0]\nport=1\n",
       {}},
      {"no count", "[AnalogPortSettings_#0]\nport=1\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AnalogToCANPseudoSettings group;
    group.addPortSettings(AnalogPortSettings(true, 1, 1, 77, ""));  // replaced by the load
    group.load(iniOf(c.text));
    EXPECT_EQ(recordsOf(group), c.expected);
  }
}

TEST(PseudoCANSettings, DigitalRecordsReadTheirOwnKeys) {
  DigitalToCANPseudoSettings group;
  group.load(iniOf("version=2\n[DigitalToCANPseudo]\nnumDigitalPorts=2\nwriteDigitalPseudoMessages=true\n"
                   "[DigitalPortSettings_#1]\nport=1\nCANChannel=2\nCANId=100\nisActive=1\n"
                   "[DigitalPortSettings_#2]\nport=2\nCANChannel=1\nCANId=101\nisExt=false\n"));
  EXPECT_EQ(recordsOf(group), (std::vector<DigitalPortSettings>{DigitalPortSettings(true, 1, 100, 0, true),
                                                                DigitalPortSettings(false, 0, 101, 1, false)}));
  EXPECT_TRUE(group.isPortActive(0));
  EXPECT_FALSE(group.isPortActive(1));  // its record is inactive
  EXPECT_FALSE(group.isPortActive(2));  // no record
  group.setDigitalToCANPseudoActive(false);
  EXPECT_FALSE(group.isPortActive(0));
  group.clear();
  EXPECT_EQ(group.getPortSettings(0), nullptr);
}

// A count of billions used to loop that often; a port is 16 bits, so no group needs more than
// 65,536 sections.
TEST(PseudoCANSettings, HugeCountsAreCapped) {
  for (const char* count : {"2147483647", "0x7fffffff", "99999999999"}) {
    AnalogToCANPseudoSettings analog;
    analog.load(iniOf(std::string("version=2\n[AnalogToCANPseudo]\nnumAnalogPorts=") + count +
                      "\n[AnalogPortSettings_#70000]\nport=5\n[AnalogPortSettings_#2]\nport=3\n"));
    // Section 2 is within the cap, section 70000 beyond it; the missing ones make one record.
    EXPECT_EQ(recordsOf(analog), (std::vector<AnalogPortSettings>{AnalogPortSettings(false, 254, 0xFFFFFFFFu, 2, ""),
                                                                  AnalogPortSettings(false, 254, 0xFFFFFFFFu, 65534, "")}))
        << count;
    DigitalToCANPseudoSettings digital;
    digital.load(iniOf(std::string("[DigitalToCANPseudo]\nnumDigitalPorts=") + count + "\n"));
    EXPECT_EQ(digital.getAllPortSettings().size(), 1u);
  }
  EXPECT_EQ(PseudoPortSections::readCount(iniOf("[G]\nn=65536\n"), "G", "n"), 65536);
  EXPECT_EQ(PseudoPortSections::readCount(iniOf("[G]\nn=65537\n"), "G", "n"), 65536);
}

TEST(PseudoCANSettings, AddKeepsTheFirstRecordAndRefusesWhatTheFileCannotHold) {
  AnalogToCANPseudoSettings group;
  EXPECT_TRUE(group.addPortSettings(AnalogPortSettings(true, 1, 2, 3, "first.dbc")));
  EXPECT_FALSE(group.addPortSettings(AnalogPortSettings(false, 4, 5, 3, "second.dbc")));
  ASSERT_NE(group.getPortSettings(3), nullptr);
  EXPECT_EQ(group.getPortSettings(3)->dbcPath, "first.dbc");
  for (const char* path : {"a\nb.dbc", "a\rb.dbc", " lead.dbc", "trail.dbc "}) {
    EXPECT_FALSE(group.addPortSettings(AnalogPortSettings(true, 0, 0, 9, path))) << path;
    EXPECT_EQ(group.getPortSettings(9), nullptr);
  }
  // Copies carry flag and records.
  group.setAnalogToCANPseudoActive(true);
  AnalogToCANPseudoSettings copy;
  copy = group;
  EXPECT_TRUE(copy.isPortActive(3));
  group.clear();
  EXPECT_TRUE(group.isAnalogToCANPseudoActive());
  EXPECT_FALSE(group.isPortActive(3));
  EXPECT_TRUE(copy.isPortActive(3));
}

}  // namespace
}  // namespace PseudoCANSettingsTest
