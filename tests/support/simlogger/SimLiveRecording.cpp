#include "simlogger/SimLiveRecording.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/Clock.h"
#include "support/FtpTestServer.h"

namespace simlogger {

namespace simliverecording {

// Bytes that differ per module and block, so a block stored under another's name shows.
std::string blockBytes(const std::string& module, uint64_t block, size_t size) {
  std::string bytes = "LIVE " + module + " block " + std::to_string(block) + "\n";
  uint32_t state = static_cast<uint32_t>(block * 2654435761u) ^ static_cast<uint32_t>(std::hash<std::string>{}(module));
  while (bytes.size() < size) {
    state = state * 1664525u + 1013904223u;
    bytes.push_back(static_cast<char>(state >> 24));
  }
  bytes.resize(size);
  return bytes;
}

uint64_t micros(std::chrono::steady_clock::duration d) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

}  // namespace simliverecording

SimLiveRecording::SimLiveRecording(testsupport::FtpTestServer& ftp, Options options)
    : ftp_(ftp), options_(std::move(options)) {
  recordingStart_ = openStart_ = platform::clock().now();
}

void SimLiveRecording::closeBlock(std::chrono::steady_clock::time_point end) {
  Row row;
  row.id = nextId_++;
  row.module = options_.module;
  row.folder = options_.module + "/";
  row.fileName = options_.module + "_" + std::to_string(nextBlock_) + ".qdt";
  row.startTimeUtc = options_.startTimeUtc + simliverecording::micros(openStart_ - recordingStart_);
  row.endTimeUtc = options_.startTimeUtc + simliverecording::micros(end - recordingStart_);
  row.member = options_.member;
  const uint64_t seconds = (row.endTimeUtc - row.startTimeUtc) / 1000000u;
  const std::string bytes =
      simliverecording::blockBytes(options_.module, nextBlock_, 64 + seconds * options_.bytesPerSecond);
  row.fileSize = bytes.size();
  const std::string path = ftp_.local(kDataRoot + row.folder + row.fileName);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    // Written beside and renamed, so the FTP server never serves half a block.
    std::ofstream out(path + ".part", std::ios::binary);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
  }
  std::filesystem::rename(path + ".part", path);
  events_.push_back({row.id, row.startTimeUtc});
  rows_.push_back(row);
  recorded_.push_back(row);
  ++nextBlock_;
  openStart_ = end;
}

size_t SimLiveRecording::catchUp(bool closeOpenBlock) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto now = platform::clock().now();
  size_t closed = 0;
  while (now - openStart_ >= options_.period) {
    closeBlock(openStart_ + options_.period);
    ++closed;
  }
  if (closeOpenBlock && now > openStart_) {
    closeBlock(now);
    ++closed;
  }
  return closed;
}

void SimLiveRecording::recreateDatabase() {
  const std::lock_guard<std::mutex> lock(mutex_);
  nextId_ = 1;
  rows_.clear();
  events_.clear();
}

std::vector<SimLiveRecording::Row> SimLiveRecording::rows() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

std::vector<SimLiveRecording::Event> SimLiveRecording::events() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<SimLiveRecording::Row> SimLiveRecording::recorded() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return recorded_;
}

std::string SimLiveRecording::content(const std::string& fileName) const {
  std::string folder;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    folder = options_.module + "/";
  }
  std::ifstream in(ftp_.local(kDataRoot + folder + fileName), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace simlogger
