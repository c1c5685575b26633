// The client's camera and audio pass after the trace data, and the camera conversion of one
// span. The work is CameraAudioConversion's and CameraSpanConversion's; this file lends them
// the client's loggers, settings, error list, cancel flag, listeners and log.
#include <memory>
#include <string>

#include "client/ClientArchiveQuestions.h"
#include "client/KRNXClient.h"
#include "client/KRNXClientListenerContainer.h"
#include "client/base/ClientErrorTexts.h"
#include "clientops/CameraAudioConversion.h"
#include "clientops/CameraSpanConversion.h"
#include "clientops/FFMPEGConversionProcess.h"
#include "common/ChannelStartOffsets.h"
#include "common/CommonFunc.h"
#include "common/DiskSpaceCheck.h"
#include "conversion/sets/ConversionSet.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/base/ChannelTypeCodes.h"
#include "rdb/QLXRdbWrapper.h"

namespace ClientCameraConversion {

// Copies each camera channel of the set, in the set's order, into a plain request for the
// conversion code. The audio and camera pass and the conversion of one span both call it, so they
// work from the same channel data. The mapped index is copied even when mapping is off, so readers
// must look at mappingActive first.
std::vector<CameraChannelRequest> cameraChannels(const ConversionSet& set) {
  std::vector<CameraChannelRequest> channels;
  for (const ConversionSet::ChannelConvInfo& info : set.getCameraChannels()) {
    CameraChannelRequest request;
    request.index = info.channel.getIndex();
    request.offset = info.channel.getOffset();
    request.mappingActive = info.channel.getMappingActive();
    request.mappedIndex = info.channel.getMappedChannelIndex();
    request.formatId = info.formatId;
    channels.push_back(request);
  }
  return channels;
}

// The three parts are joined without separators, so the root and the file path must bring their
// own: "D:/data/", "cam/" and "a.avi" give "D:/data/cam/a.avi".
std::string sourcePath(const RdbTraceBlock& block) {
  return block.getDataRootPath() + std::string(block.getFilePath()) + block.FileName;
}

// What the camera and audio parts share of the client.
class ClientParts {
 public:
  explicit ClientParts(KRNXClient& client) : client_(client), session_(client.session()) {}

  // Only state 1 counts as online. In any other state fetchAudioFile below reads from the image or
  // the folder instead of a logger.
  bool online() { return session_.initState() == 1; }
  // A missing device or a device without an image counts as not zipped, so callers need no null
  // checks of their own.
  bool imageZip() {
    DeviceInterface* device = session_.deviceInterface();
    IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
    return image != nullptr && image->isZip();
  }
  // Member offsets exist only for a cluster device, which the dynamic_cast tests for; it also
  // gives null when there is no device. On false the offset is left as it was, so callers must not
  // rely on it then.
  bool memberCameraOffset(int64_t mainboardNumber, int32_t& offset) {
    auto* cluster = dynamic_cast<QLXDeviceInterface*>(session_.deviceInterface());
    if (cluster == nullptr) return false;
    offset = cluster->getClusterRdb().getChannelOffsets(static_cast<int32_t>(mainboardNumber)).getCameraOffset();
    return true;
  }
  // The conversion's progress in bytes: the percentage to the listeners and the displays, and
  // the target's free space every 10 MiB.
  void reportProgress(uint64_t done, uint64_t total, uint64_t& diskCheckCounter, const std::string& folder) {
    client_.reportConversionProgress(done, total, diskCheckCounter, folder);
  }
  bool checkFreeSpace(const std::string& folder, uint64_t bytes, const std::string& text, bool& enough) {
    try {
      return checkAvailableDiskSpace(folder, bytes, enough, text, true, &session_.listeners());
    } catch (const std::exception& e) {
      // An exception is logged and turned into two plain answers: enough is set to false and the
      // result is false. Callers thus find enough set on this path too and do not have to catch
      // anything derived from std::exception.
      session_.logError("KRNXClient::checkAvailableDiskSpace", e.what());
      enough = false;
      return false;
    }
  }
  void writeLog(LogLevel level, std::string_view method, std::string_view text) {
    session_.writeLog(level, method, text);
  }

