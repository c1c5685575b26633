// The ASC writer as a conversion gets it: made by the built-in registrations, given the client's
// pseudo-message settings by the writer manager, wrapped, fed, closed and renamed; the file read
// back by python-can.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AscTestSupport.h"
#include "client/OutputFormatRegistration.h"
#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/manager/ManagerTestSupport.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "device/base/ChannelTypeCodes.h"
#include "formats/asc/CANoeFile.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace AscThroughManagerTest {

namespace {

using managertest::FakeImage;
using managertest::SetChannel;
using testsupport::TempDir;
using Messages = std::vector<std::shared_ptr<MessageBase>>;

// 05.03.2021 00:00 UTC and a time in that day.
constexpr uint64_t kMidnight = 1614902400ULL * 1000000ULL;
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42199;
constexpr uint64_t kDay = 86400ULL * 1000000ULL;

TEST(AscThroughManager, TheRegistryMakesTheWriter) {
  registerOutputFormats();
  const auto writer = createOutputFormat("CANOE");
  ASSERT_NE(writer, nullptr);
  EXPECT_NE(dynamic_cast<CANoeFile*>(writer.get()), nullptr);
  EXPECT_TRUE(isMultiChannelFormat("CANOE"));
  EXPECT_EQ(getFormatDescription("CANOE", "en"), "CANoe ASCII Format");
}

TEST(AscThroughManager, PseudoFramesOfTheClientSettingsReachTheFile) {
  registerOutputFormats();
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  TempDir dir;
  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  // Time stamp on channel 3 under 0x200 (hour, minute, second in bytes 0 to 2), trigger on
  // channel 4 under 0x300 (number in bytes 0 and 1).
  settings.setCANPseudoMsgTimeStampProperties(1, 2, 3, 0x200, 0, 8, 16, 24, 32, 40);
  settings.setCANPseudoMsgTriggerProperties(1, 3, 2, 0x300, 0);
  FakeImage image;
  const SetChannel channel{CH_CAN, 1, "CANOE", -1};
  image.addChannel(channel.chType, channel.index, "Bus");
  ConversionSet set;
  managertest::addChannels(set, {channel});
  set.addTimeSpan(kMidnight, kMidnight + kDay, 0);
  set.validate(image);
  DatabaseAssignmentList databases;
  TraceFileManager manager(nullptr, settings, &image, &databases);
  ASSERT_TRUE(manager.createTraceFiles(set, dir.str()));
  ASSERT_EQ(manager.getTraceFiles().size(), 1u);
  ConversionFileWrapper* wrapper = manager.getTraceFiles().at(0);
  wrapper->setTimeZone("UTC0");
  wrapper->setTimeSpan(kMidnight, kMidnight + kDay);

  const Messages messages = {asctest::can(kStamp, 1, 0, 0, 1, 0x1234567, {1, 2, 3}),
                             std::make_shared<MarkerMessage>(0x0102, kStamp + 5),
                             asctest::can(kStamp + 7, 1, 2, 0x40, 2, 0x12, asctest::counting(16))};
  ASSERT_TRUE(wrapper->openTemporaryFile());
  for (const auto& message : messages) wrapper->write(*message);
  std::string name;
  ASSERT_TRUE(wrapper->renameToFinalName(name)) << wrapper->getLastError().second;
  EXPECT_EQ(std::filesystem::path(name).extension(), ".asc");

  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + KRNX_ASCREAD_SCRIPT + "' '" + name + "'", &output);
  EXPECT_EQ(status, 0) << output;
  // 14:07:09 after midnight = 50829 s; the time-stamp frame is dated the whole second.
  EXPECT_EQ(output,
            "msg 50829.000000 2 200 0 0 0 0 0 1 3 0E0709\n"
            "msg 50829.042199 1 1234567 1 0 0 0 0 1 3 010203\n"
            "msg 50829.042204 3 300 0 0 0 0 0 1 2 0201\n"
            "msg 50829.042206 1 12 0 1 1 0 0 0 16 000102030405060708090A0B0C0D0E0F\n");
}

}  // namespace

}  // namespace AscThroughManagerTest
