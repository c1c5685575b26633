// The library-wide settings behind the exported interface, reached from inside the library.
#include <gtest/gtest.h>

#include <KRNXClientLib/KRNXClientLib.h>

#include <filesystem>
#include <regex>
#include <string>

#include "client/DataEncryption.h"
#include "client/LibraryStartup.h"
#include "common/LibraryVersion.h"
#include "platform/StructuredExceptionWrapper.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

// The library names its crash records at start-up: a guarded operation that meets a fault gets
// a record in the library's temporary folder, named by version and UTC time, instead of an
// empty path.
TEST(LibraryExports, StartUpNamesCrashRecordsInTheTemporaryFolder) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv tmp("TMPDIR", dir.str());
  libraryStartup();
  const std::string path = writeMiniDump(nullptr);
  libraryShutdown();
  ASSERT_FALSE(path.empty());
  const std::filesystem::path record(path);
  EXPECT_TRUE(std::regex_match(record.filename().string(), std::regex("VL_" + std::regex_replace(libraryVersion(), std::regex("\\."), "\\.") +
                                                                  R"(_\d{8}_\d{6}\.dmp)"))) << path;
  EXPECT_EQ(record.parent_path().parent_path(), dir.path());
  EXPECT_TRUE(std::filesystem::is_regular_file(record));
}

// The key value 0 stands for the default key, a setting: replacing it changes what 0 means, 0
// itself is refused as a default, and the delivered value comes back on reset.
TEST(LibraryExports, DefaultKeyIsASetting) {
  const uint64_t delivered = DataEncryption::deliveredDefaultKeyValue();
  const std::string plain = "stored password";
  EXPECT_EQ(std::string(encryptData(plain.c_str(), 0)), std::string(encryptData(plain.c_str(), delivered)));

  const uint64_t own = 0x1122334455667788ULL;
  ASSERT_TRUE(DataEncryption::setDefaultKeyValue(own));
  const std::string withOwn = encryptData(plain.c_str(), 0);
  EXPECT_EQ(withOwn, std::string(encryptData(plain.c_str(), own)));
  EXPECT_EQ(std::string(decryptData(withOwn.c_str(), 0)), plain);
  EXPECT_FALSE(DataEncryption::setDefaultKeyValue(0));
  EXPECT_EQ(DataEncryption::defaultKeyValue(), own);

  DataEncryption::resetDefaultKeyValue();
  EXPECT_EQ(std::string(encryptData(plain.c_str(), 0)), std::string(encryptData(plain.c_str(), delivered)));
}
