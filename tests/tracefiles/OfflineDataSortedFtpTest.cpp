/*
 * Runs a sorted folder set against the simulated logger's FTP server and checks what it stores,
 * lists and reports for camera blocks. The fixture opens the set and hands it one connection up
 * front; each test then places a file on the server, builds the matching row, and asks the set to
 * fetch it by host and port. The set stays open throughout, so results are looked for in its
 * temporary folder and its in-memory rows, not in a finished set or its database.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/ChannelMapping.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/ftp/FtpTimeouts.h"
#include "messages/core/BusTypeNames.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/ReferenceDb.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"
#include "tracefiles/OfflineDataSorted.h"

namespace OfflineDataSortedFtpTest {
namespace {

namespace fs = std::filesystem;
using simlogger::SimLoggerWithFtp;
using testsupport::TempDir;

const std::string kCameraFolder = "/var/opt/ostrelin/data/camera/";

// Camera blocks of a sorted set fetched from the simulated logger's FTP server.
class SortedSetFtp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before anything that can fail, because gtest runs TearDown even after a fatal failure
    // in SetUp and would otherwise put back unset values.
    saved_ = ftpTimeouts();
    setFtpTimeouts(FtpTimeouts{1, 1, 1});
    fs::create_directories(dir_.path() / "tmp");
    set_ = std::make_unique<OfflineDataSorted>(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion,
                                               "00000", 100, 100);
    ASSERT_TRUE(set_->create(dir_.file("set"), dir_.file("tmp"), false));
    ASSERT_TRUE(set_->addFtpConnection(settings()));
  }
  void TearDown() override { setFtpTimeouts(saved_); }

  FtpConnectionSettings settings() {
    return FtpConnectionSettings("127.0.0.1", testsupport::FtpTestServer::kUser, testsupport::FtpTestServer::kPassword,
                                 rig_.ftp().port(), "", 0);
  }
  // A camera file on the logger and its row.
  RdbTraceBlock put(const std::string& name, const std::string& content, uint64_t rowSize) {
    // The row's size is given apart from the content, so a test can make the two disagree.
    testsupport::writeFile(rig_.ftp().local(kCameraFolder + name), content);
    RdbTraceBlock block;
    block.LoggerModuleName = std::string("camera");
    block.FilePath = std::string("camera/");
    block.FileName = name;
    block.DataFileSize = rowSize;
    return block;
  }
  // The set is never closed here, so its files still lie under "set.tmp" rather than "set".
  fs::path stored(const std::string& name) const { return dir_.path() / "set.tmp" / "data" / "camera" / name; }

  // Members are destroyed in reverse order: the set goes first, while the logger it is connected
  // to and the folder it writes in still exist.
  TempDir dir_;
  SimLoggerWithFtp rig_{""};
  FtpTimeouts saved_;
  std::unique_ptr<OfflineDataSorted> set_;
};

TEST_F(SortedSetFtp, BlockIsFetchedWithTheConnectionOfItsLogger) {
  const RdbTraceBlock block = put("v_Cam2_1.avi", "camera bytes", 12);
  ChannelMapping mapping;
  // Camera 2 maps to 5, so "v_Cam2_1.avi" on the logger has to arrive as "v_Cam5_1.avi".
  mapping.addMapping(BUSID_CAMERA, 2, 5);
  ASSERT_TRUE(set_->addUnsortableRemoteBlock(kCameraFolder + "v_Cam2_1.avi", block, "127.0.0.1",
                                             static_cast<int32_t>(rig_.ftp().port()), mapping));
  EXPECT_EQ(testsupport::readFile(stored("v_Cam5_1.avi")), "camera bytes");
  ASSERT_EQ(set_->getTraceBlocks().size(), 1u);
  EXPECT_EQ(set_->getTraceBlocks()[0].DataBaseEntryId, 1u);

  // No kept connection to that port: nothing happens and no code is set.
  std::string path;
  EXPECT_FALSE(set_->addUnsortableRemoteBlock(kCameraFolder + "v_Cam2_1.avi", block, "127.0.0.1", 1, mapping));
  EXPECT_EQ(set_->getLastError(path), 0u);
}

// A transfer that brings fewer bytes than the row says is fetched once more after a
// connection check, and then fails with code 10; with the logger gone the check fails and
// the code is 6. Nothing is stored either way.
TEST_F(SortedSetFtp, ShortOrFailedTransfersAreReported) {
  const ChannelMapping none;
  // The server holds 10 bytes where the row claims 500.
  const RdbTraceBlock shortBlock = put("short_Cam1.avi", "only ten b", 500);
  std::string path;
  EXPECT_FALSE(set_->addUnsortableRemoteBlock(kCameraFolder + "short_Cam1.avi", shortBlock, "127.0.0.1",
                                              static_cast<int32_t>(rig_.ftp().port()), none));
  EXPECT_EQ(set_->getLastError(path), 10u);
  EXPECT_EQ(path, kCameraFolder + "short_Cam1.avi");
  size_t retrievals = 0;
  for (const std::string& command : rig_.ftp().commands()) {
    if (command.rfind("RETR", 0) == 0) ++retrievals;
  }
  // No other block has been fetched in this test yet, so both retrievals belong to the short one.
  EXPECT_EQ(retrievals, 2u);

  // Size and content agree at 10 bytes, which leaves the closed server as the reason for the
  // failure.
  const RdbTraceBlock gone = put("gone_Cam1.avi", "0123456789", 10);
  rig_.ftp().setDown(testsupport::FtpDown::Close);
  EXPECT_FALSE(set_->addUnsortableRemoteBlock(kCameraFolder + "gone_Cam1.avi", gone, "127.0.0.1",
                                              static_cast<int32_t>(rig_.ftp().port()), none));
  EXPECT_EQ(set_->getLastError(path), 6u);
  EXPECT_TRUE(set_->getTraceBlocks().empty());
  EXPECT_FALSE(fs::exists(stored("short_Cam1.avi")));
  EXPECT_FALSE(fs::exists(stored("gone_Cam1.avi")));
}

}  // namespace
}  // namespace OfflineDataSortedFtpTest
