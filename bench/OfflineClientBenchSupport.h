#pragma once

// The client of the conversion benchmarks: opened on an offline member data set whose reference
// database holds the given rows, as a host opens a set it downloaded; converted files go into no
// day folders and are never split by size, so that they are the files the writers alone write.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "client/KRNXClient.h"
#include "client/LibraryStartup.h"
#include "client/OutputFormatRegistration.h"
#include "client/base/LibraryTempFolder.h"
#include "conversion/sets/ConversionSet.h"
#include "device/DeviceInterface.h"
#include "device/base/IChannel.h"
#include "rdb/RdbWrapper.h"

namespace benchsupport {

class OfflineClient {
 public:
  // The library's temporary folder goes below the program's scratch folder of that name.
  OfflineClient(const std::string& scratchName, const std::string& memberSet, const RdbTraceBlockTbl& rows) {
    static std::once_flag once;
    std::call_once(once, [] {
      libraryStartup();
      registerOutputFormats();
    });
    LibraryTempFolder::set(scratchFolder(scratchName).string() + "/lib/");
    client_ = KRNXClient::create("");
    client_->session().settings().setConvertedFilesInSubDirsActive(0);
    client_->session().settings().setMaxOutputSize(1 << 20);
    client_->setOfflineData(memberSet.c_str());
    client_->initialize();
    client_->session().deviceInterface()->getRdbWrapper()->setTables(rows, RdbEventTbl{});
  }
  ~OfflineClient() {
    client_->release();
    LibraryTempFolder::set("");
  }
  OfflineClient(const OfflineClient&) = delete;
  OfflineClient& operator=(const OfflineClient&) = delete;

  KRNXClient* operator->() const { return client_; }
  KRNXClient& operator*() const { return *client_; }

  // convertData of the set into the folder: seconds of wall time; -1 when it failed, with the
  // client's error in *error.
  double convert(ConversionSet* set, const std::string& folder, std::string* error) {
    const auto begin = Clock::now();
    const int32_t result = client_->convertData(set, folder.c_str());
    const double seconds = secondsSince(begin);
    if (result == 1) return seconds;
    const ErrorInfo info = client_->getLastError();
    *error = "conversion failed: " + std::to_string(info.code) + " " + (info.text != nullptr ? info.text : "");
    return -1;
  }

 private:
  KRNXClient* client_ = nullptr;
};

// The bytes of every file under the folder: what a conversion wrote.
inline uint64_t bytesIn(const std::filesystem::path& folder) {
  uint64_t bytes = 0;
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

// The disk's part of a conversion into the folder: the files under it stored again under plain
// names beside it, durably as the conversion must store them (a temporary name, the sync, the
// rename, the folder's sync), in the fastest way to do that: storeSideBySide, each file on a thread of its own with
// the write-back of every 8 MiB started as it goes and its syncs as soon as it is written. Seconds
// from the first write to the last folder sync, -1 when one failed.
inline double plainWriteOf(const std::filesystem::path& folder) {
  std::vector<std::string> contents;
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::filesystem::path plain = folder.parent_path() / "plain";
  std::filesystem::remove_all(plain);
  std::filesystem::create_directories(plain);
  std::vector<std::pair<std::filesystem::path, std::string_view>> files;
  for (size_t i = 0; i < contents.size(); ++i) files.emplace_back(plain / std::to_string(i), contents[i]);
  const double seconds = storeSideBySide(files);
  std::filesystem::remove_all(plain);
  return seconds;
}

// The channel of the logger's image into the set for the format, as the image names it (number
// offset, mapping), into the file of that id.
inline void addImageChannel(ConversionSet& set, const IChannel& channel, const char* format, int32_t fileId) {
  set.addChannel(channel.getChType(), channel.getIndex(), format, fileId, channel.getOffset(),
                 static_cast<int32_t>(channel.getMainboardNumber()), channel.getMappingActive(),
                 channel.getMappedChannelIndex());
}

}  // namespace benchsupport
