#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ConversionFileWrapper;

// What an output wrapper asks of whoever runs the conversion (the client): the questions that
// only the user can answer through the client's listeners, the language of name parts, and the
// closing of a file when a writer wants to go on in a new one. Tests fake it.
//
// Called on the converting thread, inside the wrapper's own calls.
class IConversionOutputOwner {
 public:
  // An output name that exists already: 1 or 2 replace it; any other answer keeps the existing
  // file (0 also cancels the conversion, which is the owner's business).
  virtual int32_t onOutputFileExists(const std::string& path) = 0;
  // A final name that would be too long: asks for a target folder of at most maxLength bytes.
  // True, with folder set, when one was given.
  virtual bool requestShorterFolder(size_t maxLength, std::string& folder) = 0;
  // 0 German, 1 English (other values: neither).
  virtual int32_t getLanguageID() const = 0;
  // Closes the wrapper's current file and gives it its final name, taking a failure as the
  // owner's error. False only when it could not be asked to.
  virtual bool closeAndRenameTraceFile(ConversionFileWrapper* wrapper) = 0;

 protected:
  IConversionOutputOwner() = default;
  IConversionOutputOwner(const IConversionOutputOwner&) = default;
  IConversionOutputOwner& operator=(const IConversionOutputOwner&) = default;
  // Nobody deletes an owner through this interface.
  ~IConversionOutputOwner() = default;
};
