#include "conversion/base/FormatInfo.h"

const char* FormatInfo::getName(const char* language) const {
  if (language != nullptr) {
    const auto found = descriptionNames_.find(language);
    if (found != descriptionNames_.end()) return found->second.c_str();
  }
  if (descriptionNames_.empty()) return id_.c_str();
  return descriptionNames_.begin()->second.c_str();
}

int32_t FormatInfo::getChannelType(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= supportedChannels_.size()) return 0;
  return supportedChannels_[static_cast<size_t>(index)];
}
