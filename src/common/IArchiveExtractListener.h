#pragma once

#include <cstdint>
#include <string>

// What archive extraction asks of the client's listener. The client's listener container
// implements it next to its full listener interface (whose file-exists and archive-password
// questions it serves); the foundation sees only these two.
class IArchiveExtractListener {
 public:
  // A file of the archive would replace the existing file `path`: a positive answer replaces
  // it, 0 or less stops the extraction as failed.
  virtual int onFileExists(const char* path) = 0;
  // The password for an encrypted archive; attempt counts the passwords already tried.
  // False when there is none (the extraction is then aborted).
  virtual bool getArchivePassword(uint32_t attempt, std::string& password) = 0;

 protected:
  ~IArchiveExtractListener() = default;
};
