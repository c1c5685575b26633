#pragma once

#include <cstdint>
#include <string>

#include "conversion/base/ConversionFileListener.h"
#include "conversion/base/IFormatInfo.h"

class MessageBase;

namespace ostrelin {

// One output writer of a conversion: opened on a file, fed the messages routed to it one by
// one, closed. Writers run on the converting thread only. The virtual operations keep this
// order, which conversion plug-ins build against.
class IConversionFile {
 public:
  virtual ~IConversionFile() = default;
  // Opens the output on path for writing. False when it cannot be opened.
  virtual bool open(const std::string& path) = 0;
  // Finishes and closes the output. False when anything written since open did not reach
  // the file, which then is not left under its name.
  virtual bool close() = 0;
  // Bytes written so far; 0 when nothing is open or the output failed.
  virtual uint64_t getFileSize() const = 0;
  // Whether getFileSize is above 0.
  virtual bool hasData() const = 0;
  virtual void write(const MessageBase& message) = 0;
  virtual void setTimeZone(const std::string& timeZone) = 0;
  // A bus database for a channel (chtype_t code, 0-based index). Writers that use none accept
  // and ignore it.
  virtual bool addDatabase(int32_t /*channelType*/, int32_t /*channelIndex*/, const std::string& /*path*/) {
    return true;
  }
  virtual void setTimeSpan(uint64_t begin, uint64_t end) = 0;
  // UTC microseconds of the first and the last message written.
  virtual uint64_t getFirstTimeStamp() const = 0;
  virtual uint64_t getLastTimeStamp() const = 0;
  // The writer's own description; it lives as long as the writer.
  virtual const IFormatInfo& getFormatInfo() const = 0;
  virtual void addListener(ConversionFileListener* /*listener*/) {}
  virtual void removeListener(ConversionFileListener* /*listener*/) {}
};

}  // namespace ostrelin