 protected:
  KRNXClient& client_;
  ClientSession& session_;
};

// Lends the client to the conversion of one span. ClientParts is a private base, so its helpers
// reach the conversion only through the overrides. Where an override has the same name as a
// helper, as with reportProgress and writeLog, the call must be qualified with ClientParts::, or
// the override would call itself without end.
class SpanHost final : public CameraSpanConversionHost, ClientParts {
 public:
  // The false means that a wrong archive password is not asked for again during an extraction.
  explicit SpanHost(KRNXClient& client) : ClientParts(client), answers_(client.session().listeners(), false) {}

  bool isInitialisedOnline() override { return online(); }
  bool checkConnection() override { return client_.checkConnection(); }
  bool isImageZip() override { return imageZip(); }
  bool memberChannelOffset(int64_t mainboardNumber, int32_t& offset) override {
    return memberCameraOffset(mainboardNumber, offset);
  }
  // Gives an empty name if there is no device, no image or no such camera channel, so the
  // conversion has to cope with a nameless camera.
  std::string cameraChannelName(uint8_t index, int32_t memberIndex) override {
    DeviceInterface* device = session_.deviceInterface();
    IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
    const Channel* channel =
        image != nullptr ? image->findChannel(CH_CAMERA, index, static_cast<uint32_t>(memberIndex)) : nullptr;
    return channel != nullptr ? channel->getNameText() : std::string();
  }
  bool checkOutputPathLength(const std::string& targetFolder, bool blocksMode) override {
    return client_.checkCameraOutputPathLength(targetFolder, blocksMode);
  }
  int32_t fetchToTemp(Fetch way, std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                      CameraStagingProgress& progress, uint64_t totalBytes, uint64_t blockWeight,
                      const std::string& tempFolder) override {
    // Copy leaves the switch and shares the last return with any value that has no case, so the
    // function returns a result on every path.
    switch (way) {
      case Fetch::Download:
        return client_.downloadCameraDataToTemp(blocks, tempFiles, progress, totalBytes, blockWeight, tempFolder);
      case Fetch::Extract:
        return client_.extractCameraDataToTemp(blocks, tempFiles, progress, totalBytes, blockWeight, tempFolder);
      case Fetch::Copy:
        break;
    }
    return client_.copyCameraDataToTemp(blocks, tempFiles, progress, totalBytes, blockWeight, tempFolder);
  }
  std::string outputDirectory(const std::string& targetFolder, uint64_t timeUs, const std::string& zone) override {
    return client_.getCameraOutputDir(targetFolder, timeUs, zone);
  }
  std::string videoPrefix() override { return client_.getVideoFileNamePrefix(); }
  void appendMarkerNumbers(std::ostringstream& name, const std::string& ending,
                           const std::vector<RdbEvent>& markers) override {
    client_.appendMarkerNumbers(name, ending, markers);
  }
  void appendBlockMarkerNumbers(std::ostringstream& name, const std::string& ending, const RdbTraceBlock& block,
                                const std::vector<RdbEvent>& markers) override {
    client_.appendMarkerNumbersInSpan(name, ending, block, markers);
  }
  std::unique_ptr<FFMPEGConversionProcess> createVideoProcess() override {
    return client_.createVideoConversionProcess();
  }
  // The logger is found by the module name stored in the block. If none matches, kErrNoMember is
  // returned before any transfer starts.
  int32_t downloadBlock(const RdbTraceBlock& block, const std::string& localPath) override {
    QLXMember* member = client_.cameraBlockMember(block.LoggerModuleName.str());
    if (member == nullptr) return CameraStaging::kErrNoMember;
    return client_.downloadMpegFile(member, sourcePath(block), localPath);
  }
  bool breakOnDownloadError(int32_t code, const std::string& remotePath, const std::string& localPath,
                            const std::string& fileName) override {
    return client_.breakConversionOnDownloadMpegError(code, remotePath, localPath, fileName);
  }
  int32_t extractArchive(const std::string& archive, const std::string& folder) override {
    bool aborted = false;
    const bool done = CommonFunc::extractArchive(archive, folder, aborted, 0, &answers_);
    // Three results come from two flags: 1 for done, -1 for stopped by an abort, 0 for any other
    // failure. Done is tested first, so a finished extraction gives 1 even if aborted is set.
    return done ? 1 : aborted ? -1 : 0;
  }
  void reportProgress(uint64_t done, uint64_t total, uint64_t& diskCheckCounter, const std::string& folder) override {
    ClientParts::reportProgress(done, total, diskCheckCounter, folder);
  }
  // The cancel flag lives in the client, not in the host. SpanHost and PassHost read and set the
  // same flag, so a cancel during one span also ends up visible to the whole pass.
  bool isCancelled() override { return client_.isConversionAborted(); }
  void setCancelled() override { client_.setConversionAborted(); }
  void addConversionError(int32_t code, const std::string& detail) override {
    client_.conversionErrors().add(code, detail);
  }
  void showStatusText(const std::string& text) override { session_.listeners().onStatusText(text.c_str()); }
  std::string clientText(int32_t number) override { return ClientErrorTexts::clientText(number); }
  void writeLog(LogLevel level, std::string_view method, std::string_view text) override {
    ClientParts::writeLog(level, method, text);
  }

