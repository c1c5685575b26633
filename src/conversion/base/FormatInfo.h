#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "conversion/base/IFormatInfo.h"

// A format description as a plain value: copies are independent. A default description has
// the id "UNDEFINED", both flags set, no names, an empty extension and no channel types; each
// writer fills its own copy from its format's description.
class FormatInfo final : public IFormatInfo {
 public:
  FormatInfo() = default;
  FormatInfo(const FormatInfo&) = default;
  FormatInfo& operator=(const FormatInfo&) = default;
  ~FormatInfo() = default;

  const char* getId() const override { return id_.c_str(); }
  // The language's description; else, with no descriptions at all, the id; else the
  // description of the first language in code order (German before English).
  const char* getName(const char* language) const override;
  bool isMultiChannelSupport() const override { return multipleChannelSupport_; }
  bool isBinary() const override { return binary_; }
  const char* getExtension() const override { return extension_.c_str(); }
  // The count as the interface carries it: its low 8 bits.
  uint8_t getNumSupportedChannelTypes() const override { return static_cast<uint8_t>(supportedChannels_.size()); }
  int32_t getChannelType(int32_t index) const override;

  void setId(const std::string& id) { id_ = id; }
  void setExtension(const std::string& extension) { extension_ = extension; }
  void setBinary(bool binary) { binary_ = binary; }
  void setMultipleChannelSupport(bool multiple) { multipleChannelSupport_ = multiple; }
  // Replaces every description; the built-in formats give exactly "de" and "en".
  void setDescriptionNames(const std::map<std::string, std::string>& names) { descriptionNames_ = names; }
  // Replaces the channel-type codes, in the order the format declares them.
  void setSupportedChannels(const std::vector<int32_t>& codes) { supportedChannels_ = codes; }

  const std::string& id() const { return id_; }
  const std::map<std::string, std::string>& descriptionNames() const { return descriptionNames_; }
  const std::vector<int32_t>& supportedChannels() const { return supportedChannels_; }

 private:
  std::string id_ = "UNDEFINED";
  std::map<std::string, std::string> descriptionNames_;
  bool multipleChannelSupport_ = true;
  bool binary_ = true;
  std::string extension_;
  std::vector<int32_t> supportedChannels_;
};
