/*
 * Supplies conversion writers that note what is done to them, and registers them under format ids
 * so that code under test creates them like real ones. A recording writer enters itself in one
 * shared journal when built and clears its entry when destroyed; in between it keeps its calls and
 * messages and writes one plain line per message. The fake format writers turn each setting they
 * receive into a line of text that a test can compare. The formats must be registered before a
 * conversion asks for them.
 */
#include "RecordingWriters.h"

#include <memory>
#include <mutex>
#include <utility>

#include "busdb/CanDataBase.h"
#include "busdb/EthernetDataBase.h"
#include "busdb/FlexRayDataBase.h"
#include "client/base/CANPseudoMsgSettings.h"
#include "client/base/FlexRayPseudoMsgSettings.h"
#include "client/base/IClientProperties.h"
#include "client/base/MOSTPseudoMsgSettings.h"
#include "config/AnalogToCANPseudoSettings.h"
#include "config/DigitalToCANPseudoSettings.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/text/EthernetConversionFilter.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"

namespace managertest {

namespace registration {

// Used both for the registry and for a recording writer's own format info, so the two agree on
// extension and channel support.
FormatInfo describe(const std::string& id, bool multiChannel) {
  FormatInfo info;
  info.setId(id);
  info.setExtension(id == "ESO_TRACE" ? ".eso" : ".rec");
  info.setBinary(true);  // its lines are compared byte for byte
  info.setMultipleChannelSupport(multiChannel);
  info.setDescriptionNames({{"de", id}, {"en", id}});
  return info;
}

// Formats whose real writers come later, faked; all take several channels per file here.
const char* const kFakedFormats[] = {"GNLOG",           "BLF",          "CANOE",          "OP2",         "KML",
                                     "KMZ",             "NMEA",         "GPX",            "IMG",         "TS",
                                     "ESO_TRACE",       "MDF_CCP_XCP_SIG", "MDF_SIG_LOG_4_10", "MDF_BUS_LOG_4_10",
                                     "MDF_CAN_SIG",     "TCPDUMP",      "PCAPNG",         "QDASC",       "DLT_VRN"};

// The factory gets no argument that names the format, so each id has a function of its own:
// makeFake<1> creates the "BLF" writer.
template <size_t I>
ostrelin::IConversionFile* makeFake() {
  return new FakeFormatWriter(kFakedFormats[I]);
}

// Expands to one registration per index, in the order of the array.
template <size_t... I>
void registerFakes(std::index_sequence<I...>) {
  (registerFormat(describe(kFakedFormats[I], true), &makeFake<I>), ...);
}

ostrelin::IConversionFile* makeMulti() { return new RecordingWriter(kMultiFormat); }
ostrelin::IConversionFile* makeSingle() { return new RecordingWriter(kSingleFormat); }
ostrelin::IConversionFile* makeCreator() { return new CreatingWriter(); }

}  // namespace registration

void registerTestFormats() {
  // Fixtures may call this before each test; the formats are still registered only once per
  // process.
  static std::once_flag once;
  std::call_once(once, [] {
    registerFormat(registration::describe(kMultiFormat, true), &registration::makeMulti);
    registerFormat(registration::describe(kSingleFormat, false), &registration::makeSingle);
    registerFormat(registration::describe(kCreatorFormat, true), &registration::makeCreator);
    // As the client registers it: listed, no writer.
    registerFormat(registration::describe("FILTER_FORMAT", false), nullptr);
    // The count comes from the array, so a name added there is registered without a change here.
    registration::registerFakes(std::make_index_sequence<std::size(registration::kFakedFormats)>());
  });
}

Journal& journal() {
  static Journal instance;
  return instance;
}

// The serial is the writer's position in the journal, read before the push: the first writer gets
// 0, the third 2. The journal's pointer does not own the writer; whoever asked the factory for it
// does.
RecordingWriter::RecordingWriter(const std::string& formatId) {
  formatInfo_ = registration::describe(formatId, formatId != kSingleFormat);
  serial = static_cast<int>(journal().writers.size());
  journal().writers.push_back(this);
}

RecordingWriter::~RecordingWriter() {
  // The slot is set to null, not erased, so the serials of later writers still fit: with writer 1
  // of three gone, the list is 0, null, 2. The slot must still exist here, so the list may not
  // shrink while a writer lives.
  journal().writers[serial] = nullptr;
  journal().destroyed.push_back(serial);
}

bool RecordingWriter::open(const std::string& path) {
  // Noted before the attempt, so an open that fails is in the list too.
  calls.push_back("open");
  return TraceFileBase::open(path);
}

bool RecordingWriter::close() {
  calls.push_back("close");
  return TraceFileBase::close();
}

void RecordingWriter::write(const MessageBase& message) {
  written.push_back({message.getTimeStamp(), message.getChannelKey()});
  // Tested before the flag is set below, so only the first message sets the first stamp, even if
  // that stamp is 0. The last stamp follows the order of writing, not the time: stamps 30 and 10
  // give first 30, last 10.
  if (!hasWrittenData_) firstTimeStamp_ = message.getTimeStamp();
  hasWrittenData_ = true;
  lastTimeStamp_ = message.getTimeStamp();
  stream() << message.getTimeStamp() << ' ' << message.getChannelKey() << '\n';
}

void RecordingWriter::setTimeSpan(uint64_t begin, uint64_t end) {
  calls.push_back("setTimeSpan " + std::to_string(begin) + " " + std::to_string(end));
  TraceFileBase::setTimeSpan(begin, end);
}

bool RecordingWriter::addDatabase(int32_t channelType, int32_t channelIndex, const std::string& path) {
  calls.push_back("addDatabase " + std::to_string(channelType) + " " + std::to_string(channelIndex) + " " + path);
  // A path with "refuse" in it lets a test provoke a refusal without a broken file; the call is
  // noted all the same.
  if (path.find("refuse") != std::string::npos) return false;
  // The database lives only until the return: the load shows whether the file can be read, and
  // nothing of its content is kept. Channel types other than FlexRay and MII are loaded as CAN.
  std::unique_ptr<DataBase> database;
  if (channelType == CH_FLEXRAY) {
    database = std::make_unique<FlexRayDataBase>();
  } else if (channelType == CH_MII) {
    database = std::make_unique<EthernetDataBase>();
  } else {
    database = std::make_unique<CanDataBase>();
  }
  return database->loadFile(path);
}

void FakeFormatWriter::setAnalogToCanPseudoSettings(const AnalogToCANPseudoSettings& s) {
  settings.push_back("analog-pseudo ports=" + std::to_string(s.getAllPortSettings().size()));
}
void FakeFormatWriter::setCanPseudoMsgSettings(const CANPseudoMsgSettings& s) {
  settings.push_back("can-pseudo id=" + std::to_string(s.canIdTimeStamp));
}
void FakeFormatWriter::setDigitalToCanPseudoSettings(const DigitalToCANPseudoSettings& s) {
  settings.push_back("digital-pseudo ports=" + std::to_string(s.getAllPortSettings().size()));
}
void FakeFormatWriter::setMostPseudoMsgSettings(const MOSTPseudoMsgSettings& s) {
  settings.push_back("most-pseudo source=" + std::to_string(s.sourceAddr));
}
void FakeFormatWriter::setFlexRayPseudoMsgSettings(const FlexRayPseudoMsgSettings& s) {
  settings.push_back("flexray-pseudo slot=" + std::to_string(s.slotId));
}
void FakeFormatWriter::setEthernetFilters(const EthernetConversionFilter& filters) {
  settings.push_back(std::string("ethernet-filters active=") + (filters.isActive() ? "1" : "0"));
}
void FakeFormatWriter::setGpsWriterSettings(const ostrelin::GpsWriterSettings& s) {
  settings.push_back("gps satellite=" + std::to_string(s.satelliteTime) + " tester=" + s.nameOfTester +
                     " logger=" + s.loggerName);
}
// Takes at most two serial and three Ethernet channels, and other types without limit. A third
// serial channel is refused, but its line is already in the settings by then. The type is compared
// with bus ids here, not with the CH_ codes that addDatabase takes.
bool FakeFormatWriter::registerChannel(const Channel& channel) {
  settings.push_back("register-channel " + channel.getDisplayName());
  if (channel.getChannelType() == BUSID_SERIAL) {
    if (serialChannels_ >= 2) return false;
    ++serialChannels_;
  } else if (channel.getChannelType() == BUSID_ETHERNET) {
    if (ethernetChannels_ >= 3) return false;
    ++ethernetChannels_;
  }
  return true;
}
void FakeFormatWriter::setUp(const ostrelin::EsoTraceSetup& s) {
  // Kept because getLongestOutputPath builds its path from this folder and time format, so this
  // call has to come first.
  eso_ = s;
  settings.push_back("eso folder=" + s.folder + " maker=" + s.manufacturer + " model=" + s.deviceModelName +
                     " serial=" + s.serialNumber + " version=" + s.softwareVersion + " tester=" + s.nameOfTester +
                     " separated=" + std::to_string(s.separatedTimeFormat) + " number=" + std::to_string(s.number) +
                     " language=" + std::to_string(s.languageId) +
                     " markers=" + std::to_string(s.markerNumbersInFileNames));
}
std::string FakeFormatWriter::getLongestOutputPath(const std::string& subFolder) const {
  std::string folder = eso_.folder;
  // Either kind of slash counts as an ending: "out" becomes "out/", while "out\" stays. An empty
  // folder becomes "/".
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
  const char* pattern =
      eso_.separatedTimeFormat ? "[????" "-??" "-??]_??.??.??_[????" "-??" "-??]_??.??.??" : "????????_??????_????????_??????";
  return folder + subFolder + "\\" + pattern + ".eso";
}
void FakeFormatWriter::setLoggerName(const std::string& name) { settings.push_back("mdf-logger " + name); }
void FakeFormatWriter::setOutputFolder(const std::string& folder) { settings.push_back("mdf-folder " + folder); }
void FakeFormatWriter::setClientProperties(const IClientProperties* properties) {
  // A null pointer is allowed and noted as "-".
  settings.push_back(std::string("mdf-settings tester=") + (properties != nullptr ? properties->getNameOfTester() : "-"));
}
void FakeFormatWriter::setMainboardNumber(uint32_t number) {
  settings.push_back("mdf-mainboard " + std::to_string(number));
}
void FakeFormatWriter::addBusChannelName(int64_t key, const std::string& name) {
  settings.push_back("bus-channel-name " + std::to_string(key) + " " + name);
}
void FakeFormatWriter::setTimeStampFractionDigits(int32_t digits) {
  settings.push_back("digits " + std::to_string(digits));
}
void FakeFormatWriter::setIsochronousChannels(const std::string& widths) { settings.push_back("isochronous " + widths); }

CreatingWriter::CreatingWriter() : RecordingWriter(kCreatorFormat) {}

void CreatingWriter::write(const MessageBase& message) {
  // The new writer enters the journal in its constructor, and listeners hear of it before the
  // announcing message is written to this file. That message is written here like any other.
  if (message.getMessageId() == kAnnounceId) notifyFileCreated(this, new RecordingWriter(kCreatedFormat));
  RecordingWriter::write(message);
}

}  // namespace managertest
