#pragma once

#include <cstdint>

// What callers see of an output format: its id (the registry key and the word by which
// conversion sets name the format), its description per language, whether one writer may take
// several channels, whether it writes bytes or text, its file extension and the channel-type
// codes (chtype_t) it can take.
//
// Nobody deletes a description through this interface, so it has no virtual destructor. The
// texts returned stay valid while the description lives and is not assigned to.
class IFormatInfo {
 public:
  virtual const char* getId() const = 0;
  // The description for a language code ("de", "en").
  virtual const char* getName(const char* language) const = 0;
  virtual bool isMultiChannelSupport() const = 0;
  virtual bool isBinary() const = 0;
  virtual const char* getExtension() const = 0;
  virtual uint8_t getNumSupportedChannelTypes() const = 0;
  // The code at that position of the supported list; 0 (CH_UNDEFINED) outside it.
  virtual int32_t getChannelType(int32_t index) const = 0;

 protected:
  IFormatInfo() = default;
  IFormatInfo(const IFormatInfo&) = default;
  IFormatInfo& operator=(const IFormatInfo&) = default;
  ~IFormatInfo() = default;
};
