#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion/base/DynamicFileCreatorListener.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/ts/DynamicTSFileCreator.h"
#include "conversion/ts/TSFile.h"

class MessageBase;

namespace tstest {

// Plays the writer manager's part for one creator made by the format's factory: registers
// through the creator's DynamicFileCreator side, owns every writer announced, opens it as
// "stream_<label>.ts" in the folder, and hands every message to the creator and then to the
// announced writers, walking the list by position so that a writer announced during a write
// gets that message too.
class StreamConversion : public DynamicFileCreatorListener {
 public:
  struct Announcement {
    ostrelin::IConversionFile* creator;
    TSFile* writer;
    uint16_t label;
  };

  explicit StreamConversion(std::string folder, bool listen = true);
  ~StreamConversion();

  void onFileCreated(ostrelin::IConversionFile* creator, ostrelin::IConversionFile* created) override;

  void write(const MessageBase& message);
  template <typename Record>
  void writeAll(const std::vector<Record>& records) {
    for (const Record& r : records) write(r);
  }
  // Closes every announced writer; false when one fails.
  bool closeAll();

  DynamicTSFileCreator& creator() { return *creator_; }
  StreamingDataAnalyser::StreamingChannel* channel(uint16_t label);
  std::string fileOf(uint16_t label) const;

  std::vector<Announcement> announcements;

 private:
  std::string folder_;
  std::unique_ptr<DynamicTSFileCreator> creator_;
  std::vector<std::unique_ptr<ostrelin::IConversionFile>> writers_;
  std::vector<ostrelin::IConversionFile*> chain_;
};

}  // namespace tstest
