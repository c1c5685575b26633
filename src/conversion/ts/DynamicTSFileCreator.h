#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "conversion/base/ConversionFileListener.h"
#include "conversion/base/DynamicFileCreator.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/base/IIsochronousChannelsTarget.h"
#include "messages/most/StreamingDataAnalyser.h"

class MessageBase;

// The writer behind the conversion format "TS". Which MOST150 stream channels carry packets,
// and of which size, shows only in the recorded bytes, so this writer writes no file of its
// own: it feeds every stream data record (MOST150 kind 3) and every stream allocation (kind 32)
// to its analyser, and creates one TSFile for each channel label in which the analyser has
// found a packet stream, announcing it to its DynamicFileCreator listeners, who own it from
// then on. The analyser is shared with those writers, which take the packets out of it.
//
// A label gets at most one writer per creator, even when its channel is allocated again.
// Channels in which no packet size fits get no writer: their bytes are dropped and no longer
// collected. Without a listener there is nobody to hand a writer to: a packet channel's bytes
// are dropped the same way, so they do not pile up.
//
// Its own output stays empty: open creates no file, hasData is always false, so the wrapper
// around it never produces a file. A record with the MOST150 ID that is no readable MOST150
// record is reported to the ConversionFileListeners as an invalid message; MOST150 records of
// other kinds are skipped.
//
// Life: constructed -> the isochronous channel widths set -> listeners added -> open -> write
// ... -> close, on the converting thread only.
class DynamicTSFileCreator : public ostrelin::IConversionFile,
                             public DynamicFileCreator,
                             public ostrelin::IIsochronousChannelsTarget {
 public:
  DynamicTSFileCreator();
  ~DynamicTSFileCreator() override;
  DynamicTSFileCreator(const DynamicTSFileCreator&) = delete;
  DynamicTSFileCreator& operator=(const DynamicTSFileCreator&) = delete;

  // Remembers the name; no file is created.
  bool open(const std::string& path) override;
  bool close() override;
  uint64_t getFileSize() const override { return 0; }
  bool hasData() const override { return false; }
  void write(const MessageBase& message) override;
  void setTimeZone(const std::string& timeZone) override { timeZone_ = timeZone; }
  void setTimeSpan(uint64_t begin, uint64_t end) override {
    spanBegin_ = begin;
    spanEnd_ = end;
  }
  uint64_t getFirstTimeStamp() const override { return 0; }
  uint64_t getLastTimeStamp() const override { return 0; }
  const IFormatInfo& getFormatInfo() const override { return formatInfo_; }
  // The listeners hear of records that cannot be read.
  void addListener(ostrelin::ConversionFileListener* listener) override;
  void removeListener(ostrelin::ConversionFileListener* listener) override;
  using DynamicFileCreator::addListener;
  using DynamicFileCreator::removeListener;

  // The client's isochronous MOST150 channel widths: decimal numbers separated by ",".
  void setIsochronousChannels(const std::string& widths) override;

  StreamingDataAnalyser& getAnalyser() { return *analyser_; }
  const std::set<uint16_t>& getCreatedLabels() const { return createdLabels_; }
  const std::string& getFileName() const { return fileName_; }
  bool isOpen() const { return opened_; }
  const std::string& getTimeZone() const { return timeZone_; }
  uint64_t getTimeSpanBegin() const { return spanBegin_; }
  uint64_t getTimeSpanEnd() const { return spanEnd_; }

 private:
  // Creates and announces the writers of newly found packet channels and ends the collection
  // of channels that carry no packets.
  void handleReadyChannels();
  void reportInvalidMessage(const MessageBase& message);

  // Shared with every TSFile made here, so that none of them depends on the creator's life.
  std::shared_ptr<StreamingDataAnalyser> analyser_;
  FormatInfo formatInfo_;
  std::set<uint16_t> createdLabels_;
  std::string fileName_;
  std::string timeZone_;
  uint64_t spanBegin_ = 0;
  uint64_t spanEnd_ = 0;
  bool opened_ = false;
  std::vector<ostrelin::ConversionFileListener*> listeners_;
};

// The factory of the format "TS": a new creator, owned by the caller.
ostrelin::IConversionFile* createDynamicTSFileCreator();
