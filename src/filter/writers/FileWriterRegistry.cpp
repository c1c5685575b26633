/*
 * Keeps the numbering of output files and the list of failures behind one mutex. Numbering is set
 * up in two ordered steps: enableBlockCounter sets the flag, then setCounterFile makes the
 * counter. Until both have run, nextBlockNumber gives 0.
 */
#include "filter/writers/FileWriterRegistry.h"

#include "config/FileBackedCounter.h"

FileWriterRegistry::FileWriterRegistry() = default;
FileWriterRegistry::~FileWriterRegistry() = default;

FileWriterRegistry& FileWriterRegistry::defaultRegistry() {
  // Never destroyed: writers may still leave it while the process ends.
  static FileWriterRegistry* registry = new FileWriterRegistry();
  return *registry;
}

void FileWriterRegistry::enableBlockCounter() {
  std::lock_guard<std::mutex> lock(mutex_);
  counterEnabled_ = true;
}

bool FileWriterRegistry::hasBlockCounter() {
  std::lock_guard<std::mutex> lock(mutex_);
  return counterEnabled_;
}

// A path given before enableBlockCounter is dropped, not kept for later. A further path is loaded
// into the existing counter object.
void FileWriterRegistry::setCounterFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!counterEnabled_) return;
  if (counter_) {
    counter_->load(path);
  } else {
    counter_ = std::make_unique<FileBackedCounter>(path);
  }
}

uint32_t FileWriterRegistry::nextBlockNumber() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!counter_) return 0;
  return static_cast<uint32_t>(counter_->increment());
}

std::string FileWriterRegistry::counterFile() {
  std::lock_guard<std::mutex> lock(mutex_);
  return counter_ ? counter_->getPath() : std::string();
}

// Reading the path and dropping the counter share one lock, so no other thread can draw a number
// in between. The path is read first because reset destroys its source.
std::string FileWriterRegistry::takeBlockCounterFile() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string path = counter_ ? counter_->getPath() : std::string();
  counter_.reset();
  counterEnabled_ = false;
  return path;
}

void FileWriterRegistry::noteFailure(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.push_back(text);
}

std::vector<std::string> FileWriterRegistry::failures() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}
