#include "formats/most150/MOST150StreamingChannelDividerFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/TimeStampTexts.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageIds.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace most150divider {

constexpr uint8_t kKindSyncData = 3;
constexpr uint8_t kKindSyncAllocation = 32;
constexpr uint8_t kAllocated = 12;
constexpr uint8_t kDeallocated = 13;

std::string channelPrefix(const std::string& folder, uint16_t label) {
  return folder + "ChannelLabel_" + std::to_string(label) + "_#";
}

// Copies the bytes of an existing file into the output, so that the output continues it.
// False, with the reason in error, when the file cannot be read.
bool copyExistingFile(const std::string& path, OutputFileBuffer& out, std::string& error) {
  // Our own name in the output folder; a link there is not followed to some other file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = "open \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  std::vector<char> chunk(256 * 1024);
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "read \"" + path + "\": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    if (out.sputn(chunk.data(), got) != got) {
      error = out.errorText();
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace most150divider

const FormatInfo& MOST150StreamingChannelDividerFile::formatDescription() {
  static const FormatInfo info = [] {
    FormatInfo i;
    i.setId("M150STREAM");
    i.setExtension(".m150stream");
    i.setBinary(true);
    i.setMultipleChannelSupport(false);
    i.setDescriptionNames({{"de", "Streaming Channel format"}, {"en", "Streaming Channel format"}});
    i.setSupportedChannels({CH_MOST150_STREAM});
    return i;
  }();
  return info;
}

MOST150StreamingChannelDividerFile::MOST150StreamingChannelDividerFile() : handledLabels_{kHandledLabel} {
  formatInfo_ = formatDescription();
}

// Unfinished files go with their buffers; nothing incomplete is left under a final name.
MOST150StreamingChannelDividerFile::~MOST150StreamingChannelDividerFile() = default;

bool MOST150StreamingChannelDividerFile::open(const std::string& path) {
  std::string folder;
  // A bare name is a file in the current folder, as for every other writer; the folder of
  // an earlier open is not kept for it, nor does it become the root folder.
  if (!CommonFunc::getParentDirectory(path, folder)) folder = ".";
  appendPathSeparator(folder);
  baseFolder_ = folder;
  errorText_.clear();
  return true;
}

bool MOST150StreamingChannelDividerFile::close() {
  while (!channels_.empty()) closeChannel(channels_.begin()->first);
  return errorText_.empty();
}

void MOST150StreamingChannelDividerFile::write(const MessageBase& message) {
  if (message.getMessageId() != MSGID_MOST150) return;
  if (const auto* sync = dynamic_cast<const MOST150TraceSyncMessage*>(&message)) {
    handleSyncData(*sync);
  } else if (const auto* allocation = dynamic_cast<const MOST150TraceSyncAllocMessage*>(&message)) {
    handleAllocation(*allocation);
  }
}

void MOST150StreamingChannelDividerFile::handleAllocation(const MOST150TraceSyncAllocMessage& record) {
  if (record.getMostMessageType() != most150divider::kKindSyncAllocation) return;
  const uint16_t label = record.getChannelLabel();
  if (!isHandledLabel(label)) return;
  if (record.getAllocState() == most150divider::kAllocated) {
    if (channels_.count(label) != 0) closeChannel(label);
    allocationTimes_[label] = record.getTimeStamp();
    openChannelFiles(label, record.getChannelWidth());
  } else if (record.getAllocState() == most150divider::kDeallocated) {
    // The period stays open: its data file goes on until the next allocation or close.
    deallocationTimes_[label] = record.getTimeStamp();
  }
}

void MOST150StreamingChannelDividerFile::handleSyncData(const MOST150TraceSyncMessage& record) {
  if (record.getMostMessageType() != most150divider::kKindSyncData) return;
  if (!seenSyncData_) {
    seenSyncData_ = true;
    firstTimeStamp_ = record.getTimeStamp();
  }
  collector_.distributeData(record);
  for (auto& [label, entry] : collector_.channelTable) {
    if (entry.data.empty()) continue;
    if (isHandledLabel(label)) {
      if (channels_.count(label) == 0) openChannelFiles(label, entry.width);
      OpenChannel& channel = channels_.at(label);
      // No file after a failed roll-over: the period's later bytes have nowhere to go.
      if (channel.data != nullptr) {
        channel.data->sputn(reinterpret_cast<const char*>(entry.data.data()),
                            static_cast<std::streamsize>(entry.data.size()));
        if (channel.data->position() > rollOverSize_) rollOver(channel);
      }
    }
    // Every record's bytes go through at once; none are kept for the next record.
    entry.data.clear();
    collector_.clearTimeIndex(entry);
  }
}

void MOST150StreamingChannelDividerFile::openChannelFiles(uint16_t label, uint32_t width) {
  if (channels_.count(label) != 0) return;
  const std::string prefix = most150divider::channelPrefix(baseFolder_, label);
  const std::string extension = formatInfo_.getExtension();
  std::string dataName;
  std::string infoName;
  // The info file is tested too, so that a period never writes into a file another one left.
  for (uint64_t n = 1;; ++n) {
    dataName = prefix + std::to_string(n) + extension;
    infoName = prefix + std::to_string(n) + "_info.txt";
    if (!CommonFunc::pathExists(dataName) && !CommonFunc::pathExists(infoName)) break;
  }
  OpenChannel& channel = channels_[label];
  channel.firstDataName = dataName;
  channel.infoName = infoName;
  channel.width = width;
  startDataFile(channel, dataName, false);
}

bool MOST150StreamingChannelDividerFile::startDataFile(OpenChannel& channel, const std::string& name,
                                                       bool appendExisting) {
  channel.dataName = name;
  channel.data = std::make_unique<OutputFileBuffer>();
  if (!channel.data->open(name)) {
    noteFailure(channel.data->errorText());
    channel.dataFailed = true;
    return false;
  }
  std::string error;
  if (appendExisting && !most150divider::copyExistingFile(name, *channel.data, error)) {
    noteFailure(error);
    channel.dataFailed = true;
    channel.data->discard();
    return false;
  }
  return true;
}

bool MOST150StreamingChannelDividerFile::finishDataFile(OpenChannel& channel) {
  if (channel.data == nullptr) return false;
  // A data file whose open failed reports that failure here again; it was noted already.
  const bool wasOpen = channel.data->isOpen();
  if (!channel.data->commit()) {
    if (wasOpen) noteFailure(channel.data->errorText());
    channel.dataFailed = true;
  }
  channel.data.reset();
  return !channel.dataFailed;
}

void MOST150StreamingChannelDividerFile::rollOver(OpenChannel& channel) {
  // A file that did not reach the disk is gone; its continuation would miss its bytes.
  if (!finishDataFile(channel)) return;
  const std::string next = rollOverName(channel.dataName, formatInfo_.getExtension());
  startDataFile(channel, next, CommonFunc::pathExists(next));
}

void MOST150StreamingChannelDividerFile::closeChannel(uint16_t label) {
  const auto found = channels_.find(label);
  if (found != channels_.end()) {
    OpenChannel& channel = found->second;
    finishDataFile(channel);
    // An info file describes data files that are there; without them it is not written.
    if (!channel.dataFailed) {
      const auto timeOf = [](const std::map<uint16_t, uint64_t>& times, uint16_t key) {
        const auto it = times.find(key);
        return it == times.end() ? uint64_t{0} : it->second;
      };
      const std::string text = "File " + channel.firstDataName + ":\n" + "ChannelLabel: " + std::to_string(label) +
                               "\n" + "ChannelWidth: " + std::to_string(channel.width) + "\n" +
                               "Channel allocated at " + timeText(timeOf(allocationTimes_, label)) + "\n" +
                               "Channel deallocation at " + timeText(timeOf(deallocationTimes_, label)) + "\n";
      OutputFileBuffer info;
      info.setTextMode(true);
      if (!info.open(channel.infoName)) {
        noteFailure(info.errorText());
      } else {
        info.sputn(text.data(), static_cast<std::streamsize>(text.size()));
        if (!info.commit()) noteFailure(info.errorText());
      }
    }
    channels_.erase(found);
  }
  allocationTimes_.erase(label);
  deallocationTimes_.erase(label);
}

void MOST150StreamingChannelDividerFile::noteFailure(const std::string& text) {
  if (errorText_.empty()) errorText_ = text.empty() ? std::string("a streaming-channel file failed") : text;
}

std::string MOST150StreamingChannelDividerFile::rollOverName(const std::string& dataPath,
                                                             const std::string& extension) {
  const size_t slash = dataPath.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string folder = dataPath.substr(0, nameStart);
  const std::string name = dataPath.substr(nameStart);
  const size_t open = name.rfind('(');
  if (open == std::string::npos) {
    const size_t dot = name.rfind('.');
    return folder + name.substr(0, dot) + "_(2)" + extension;
  }
  uint64_t number = 0;
  for (size_t i = open + 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    number = number * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  return folder + name.substr(0, open) + "(" + std::to_string(number + 1) + ")" + extension;
}

std::string MOST150StreamingChannelDividerFile::timeText(uint64_t timeStamp) {
  if (timeStamp == 0) return "???";
  char micros[8];
  std::snprintf(micros, sizeof micros, ".%06u", static_cast<unsigned>(timeStamp % 1000000U));
  return timestampToLocalizedString(timeStamp, false) + micros;
}
