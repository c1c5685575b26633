#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "conversion/converter/ConverterWriters.h"
#include "formats/asc/CANoeFile.h"

// The ASC writer as the message converter holds it: the converter asks only for the line of one
// message, so nothing is ever opened or written; the settings it passes (time zone, measurement
// start as time span, pseudo messages) reach the writer's line builders.
class CANoeConversionLines final : public ostrelin::IAscConversionFile {
 public:
  CANoeConversionLines() = default;

  std::string buildLine(const MessageBase& message) override { return file_.formatLine(message); }

  void setAnalogToCanPseudoSettings(const AnalogToCANPseudoSettings& settings) override {
    file_.setAnalogToCanPseudoSettings(settings);
  }
  void setCanPseudoMsgSettings(const CANPseudoMsgSettings& settings) override { file_.setCanPseudoMsgSettings(settings); }

  bool open(const std::string& path) override { return file_.open(path); }
  bool close() override { return file_.close(); }
  uint64_t getFileSize() const override { return file_.getFileSize(); }
  bool hasData() const override { return file_.hasData(); }
  void write(const MessageBase& message) override { file_.write(message); }
  void setTimeZone(const std::string& timeZone) override { file_.setTimeZone(timeZone); }
  // The converter's measurement start: its lines have no date line, so they count from the
  // start itself, not from its whole second as a file's lines do.
  void setTimeSpan(uint64_t begin, uint64_t /*end*/) override { file_.setLineTimeZero(begin); }
  uint64_t getFirstTimeStamp() const override { return file_.getFirstTimeStamp(); }
  uint64_t getLastTimeStamp() const override { return file_.getLastTimeStamp(); }
  const IFormatInfo& getFormatInfo() const override { return file_.getFormatInfo(); }
  void addListener(ostrelin::ConversionFileListener* listener) override { file_.addListener(listener); }
  void removeListener(ostrelin::ConversionFileListener* listener) override { file_.removeListener(listener); }

  CANoeFile& file() { return file_; }

 private:
  CANoeFile file_;
};

// A new ASC writer for a message converter's ConverterWriters::asc.
inline std::unique_ptr<ostrelin::IAscConversionFile> makeAscConversionLines() {
  return std::make_unique<CANoeConversionLines>();
}
