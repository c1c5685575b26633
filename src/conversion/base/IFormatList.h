#pragma once

#include <cstdint>

#include "conversion/base/IFormatInfo.h"

// The registered output formats as callers list them, in ascending byte order of their ids.
// The list and the descriptions it hands out belong to the library: callers never delete
// either, so there is no virtual destructor.
class IFormatList {
 public:
  virtual uint64_t getSize() const = 0;
  // The description at that position; null for an index outside the list (negative included).
  virtual const IFormatInfo* getFormat(int32_t index) const = 0;

 protected:
  IFormatList() = default;
  IFormatList(const IFormatList&) = default;
  IFormatList& operator=(const IFormatList&) = default;
  ~IFormatList() = default;
};
