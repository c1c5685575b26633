#pragma once

#include <cstdint>
#include <string>

class MessageBase;

namespace ostrelin {

// What a writer tells the owner of its output. Writers do not own their listeners: a listener
// outlives every writer it is registered with, or is removed first; so nobody deletes one
// through this interface.
class ConversionFileListener {
 public:
  // A message the writer takes by ID but cannot write; formatId is the writer's format id.
  virtual void onInvalidMessage(const std::string& formatId, const MessageBase& message) = 0;
  // A marker record the writer has written, by its marker number.
  virtual void onMarker(uint16_t markerNumber) = 0;
  // The writer wants its output continued in a new file.
  virtual void onNewFileRequired() = 0;
  // The writer is about to write a file of that name that exists already; the answer says
  // what to do.
  virtual int32_t onFileExists(const std::string& fileName) = 0;

 protected:
  ConversionFileListener() = default;
  ConversionFileListener(const ConversionFileListener&) = default;
  ConversionFileListener& operator=(const ConversionFileListener&) = default;
  ~ConversionFileListener() = default;
};

}  // namespace ostrelin
