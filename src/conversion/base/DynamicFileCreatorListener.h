#pragma once

namespace ostrelin {
class IConversionFile;
}

// Hears of the writers that a writer creates while converting, when the data shows that a
// further output is needed (a stream found in the recorded bytes, say).
//
// The call comes from inside the creator's write, on the converting thread. The new writer
// belongs to the listener from the call on: the creator never deletes a writer it announced.
// The creator may already have buffered data for it, which the new writer writes at its first
// write; so the message whose write announced it should reach the new writer as well (a
// routing loop that walks its lists by position reaches a writer appended during the walk).
class DynamicFileCreatorListener {
 public:
  virtual void onFileCreated(ostrelin::IConversionFile* creator, ostrelin::IConversionFile* created) = 0;

 protected:
  DynamicFileCreatorListener() = default;
  DynamicFileCreatorListener(const DynamicFileCreatorListener&) = default;
  DynamicFileCreatorListener& operator=(const DynamicFileCreatorListener&) = default;
  // Listeners are never deleted through this interface.
  ~DynamicFileCreatorListener() = default;
};
