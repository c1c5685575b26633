#pragma once

#include <cstdint>
#include <string>

#include "filter/writers/FileWriterListener.h"

class ComplexFilterRunHost;
class ComplexFilterTraceWorker;
class FileWriterRegistry;

// Moves every file a writer of the run completed from its data folder into the destination
// folder, in a day sub-folder when the client's naming settings ask for one, and answers the
// writers' overwrite questions from the client's listeners, remembering "all" answers for the
// rest of the run. A cancel answer stops the worker. A file that cannot be moved is noted in
// the writer registry's failures: it is not where the caller expects it.
class ComplexFilterFileWriterListener : public FileWriterListener {
 public:
  ComplexFilterFileWriterListener(ComplexFilterRunHost& host, ComplexFilterTraceWorker& worker,
                                  std::string destination, FileWriterRegistry& writers);

  void fileClosed(const std::string& finalPath, uint64_t startTime, const std::string& timeZone) override;
  bool mayOverwrite(const std::string& path) override;
  bool isCancelled() const { return cancelled_; }
  // Files moved into place, in order.
  const std::vector<std::string>& movedFiles() const { return moved_; }

 private:
  ComplexFilterRunHost& host_;
  ComplexFilterTraceWorker& worker_;
  std::string destination_;
  FileWriterRegistry& writers_;
  bool overwriteAll_ = false;
  bool skipAll_ = false;
  bool cancelled_ = false;
  std::vector<std::string> moved_;
};
