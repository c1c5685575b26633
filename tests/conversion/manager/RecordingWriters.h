#pragma once

// Writers of the manager tests, registered in the format registry under test ids and under the
// ids of formats whose real writers come later. Each records every call it gets; the journal
// keeps every writer made, in order of creation, and notes when one is destroyed.

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "conversion/base/DynamicFileCreator.h"
#include "conversion/base/IBusChannelNameTarget.h"
#include "conversion/base/IDigitalPseudoCanSettingsTarget.h"
#include "conversion/base/IEsoTraceWriterSettings.h"
#include "conversion/base/IEthernetFilterTarget.h"
#include "conversion/base/IGpsWriterSettings.h"
#include "conversion/base/IIsochronousChannelsTarget.h"
#include "conversion/base/IMdfWriterSettings.h"
#include "conversion/base/IPseudoCanSettingsTarget.h"
#include "conversion/base/IPseudoMessageSettingsTarget.h"
#include "conversion/base/ISerialChannelLimitedWriter.h"
#include "conversion/base/ITimeStampDigitsTarget.h"
#include "conversion/base/TraceFileBase.h"
#include "messages/core/MessageBase.h"

namespace managertest {

// Test ids: a format that takes several channels per file, one that does not, and a writer
// that creates further writers while converting (which get kCreatedFormat).
inline const char* const kMultiFormat = "REC_MULTI";
inline const char* const kSingleFormat = "REC_SINGLE";
inline const char* const kCreatorFormat = "REC_CREATOR";
inline const char* const kCreatedFormat = "REC_CREATED";
// The message ID on which the creator announces a new writer.
constexpr uint16_t kAnnounceId = 0x7E;

// Registers every test format once per process (later calls do nothing).
void registerTestFormats();

// A message of any ID on any channel key, without payload.
class KeyedMessage final : public MessageBase {
 public:
  KeyedMessage(uint16_t messageId, uint64_t timeStamp, int64_t key) : MessageBase(messageId, timeStamp), key_(key) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<KeyedMessage>(*this); }
  bool equals(const MessageBase& other) const override { return &other == this; }
  std::ostream& print(std::ostream& os) const override { return os << getTimeStamp() << " " << key_; }
  int64_t getChannelKey() const override { return key_; }

 private:
  int64_t key_;
};

struct Written {
  uint64_t time = 0;
  int64_t key = 0;
  bool operator==(const Written&) const = default;
};

// Records the writer operations (calls), the messages written (written; one text line each in
// the file) and, for the fakes, the settings given (settings).
class RecordingWriter : public TraceFileBase {
 public:
  explicit RecordingWriter(const std::string& formatId);
  ~RecordingWriter() override;

  bool open(const std::string& path) override;
  bool close() override;
  void write(const MessageBase& message) override;
  void setTimeSpan(uint64_t begin, uint64_t end) override;
  // As the signal writers take a database: loaded into a database of the channel's bus, the
  // answer whether it loaded. A path holding "refuse" is refused unread, as a writer refuses a
  // channel it takes no database for.
  bool addDatabase(int32_t channelType, int32_t channelIndex, const std::string& path) override;

  int serial = 0;  // position in the journal
  std::vector<std::string> calls;
  std::vector<std::string> settings;
  std::vector<Written> written;
};

// Every writer made since the last reset, by serial; null once destroyed.
struct Journal {
  std::vector<RecordingWriter*> writers;
  std::vector<int> destroyed;  // serials in order of destruction
  void reset() {
    writers.clear();
    destroyed.clear();
  }
};
Journal& journal();

// A writer of a format whose real writer comes later: it takes every kind of setting the
// manager hands out and records each. Under "GNLOG" it takes at most 2 serial and 3 Ethernet
// channels; under "ESO_TRACE" its longest path is folder, sub-folder, "\", the longest name
// pattern and ".eso", and what its wrapper hands it is ignored.
class FakeFormatWriter final : public RecordingWriter,
                               public ostrelin::IPseudoCanSettingsTarget,
                               public ostrelin::IDigitalPseudoCanSettingsTarget,
                               public ostrelin::IPseudoMessageSettingsTarget,
                               public ostrelin::IEthernetFilterTarget,
                               public ostrelin::IGpsWriterSettings,
                               public ostrelin::ISerialChannelLimitedWriter,
                               public ostrelin::IEsoTraceWriterSettings,
                               public ostrelin::IMdfWriterSettings,
                               public ostrelin::IBusChannelNameTarget,
                               public ostrelin::ITimeStampDigitsTarget,
                               public ostrelin::IIsochronousChannelsTarget {
 public:
  using RecordingWriter::RecordingWriter;

  void setAnalogToCanPseudoSettings(const AnalogToCANPseudoSettings& settings) override;
  void setCanPseudoMsgSettings(const CANPseudoMsgSettings& settings) override;
  void setDigitalToCanPseudoSettings(const DigitalToCANPseudoSettings& settings) override;
  void setMostPseudoMsgSettings(const MOSTPseudoMsgSettings& settings) override;
  void setFlexRayPseudoMsgSettings(const FlexRayPseudoMsgSettings& settings) override;
  void setEthernetFilters(const EthernetConversionFilter& filters) override;
  void setGpsWriterSettings(const ostrelin::GpsWriterSettings& settings) override;
  bool registerChannel(const Channel& channel) override;
  void setUp(const ostrelin::EsoTraceSetup& setup) override;
  std::string getLongestOutputPath(const std::string& subFolder) const override;
  void setMarkerSource(const std::vector<uint32_t>* /*markers*/) override {}
  void setOutputNameSet(std::set<std::string>* /*names*/) override {}
  void addChannel(const Channel& /*channel*/) override {}
  void setSource(const std::string& /*host*/, int32_t /*port*/) override {}
  const std::string& getPrefix() const override { return esoPrefix_; }
  void addFile(const std::string& /*dayFolder*/, const std::string& /*path*/) override {}
  void finishStreams() override {}
  void setLoggerName(const std::string& loggerName) override;
  void setOutputFolder(const std::string& folder) override;
  void setClientProperties(const IClientProperties* properties) override;
  void setMainboardNumber(uint32_t mainboardNumber) override;
  void addBusChannelName(int64_t channelKey, const std::string& name) override;
  void setTimeStampFractionDigits(int32_t digits) override;
  void setIsochronousChannels(const std::string& widths) override;

 private:
  int serialChannels_ = 0;
  int ethernetChannels_ = 0;
  ostrelin::EsoTraceSetup eso_;
  std::string esoPrefix_ = "[ESO]";
};

// Announces a new RecordingWriter of kCreatedFormat on every message of kAnnounceId, before it
// records the message itself.
class CreatingWriter final : public RecordingWriter, public DynamicFileCreator {
 public:
  CreatingWriter();
  void write(const MessageBase& message) override;
  using DynamicFileCreator::addListener;
  using DynamicFileCreator::removeListener;
  using RecordingWriter::addListener;
  using RecordingWriter::removeListener;
};

}  // namespace managertest
