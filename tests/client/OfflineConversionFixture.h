#pragma once

// What the conversion tests through the client share: a client initialised from the offline
// data set of one logger (mainboard number kMainboard), heard by a recording listener, with a
// registered conversion set and a target folder; a recording written on the simulated logger and
// downloaded becomes the client's trace blocks. For programs that define KRNX_QDTWRITE_SCRIPT
// and KRNX_QDTREAD_SCRIPT.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "common/DiskSpaceCheck.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/DeviceInterface.h"
#include "platform/Process.h"
#include "rdb/RdbWrapper.h"
#include "support/ConversionOfSet.h"
#include "support/MixedRecording.h"

namespace clienttest {

// The mainboard number of the offline data set's logger.
constexpr int32_t kMainboard = 77;

using mixedrec::hexOf;

// The text's lines without the empty ones.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// What a program prints (standard output, then standard error unless left out), run with its
// arguments.
inline std::string outputOf(const std::vector<std::string>& arguments, bool withStandardError = true) {
  platform::ProcessOptions options;
  options.arguments = arguments;
  options.timeout = std::chrono::seconds(120);
  const platform::ProcessResult result = platform::runProcess(options);
  return result.standardOutput + (withStandardError ? result.standardError : std::string());
}

// The lines a reader script of ours prints for a file; the reader must succeed.
inline std::vector<std::string> scriptLines(const testsupport::TempDir& dir, const std::string& script,
                                            const std::string& file) {
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, "'" + script + "' '" + file + "'", &output), 0) << output;
  return lines(output);
}

class OfflineConversion : public offlineset::ConversionOfSet {
 protected:
  void SetUp() override {
    offlineset::ConversionOfSet::SetUp();
    startLibrary();
    registerOutputFormats();
    LibraryTempFolder::set(dir_.str() + "/lib/");
    client_ = std::make_unique<ClientHandle>();
    const std::string set = clustertest::makeMemberFolderSet(dir_.str() + "/member/", std::to_string(kMainboard),
                                                             "4.2.0.901", 1, {}, 2);
    const std::map<std::string, std::string> etc = configuration();
    if (!etc.empty()) {
      std::filesystem::remove_all(set + "etc");
      for (const auto& [name, text] : etc) testsupport::writeFile(set + "etc/" + name, text);
    }
    ASSERT_EQ(client().setOfflineData(set.c_str()), 1);
    ASSERT_EQ(client().initialize(), 1) << lastError();
    settings().setConvertedFilesInSubDirsActive(0);
    krnx().addListener(&listener);
    krnx().addPrivateListener(&listener);
    set_ = ConversionSetRegistry::create();
    target = dir_.str() + "/out";
  }
  void TearDown() override {
    ConversionSetRegistry::free(set_);
    if (client_) {
      krnx().removeListener(&listener);
      krnx().removePrivateListener(&listener);
    }
    client_.reset();
    LibraryTempFolder::set("");
    setFreeDiskSpaceFunction({});
    offlineset::ConversionOfSet::TearDown();
  }

  // The logger's configuration files by name; none keeps the set's whole configuration.
  virtual std::map<std::string, std::string> configuration() const { return {}; }

  IKRNXClient& client() { return client_->client(); }
  KRNXClient& krnx() { return **client_; }
  ClientPropertiesWrapper& settings() { return krnx().session().settings(); }
  RdbWrapper& rdb() { return *krnx().session().deviceInterface()->getRdbWrapper(); }
  std::string lastError() { return clienttest::lastError(client()); }

  // The blocks on the logger (module "<module>Logger0"), downloaded, as the client's trace
  // blocks: the rows carry the recording logger's mainboard number, as the reference database's
  // reading gives them, and the zone when one is given. Into *rows the rows as the client has them.
  // describe names the channels each row recorded, as the logger's reference database does:
  // the client's selection of blocks goes by them.
  void offerBlocks(const std::vector<offlineset::Block>& blocks, const std::string& module,
                   RdbTraceBlockTbl* rows = nullptr, const std::string& zone = "",
                   const std::function<void(RdbTraceBlock&)>& describe = nullptr) {
    RdbTraceBlockTbl local;
    ASSERT_NO_FATAL_FAILURE(placeAndDownload(blocks, module, &local));
    for (RdbTraceBlock& block : local) {
      block.setMemberIndex(kMainboard);
      if (!zone.empty()) block.TimeZone = RdbText(zone);
      if (describe) describe(block);
    }
    rdb().setTables(local, RdbEventTbl{});
    if (rows != nullptr) *rows = local;
  }

  listenertest::EventLog events;
  listenertest::RecordingListener listener{"host", events};
  std::unique_ptr<ClientHandle> client_;
  ConversionSet* set_ = nullptr;
  std::string target;
};

}  // namespace clienttest
