#pragma once

// The writer manager's side of an end-to-end conversion test: a set downloaded from the
// simulated logger (OfflineSetFromLogger) converted by the built-in writers behind their
// wrappers, as the client's conversion loop drives them. For programs that also link the client
// and the writer manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/OutputFormatRegistration.h"
#include "client/base/ClientLanguage.h"
#include "conversion/base/ConversionFileListener.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "support/LoggerImage.h"
#include "support/OfflineSetFromLogger.h"

namespace offlineset {

// What the writers report besides their files. A refused message reads "FORMAT id N", with
// " at TIME" when withTimes is set.
struct WriterReports : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    invalid.push_back(formatId + " id " + std::to_string(message.getMessageId()) +
                      (withTimes ? " at " + std::to_string(message.getTimeStamp()) : std::string()));
  }
  void onMarker(uint16_t number) override { markers.push_back(number); }
  void onNewFileRequired() override { ++newFiles; }
  int32_t onFileExists(const std::string&) override { return 0; }

  bool withTimes = false;
  std::vector<std::string> invalid;
  std::vector<uint16_t> markers;
  int newFiles = 0;
};

// One conversion of the set: its writer manager and what its writers reported.
struct Conversion {
  WriterReports reports;  // declared before the manager: its writers report here
  std::unique_ptr<TraceFileManager> manager;

  ConversionFileContainer& files() { return manager->getTraceFiles(); }

  // The manager's writers for the set in folder, each reporting here and writing in zone.
  void createFiles(const ConversionSet& set, const std::string& folder, const std::string& zone = "UTC0") {
    ASSERT_TRUE(manager->createTraceFiles(set, folder)) << manager->getLastError().second;
    for (size_t p = 0; p < files().size(); ++p) {
      files().at(p)->addListener(&reports);
      files().at(p)->setTimeZone(zone);
    }
  }

  // The conversion loop's step: the message to the writers of its channel, a marker to every
  // writer; a writer is opened by the first message that reaches it.
  void write(const MessageBase& message) {
    std::vector<ConversionFileWrapper*> targets;
    if (const ConversionFileContainer* channelFiles =
            manager->findChannelFiles(0, static_cast<uint64_t>(message.getChannelKey())))
      for (size_t p = 0; p < channelFiles->size(); ++p) targets.push_back(channelFiles->at(p));
    if (message.getMessageId() == MSGID_MARKER)
      for (size_t p = 0; p < files().size(); ++p)
        if (std::find(targets.begin(), targets.end(), files().at(p)) == targets.end()) targets.push_back(files().at(p));
    for (ConversionFileWrapper* wrapper : targets) {
      if (!wrapper->isOpen()) {
        ASSERT_TRUE(wrapper->openTemporaryFile()) << wrapper->getLastError().second;
      }
      wrapper->write(message);
    }
  }

  // Every writer's file under its final name; into *finalNames the names in the manager's order.
  void finish(std::vector<std::string>* finalNames) {
    finalNames->clear();
    for (size_t p = 0; p < files().size(); ++p) {
      std::string finalName;
      ASSERT_TRUE(files().at(p)->renameToFinalName(finalName)) << files().at(p)->getLastError().second;
      finalNames->push_back(finalName);
    }
  }
};

// The fixture of conversions through the built-in writers, with the client's texts in English.
class ConversionOfSet : public OfflineSetFromLogger {
 protected:
  void SetUp() override {
    OfflineSetFromLogger::SetUp();
    registerOutputFormats();
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  }
};

}  // namespace offlineset
