// The library as a whole: its start-up and the version check of the client library, the plain
// exports' refusal of handles that are not live objects, the language of the error texts, the
// C listener tables, and the shared library's dynamic symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "client/base/ClientLanguage.h"
#include "streaming/KRNXStreaming.h"
#include "streaming/StreamingLibrary.h"
#include "support/LogCapture.h"

namespace {

TEST(StreamingLibrary, VersionsCompareByTheirFirstThreeNumbers) {
  const struct {
    const char* a;
    int result;
  } cases[] = {{"5.0.4.1002", 0}, {"5.0.4.999", 0}, {"5.0.4.1", 0}, {"5.0.4", 0}, {"5.0.3.2000", 2},
               {"5.0.3.9999", 2}, {"5.1", 1},       {"6.0", 1},     {"5.0", 2},   {"", 2},
               {" 5.0.5", 1},     {"5.x.4", 0}};  // a part without digits reads as 0
  for (const auto& c : cases) EXPECT_EQ(StreamingLibrary::compareVersions(c.a, "5.0.4.1002"), c.result) << c.a;
}

TEST(StreamingLibrary, AClientLibraryTooOldLeavesTheLibraryUnusable) {
  testsupport::LogCapture log;
  EXPECT_FALSE(StreamingLibrary::startup("5.0.3.9999"));
  EXPECT_TRUE(log.contains("Failed to load streaming lib. Version of depended KRNXClientLib too old, at least "
                           "5.0.4.1002 required"));
  EXPECT_EQ(getKRNXStreamingInterface(0, 1), nullptr);
  // The loaded client library itself is new enough.
  EXPECT_TRUE(StreamingLibrary::startup());
  IKRNXStreaming* streaming = getKRNXStreamingInterface(0, 1);
  ASSERT_NE(streaming, nullptr);
  releaseKRNXStreamingInterface(streaming);
}

class Exports : public ::testing::Test {
 protected:
  Exports() { StreamingLibrary::startup(); }
  ~Exports() override { setLanguageID_SL(1); }
};

TEST_F(Exports, HandlesThatAreNotLiveObjectsAreRefused) {
  IKRNXStreaming* streaming = getKRNXStreamingInterface(0, 0);
  ASSERT_NE(streaming, nullptr);
  releaseKRNXStreamingInterface(streaming);
  testsupport::LogCapture log;
  for (IKRNXStreaming* handle : {static_cast<IKRNXStreaming*>(nullptr), streaming}) {
    EXPECT_FALSE(startDataStreaming(handle));
    EXPECT_FALSE(connectLogger_SL(handle, 0, nullptr));
    EXPECT_EQ(getChannelList(handle), nullptr);
    const StreamingError error = getLastError_SL(handle);
    EXPECT_EQ(error.code, 47);
    addCANIdFilter(handle, 0, 1);
    EXPECT_STREQ(getQDAsciiVersion(handle), "");
  }
  EXPECT_TRUE(log.contains("[startDataStreaming] Not a live streaming object"));
  // The release of a released handle frees nothing and is logged.
  releaseKRNXStreamingInterface(streaming);
  EXPECT_TRUE(log.contains("[releaseKRNXStreamingInterface] Not a live streaming object"));
  releaseKRNXStreamingInterface(nullptr);
  EXPECT_TRUE(log.contains("Released IKRNXStreaming at 0x"));
}

TEST_F(Exports, ErrorTextsFollowTheLanguage) {
  IKRNXStreaming* streaming = getKRNXStreamingInterface(0, 0);
  const struct {
    int32_t language;
    const char* text;
  } cases[] = {{0, "Keine Verbindung zum Datenlogger"}, {1, "Logger not connected"}, {2, ""}};
  for (const auto& c : cases) {
    setLanguageID_SL(c.language);
    EXPECT_FALSE(startDataStreaming(streaming));
    const StreamingError error = getLastError_SL(streaming);
    EXPECT_EQ(error.code, 2);
    EXPECT_STREQ(error.text, c.text);
    const StreamingError none = getLastError_SL(streaming);
    EXPECT_EQ(none.code, 0);
    EXPECT_STREQ(none.text, "");
  }
  releaseKRNXStreamingInterface(streaming);
}

int asciiCalls = 0;
int asText() {
  ++asciiCalls;
  return 1;
}

TEST_F(Exports, CListenerTablesAreAddedAsOftenAsGivenAndRemovedOneAtATime) {
  IKRNXStreaming* handle = getKRNXStreamingInterface(0, 0);
  auto& streaming = *static_cast<KRNXStreaming*>(handle);
  const StreamingListenerFunctions table = {nullptr, nullptr, nullptr, asText, nullptr};
  const StreamingListenerFunctions other = table;
  addPureCStreamingListener(handle, &table);
  addPureCStreamingListener(handle, &table);
  asciiCalls = 0;
  EXPECT_EQ(streaming.forwarder().computeListenerMode(), 1);
  EXPECT_EQ(asciiCalls, 2);
  // A table of the same content at another address is another table.
  removePureCStreamingListener(handle, &other);
  removePureCStreamingListener(handle, &table);
  asciiCalls = 0;
  EXPECT_EQ(streaming.forwarder().computeListenerMode(), 1);
  EXPECT_EQ(asciiCalls, 1);
  removePureCStreamingListener(handle, &table);
  EXPECT_EQ(streaming.forwarder().computeListenerMode(), 0);
  // Outside a delivery no record is being delivered.
  const uint8_t byte = 0;
  EXPECT_EQ(getSourceChannelIDOfMessage(handle, &byte), 0);
  EXPECT_EQ(getTimeStampOfMessage(handle, nullptr), 0u);
  // Tables still added when the object goes are freed with it.
  addPureCStreamingListener(handle, &table);
  releaseKRNXStreamingInterface(handle);
}

TEST(SharedLibrary, ExportsExactlyTheHeadersFunctions) {
  std::set<std::string> declared;
  std::ifstream header(KRNX_STREAMING_HEADER);
  const std::regex declaration("^KRNX_API [^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)[ ]*\\(");
  for (std::string line; std::getline(header, line);) {
    std::smatch match;
    if (std::regex_search(line, match, declaration)) declared.insert(match[1]);
  }
  ASSERT_GE(declared.size(), 50u);
  std::set<std::string> exported;
  FILE* nm = ::popen("nm -D --defined-only '" KRNX_STREAMING_LIBRARY "'", "r");
  ASSERT_NE(nm, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) exported.insert(name);
  }
  ::pclose(nm);
  // Nothing of the folder libraries built in (message factories, log handler, ...) is shared
  // with the client library loaded beside it.
  EXPECT_EQ(exported, declared);
}

}  // namespace
