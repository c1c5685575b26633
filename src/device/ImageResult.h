#pragma once

#include <cstdint>
#include <string>

// Outcome of a device image's initialisation and database work: code 0 and an empty text on
// success, else a client error code and the path or file it concerns.
//   20 the image's temporary folder (or its etc/ folder) could not be created
//   21 the source path does not exist
//   22 a file could not be extracted from a zip part (split marker or reference database),
//      or a split chain is malformed (a next part that is no plain zip name, or a loop)
//   23 the database composed from the parts of a split set could not be written
//   31 a reference database could not be read
//   52 the reference database could not be reduced to the trace files present
// The text is a copy, so it stays valid whatever the image does next.
struct ImageResult {
  int32_t code = 0;
  std::string text;

  bool ok() const { return code == 0; }
};
