#pragma once

#include <cstdint>
#include <string>

// What an unsorted or live download reports upward to the client that runs it. The download
// pipeline owns this interface; the client implements it and hands it to the
// UnsortedDownloadListener. Calls come from the download's threads (the client's download
// loop, the live refresh, the file writer), never while the listener holds its lock, so an
// implementation may call back into the listener.
class UnsortedDownloadProgressSink {
 public:
  // Forwards progress to the caller's listeners; 0 asks to abort the download.
  virtual int onDownloadProgress(int percentage, uint64_t downloadedBytes, uint64_t totalBytes) = 0;
  // True when a caller's listener wants the live download to end.
  virtual bool isDownloadStopRequested() = 0;
  // Hands the text of a failed file to the caller's listeners.
  virtual void onDownloadError(const std::string& text) = 0;
  // True while every file-transfer connection of the download works.
  virtual bool areFileTransferConnectionsStable() = 0;
  // Shows the percentage as the client's progress text.
  virtual void reportDownloadProgress(int percentage) = 0;

 protected:
  ~UnsortedDownloadProgressSink() = default;
};
