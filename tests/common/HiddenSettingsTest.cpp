#include "common/HiddenSettings.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace HiddenSettingsTest {
namespace {

class HiddenSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { setHiddenSettingsFilePath(dir_.file("hidden.ini")); }
  void TearDown() override { setHiddenSettingsFilePath(""); }
  void write(const std::string& text) { testsupport::writeFile(dir_.file("hidden.ini"), text); }

  testsupport::TempDir dir_;
};

TEST_F(HiddenSettingsFile, MissingFileAndKeysGiveTheDefaults) {
  EXPECT_EQ(getSFPStartDelay(12), 12);
  EXPECT_EQ(getSFPUpperDelayLimit(-1), -1);
  write("other=1\n[SFP]\nsfpStartDelay=99\n");  // only the unnamed section counts
  EXPECT_EQ(getSFPStartDelay(40), 40);
  EXPECT_EQ(getSFPAbortGuardWord(7), 7u);
}

TEST_F(HiddenSettingsFile, EveryReadSeesTheFileAsItIsNow) {
  write("sfpStartDelay=50\nSFPLowerDelayLimit=3\nSFPUpperDelayLimit=200\nSFPDelayStep=4\n");
  EXPECT_EQ(getSFPStartDelay(12), 50);
  EXPECT_EQ(getSFPLowerDelayLimit(8), 3);
  EXPECT_EQ(getSFPUpperDelayLimit(-1), 200);
  EXPECT_EQ(getSFPDelayStep(10), 4);
  write("sfpStartDelay=51\n");
  EXPECT_EQ(getSFPStartDelay(12), 51);
  EXPECT_EQ(getSFPLowerDelayLimit(8), 8);
}

TEST_F(HiddenSettingsFile, GuardWordReadsDecimalAndHexAndRefusesWhatIsNoWord) {
  const struct {
    const char* value;
    uint32_t expected;
  } cases[] = {
      {"0xDEADBEEF", 0xDEADBEEFu}, {"4294967295", 0xFFFFFFFFu}, {"12", 12u},
      {"4294967296", 1u},          {"-1", 1u},                  {"0x12zz", 1u},
  };
  for (const auto& c : cases) {
    write(std::string("SFPAbortGuardWord=") + c.value + "\n");
    EXPECT_EQ(getSFPAbortGuardWord(1), c.expected) << c.value;
  }
}

TEST_F(HiddenSettingsFile, ArchiveExtractLimitInMiBWithItsDefaultForWhatIsNoSize) {
  constexpr uint64_t kDefault = uint64_t{16} << 30;
  EXPECT_EQ(getArchiveExtractLimitBytes(), kDefault);
  const struct {
    const char* value;
    uint64_t expected;
  } cases[] = {{"3", uint64_t{3} << 20}, {"2147483647", uint64_t{2147483647} << 20}, {"0", kDefault}, {"-5", kDefault}};
  for (const auto& c : cases) {
    write(std::string("ArchiveExtractLimitMB=") + c.value + "\n");
    EXPECT_EQ(getArchiveExtractLimitBytes(), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace HiddenSettingsTest
