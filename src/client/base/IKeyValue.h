#pragma once

// One named text of a key/value list handed to a host. Both texts point into the list that
// holds the entry and end with it; they are never null.
class IKeyValue {
 public:
  virtual const char* getKey() const = 0;
  virtual const char* getVal() const = 0;

 protected:
  ~IKeyValue() = default;
};
