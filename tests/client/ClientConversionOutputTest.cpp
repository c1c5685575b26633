// The client's members that write a conversion's output files: its settings decide the splits,
// its listeners hear the files opened and renamed, its cancel flag keeps unfinished files from
// final names, and temporary files still there go with the client. Files of the ASCII trace
// writer are read back by python-can.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/KRNXClient.h"
#include "client/LibraryStartup.h"
#include "client/ListenerTestHost.h"
#include "client/OutputFormatRegistration.h"
#include "client/base/ClientLanguage.h"
#include "client/base/LibraryTempFolder.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "rdb/RdbWrapper.h"
#include "support/OutputFilesSupport.h"
#include "support/TempDir.h"

namespace ClientConversionOutputTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kHour = 3600 * kSecond;
constexpr uint64_t T0 = 1700000000 * kSecond;  // 2023-11-14 22:13:20 UTC

using outputfilestest::canFrame;
using outputfilestest::filesIn;
using outputfilestest::framesOf;

std::vector<std::string> finalNames(const std::string& folder) {
  std::vector<std::string> names = filesIn(folder);
  names.erase(std::remove_if(names.begin(), names.end(), outputfilestest::isTemporaryName), names.end());
  return names;
}

class ClientConversionOutput : public ::testing::Test {
 protected:
  ClientConversionOutput() {
    static std::once_flag once;
    std::call_once(once, [] { libraryStartup(); });
    registerOutputFormats();
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
    LibraryTempFolder::set(dir.str() + "/lib/");
    client = KRNXClient::create("");
    client->session().settings().setConvertedFilesInSubDirsActive(0);
    client->addListener(&listener);
  }
  ~ClientConversionOutput() override {
    conversion.reset();
    if (client != nullptr) release();
    LibraryTempFolder::set("");
  }
  void release() {
    client->removeListener(&listener);
    client->release();
    client = nullptr;
  }

  // CAN channel 1 into the ASCII trace format, one writer per span, owned by the client.
  void convert(const std::vector<ConversionSpan>& spans) {
    conversion = std::make_unique<outputfilestest::SpanConversion>(out.str(), "CANOE", spans, "UTC0",
                                                                   client->session().settings(), client);
  }
  TraceFileManager& manager() { return *conversion->manager; }
  void route(const std::vector<ConversionSpan>& spans, uint64_t t) {
    client->writeMessageToSpanFiles(canFrame(t), spans, manager(), conversion->closed, conversion->nextSplit, "UTC0");
  }
  std::vector<std::string> heard() {
    std::vector<std::string> lines;
    for (const std::string& line : log.take())
      if (line.rfind("A onStatusText ", 0) == 0) lines.push_back(line.substr(15));
    return lines;
  }

  TempDir dir;
  TempDir out;
  listenertest::EventLog log;
  listenertest::RecordingListener listener{"A", log};
  KRNXClient* client = nullptr;
  std::unique_ptr<outputfilestest::SpanConversion> conversion;
};

TEST_F(ClientConversionOutput, TheClientsMidnightSettingSplitsAndItsListenersHearEveryFile) {
  client->session().settings().setMidnightSplittingActive(1);
  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, T0, T0 + 48 * kHour, 0}};
  convert(spans);
  const std::vector<uint64_t> day1 = {T0, T0 + kSecond};
  const std::vector<uint64_t> day2 = {T0 + 2 * kHour};  // past midnight UTC
  for (uint64_t t : day1) route(spans, t);
  for (uint64_t t : day2) route(spans, t);
  ASSERT_TRUE(client->closeTraceFiles(manager().getTraceFiles()));

  const std::vector<std::string> names = filesIn(out.str());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(framesOf(dir, out.file(names[0])), day1);
  EXPECT_EQ(framesOf(dir, out.file(names[1])), day2);
  // Opened, split (renamed and opened again), renamed at the end.
  const std::vector<std::string> texts = heard();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].rfind("New output trace file: " + out.str() + "/tmp_krnx_trace_", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind("Close and rename converted file:\nOld name: ", 0), 0u) << texts[1];
  EXPECT_NE(texts[1].find("\nNew name: " + out.file(names[0])), std::string::npos) << texts[1];
  EXPECT_EQ(texts[2].rfind("New output trace file: ", 0), 0u) << texts[2];
  EXPECT_NE(texts[3].find("\nNew name: " + out.file(names[1])), std::string::npos) << texts[3];
  EXPECT_EQ(client->temporaryOutputFiles().size(), 2u);
}

TEST_F(ClientConversionOutput, ACancelledConversionLeavesNoFinalNameAndTheClientTakesItsLeftovers) {
  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, T0, T0 + 10 * kSecond, 0},
                                             {ConversionSpan::TIME, T0 + 20 * kSecond, T0 + 30 * kSecond, 0}};
  convert(spans);
  route(spans, T0 + kSecond);
  route(spans, T0 + 21 * kSecond);
  // Span 0 ended and was renamed.
  ASSERT_EQ(finalNames(out.str()).size(), 1u);
  const std::string finished = out.file(finalNames(out.str())[0]);
  // The writer asks its owner to close its file when it wants a new one: after the cancel that
  // file is discarded too.
  client->setConversionAborted();
  ConversionFileWrapper* open = manager().getTraceFiles().at(1);
  open->onNewFileRequired();
  EXPECT_EQ(finalNames(out.str()), std::vector<std::string>{fs::path(finished).filename().string()});
  ASSERT_TRUE(client->closeTraceFiles(manager().getTraceFiles()));
  EXPECT_EQ(filesIn(out.str()), std::vector<std::string>{fs::path(finished).filename().string()});

  // A temporary file left behind (a writer that never finished) goes with the client.
  ASSERT_TRUE(client->openTempTraceFile(manager().getTraceFiles().at(0)));
  const std::string leftover = manager().getTraceFiles().at(0)->getFileName();
  manager().getTraceFiles().at(0)->close();
  ASSERT_TRUE(fs::exists(leftover));
  conversion.reset();
  release();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(finished));
}

}  // namespace
}  // namespace ClientConversionOutputTest