 private:
  ClientArchiveQuestions answers_;
};

// Lends the client to the whole camera and audio pass. Spans are not converted by its own members:
// convertCameraSpan goes back to the client, which builds a new SpanHost for each span. The
// SpanHost held here only serves keys_.
class PassHost final : public CameraAudioConversion::Host, ClientParts {
 public:
  // The set and the events are kept as references, so both must outlive this host. keys_ gets
  // default options, and the only thing asked of it here is blockKey.
  PassHost(KRNXClient& client, const ConversionSet& set, const std::vector<RdbEvent>& events)
      : ClientParts(client), set_(set), events_(events), keys_(spanHost_, {}) {}

  bool isInitialisedOnline() override { return online(); }
  bool checkConnection() override { return client_.checkConnection(); }
  bool isImageZip() override { return imageZip(); }
  std::string clientText(int32_t number) override { return ClientErrorTexts::clientText(number); }
  bool checkFreeSpace(const std::string& folder, uint64_t bytes, const std::string& text, bool& enough) override {
    return ClientParts::checkFreeSpace(folder, bytes, text, enough);
  }
  bool isCancelled() override { return client_.isConversionAborted(); }
  void setCancelled() override { client_.setConversionAborted(); }
  void setDiskSpaceShort() override { client_.setConversionDiskSpaceShort(); }
  std::string cameraBlockKey(const RdbTraceBlock& block) override { return keys_.blockKey(block); }
  // Adds the set and the events that the pass itself does not hand over; spanIndex then selects
  // the span from that same set.
  bool convertCameraSpan(const RdbTraceBlockTbl& blocks, size_t spanIndex, const std::string& folder,
                         uint64_t doneBytes, uint64_t totalBytes, bool& critical) override {
    return client_.convertCameraDataOfTimeSpan(blocks, set_, events_, spanIndex, folder, doneBytes, totalBytes,
                                               critical);
  }
  // Audio files go to the directory the client gives for camera output at the block's start time
  // and time zone, using the same function as the videos.
  std::string audioFolder(const std::string& target, const RdbTraceBlock& block) override {
    return client_.getCameraOutputDir(target, block.DataStartTimeUTC, block.TimeZone.str());
  }
  void appendBlockMarkerNumbers(std::ostringstream& name, const std::string& ending, const RdbTraceBlock& block,
                                const std::vector<RdbEvent>& events) override {
    client_.appendMarkerNumbersInSpan(name, ending, block, events);
  }
  // Tries the sources in a fixed order: the logger when online, the archive for a zipped image,
  // and otherwise a plain file copy. Each of the first two branches returns, so a failed download
  // does not fall through to a copy.
  void fetchAudioFile(const RdbTraceBlock& block, const std::string& destination) override {
    if (online()) {
      DeviceInterface* device = session_.deviceInterface();
      QLXMember* member = device != nullptr ? device->getMember(static_cast<uint32_t>(block.getMemberIndex())) : nullptr;
      // Its outcome is not checked: a missing audio file does not stop the conversion.
      if (member != nullptr) client_.downloadMpegFile(member, sourcePath(block), destination);
      return;
    }
    if (imageZip()) {
      const std::string base = block.getDataRootPath();
      // The search runs on a lower-case copy so that ".ZIP" is found too. The copy has the same
      // length, so the position also fits base, whose original spelling is used for the paths.
      std::string lower = base;
      // The cast to unsigned char is needed because std::tolower is undefined for negative values,
      // which bytes above 127 can have as plain char.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const size_t zipAt = lower.rfind(".zip");
      if (zipAt == std::string::npos) return;
      // Splits the root at its last ".zip". For "D:/img/Rec.ZIP/data/" zipAt is 10: the first 14
      // characters name the archive, and the text from position 15, after the separator, is
      // "data/". If the root ends with ".zip" or the separator behind it, inner stays empty and
      // the path starts with the block's own folder.
      const std::string inner = base.size() > zipAt + 5 ? base.substr(zipAt + 5) : std::string();
      CommonFunc::unzipFile(base.substr(0, zipAt + 4), inner + block.getFilePath() + block.FileName, destination, -1);
      return;
    }
    CommonFunc::copyFile(sourcePath(block), destination);
  }
  void reportProgress(uint64_t done, uint64_t total, uint64_t& diskCheckCounter, const std::string& folder) override {
    ClientParts::reportProgress(done, total, diskCheckCounter, folder);
  }
  void addConversionError(int32_t code, const std::string& text) override { client_.conversionErrors().add(code, text); }
  void writeLog(LogLevel level, std::string_view method, std::string_view text) override {
    ClientParts::writeLog(level, method, text);
  }

