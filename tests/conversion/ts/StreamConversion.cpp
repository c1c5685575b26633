/*
 * Drives a creator and its writers on behalf of the tests. Each message goes through write to the
 * creator first; if the creator then announces a writer, onFileCreated takes ownership, opens its
 * file and appends it to the list that write is still walking. closeAll ends the run, after which
 * the files can be compared.
 */
#include "StreamConversion.h"

#include <gtest/gtest.h>

#include "conversion/base/DynamicFileCreator.h"

namespace tstest {

StreamConversion::StreamConversion(std::string folder, bool listen) : folder_(std::move(folder)) {
  std::unique_ptr<ostrelin::IConversionFile> made(createDynamicTSFileCreator());
  creator_.reset(dynamic_cast<DynamicTSFileCreator*>(made.release()));
  chain_.push_back(creator_.get());
  if (listen) {
    // Found the way the manager finds it: through the writer interface.
    auto* side = dynamic_cast<DynamicFileCreator*>(static_cast<ostrelin::IConversionFile*>(creator_.get()));
    if (side != nullptr) side->addListener(this);
  }
  creator_->open(folder_ + "/creator.ts");
}

StreamConversion::~StreamConversion() = default;

void StreamConversion::onFileCreated(ostrelin::IConversionFile* creator, ostrelin::IConversionFile* created) {
  writers_.emplace_back(created);
  auto* writer = dynamic_cast<TSFile*>(created);
  const uint16_t label = writer != nullptr ? writer->getChannelLabel() : 0xFFFF;
  announcements.push_back({creator, writer, label});
  chain_.push_back(created);
  EXPECT_TRUE(created->open(fileOf(label)));
}

void StreamConversion::write(const MessageBase& message) {
  // onFileCreated may grow chain_ during this loop, which can invalidate iterators; an index stays
  // usable.
  for (size_t i = 0; i < chain_.size(); ++i) chain_[i]->write(message);
}

bool StreamConversion::closeAll() {
  bool ok = creator_->close();
  // close() stands left of &&, so each writer is closed even after an earlier failure.
  for (auto& writer : writers_) ok = writer->close() && ok;
  return ok;
}

// The pointer leads into the analyser's own table; nullptr means the label is not in it.
StreamingDataAnalyser::StreamingChannel* StreamConversion::channel(uint16_t label) {
  auto found = creator_->getAnalyser().channelTable.find(label);
  return found == creator_->getAnalyser().channelTable.end() ? nullptr : &found->second;
}

std::string StreamConversion::fileOf(uint16_t label) const {
  return folder_ + "/stream_" + std::to_string(label) + ".ts";
}

}  // namespace tstest
