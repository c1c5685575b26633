#pragma once

#include <dlfcn.h>

#include <string>

// The plug-in's own file name without folder and suffix. Tests copy one build under several
// names, and the name becomes the format id or the listeners' name, so each copy is a plug-in
// of its own.
inline std::string pluginOwnName() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&pluginOwnName), &info) == 0 || info.dli_fname == nullptr) return "UNKNOWN";
  std::string name = info.dli_fname;
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