 private:
  const ConversionSet& set_;
  const std::vector<RdbEvent>& events_;
  // Must stay declared before keys_: members are built in the order of declaration, and the
  // constructor passes spanHost_ to keys_. client_ is ready by then because it belongs to the base
  // class.
  SpanHost spanHost_{client_};
  CameraSpanConversion keys_;
};

}  // namespace ClientCameraConversion

bool KRNXClient::convertCameraDataOfTimeSpan(const RdbTraceBlockTbl& blocks, const ConversionSet& set,
                                             const std::vector<RdbEvent>& events, size_t spanIndex,
                                             const std::string& targetFolder, uint64_t doneBefore,
                                             uint64_t totalBytes, bool& criticalError) {
  const std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
  // An index beyond the set's spans is not an error: it selects the whole time range, from 0 to
  // UINT64_MAX. With two spans, index 1 uses the second span's limits and index 2 converts without
  // limits.
  const uint64_t spanStart = spanIndex < spans.size() ? spans[spanIndex].start : 0;
  const uint64_t spanEnd = spanIndex < spans.size() ? spans[spanIndex].end : UINT64_MAX;
  const ClientPropertiesWrapper& settings = session_.settings();
  CameraSpanOptions options;
  options.separatedTimeFormat = settings.isSeparatedTimeFormat() != 0;
  options.convertedFilesInSubDirs = settings.isConvertedFilesInSubDirsActive() != 0;
  options.midnightSplitting = settings.isMidnightSplittingActive() != 0;
  // Host and conversion are built anew for each span, so their state does not carry over to the
  // next. The running total does: the caller passes it in as doneBefore.
  ClientCameraConversion::SpanHost host(*this);
  CameraSpanConversion conversion(host, options);
  return conversion.convert(blocks, ClientCameraConversion::cameraChannels(set), events, spanStart, spanEnd,
                            targetFolder, doneBefore, totalBytes, criticalError);
}

void KRNXClient::convertCameraAndAudioData(const ConversionSet& set, const TraceFileSelection& selection,
                                           const std::string& targetFolder, bool& critical) {
  // The events are copied into one vector that the host refers to and the pass also receives. It
  // must be declared before host, so that it is destroyed after it.
  const std::vector<RdbEvent> events(selection.events.begin(), selection.events.end());
  ClientCameraConversion::PassHost host(*this, set, events);
  CameraAudioConversion pass(host);
  // A failed pass is only logged, as this function returns nothing. What the caller can act on is
  // critical, which is handed through to the pass.
  if (!pass.convert(ClientCameraConversion::cameraChannels(set), selection.cameraBlockTables,
                    selection.audioAndFilterBlockTables, events, selection.selectedSize, selection.totalSize,
                    targetFolder, critical))
    session_.logError("KRNXClient::convertCameraAndAudioData", "camera or audio files of a span failed");
}
