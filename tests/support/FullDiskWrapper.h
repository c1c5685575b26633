#pragma once

// A writer behind the conversion's wrapper on a disk that fills up (see SmallDisk.h). For
// programs that link the conversion's wrapper.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "conversion/output/ConversionFileWrapper.h"

namespace testsupport {

// The writer, wrapped, opened in folder and filled by fill past the disk's end: the close fails
// with the write error and neither the final nor the temporary file stays. Meant to run in the
// small disk's child, so it answers by its result.
inline bool wrappedWriterLeavesNoFileOnFullDisk(std::unique_ptr<ostrelin::IConversionFile> writer,
                                                const IFormatInfo& formatInfo, const std::string& folder,
                                                const std::function<void(ConversionFileWrapper&)>& fill) {
  ConversionFileWrapper wrapper(std::move(writer), formatInfo);
  wrapper.setFolder(folder);
  if (!wrapper.openTemporaryFile()) return false;
  fill(wrapper);
  std::string finalName;
  if (wrapper.renameToFinalName(finalName)) return false;
  if (wrapper.getLastError().first != ConversionFileWrapper::kErrorWriteFailed) return false;
  return finalName.empty() && std::filesystem::is_empty(folder);
}

}  // namespace testsupport
