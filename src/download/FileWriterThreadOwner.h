#pragma once

#include <memory>
#include <string>

class DownloadParameter;
class MemoryCache;

// The download that a FileWriterThread writes for (the unsorted offline data set). Both calls
// come on the writer's thread, one file at a time, in the order the files were queued.
class FileWriterThreadOwner {
 public:
  // Writes one downloaded file and takes its buffer (null when none could be allocated; the
  // result code tells why).
  virtual void writeDownloadedFile(const DownloadParameter& parameter, std::unique_ptr<MemoryCache> data,
                                   int result) = 0;
  // writeDownloadedFile of this file failed with an exception (its text); the file was not
  // written and its buffer is freed. The writer goes on with the next file; whether the
  // download goes on is the owner's decision.
  virtual void onFileWriterError(const DownloadParameter& parameter, const std::string& text) = 0;

 protected:
  ~FileWriterThreadOwner() = default;
};
