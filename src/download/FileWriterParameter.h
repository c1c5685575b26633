#pragma once

#include <memory>
#include <utility>

#include "download/DownloadParameter.h"
#include "messages/core/MemoryCache.h"

// One finished download waiting for the file-writer thread: the file's parameter (with its
// trace block and attempt count), its bytes and the download's result code. The task owns the
// buffer until the write operation takes it; null when no buffer could be allocated.
class FileWriterParameter {
 public:
  FileWriterParameter() = default;
  FileWriterParameter(DownloadParameter parameter, std::unique_ptr<MemoryCache> data, int result)
      : parameter(std::move(parameter)), data(std::move(data)), result(result) {}

  DownloadParameter parameter;
  std::unique_ptr<MemoryCache> data;
  int result = 0;
};
