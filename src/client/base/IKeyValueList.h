#pragma once

#include <cstdint>

class IKeyValue;

// An ordered set of named texts handed to a host (the columns of one trace message). The host
// reads it and ends it with release; every entry and text obtained from it ends with it.
class IKeyValueList {
 public:
  virtual int32_t getSize() const = 0;
  // The entry at index, counting from 0; null for a negative index or one not below the size.
  virtual const IKeyValue* getEntry(int32_t index) const = 0;
  // Destroys the list.
  virtual void release() = 0;

 protected:
  ~IKeyValueList() = default;
};
