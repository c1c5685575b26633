#include "client/PluginHandler.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <map>
#include <vector>

#include "client/ITavreloListener.h"
#include "client/base/ClientErrorTexts.h"
#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/Mutex.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/FormatRegistry.h"

namespace pluginhandler {

constexpr const char* kConversionLoader = "PluginHandler::loadConversionPlugins";
constexpr const char* kListenerLoader = "PluginHandler::loadTavreloListenerPlugins";

struct LoadError {
  int32_t code;
  std::string text;
};

struct State {
  // Serialises the loaders and guards the error list (and, through the loaders, the format
  // registry's plug-in registrations).
  Mutex pluginMutex;
  std::vector<LoadError> errors;
  // Taken after the plug-in lock when a loader replaces the listeners, alone otherwise.
  Mutex listenerMutex;
  std::vector<ITavreloListener*> listeners;
};

State& state() {
  static State shared;
  return shared;
}

void logError(const char* loader, const std::string& text) { ClientLogHandler::log(LogLevel::Error, loader, text); }

void enter(int32_t code, const std::string& text) { state().errors.push_back(LoadError{code, text}); }

// "<subject>: <text of the code>", in the library's language.
std::string withCodeText(const std::string& subject, int32_t code) {
  return subject + ": " + ClientErrorTexts::getClientMessageIndex(code);
}

std::string describeException(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// The plug-in files of the folder in byte order of their names. False, with the error entered,
// when the folder does not exist.
bool listPlugins(const std::string& folder, const char* loader, std::vector<std::string>& files) {
  std::string path = folder;
  appendPathSeparator(path);
  bool isFolder = false;
  if (!CommonFunc::pathExists(path, &isFolder) || !isFolder) {
    logError(loader, "Path does not exist " + folder);
    enter(PluginHandler::kErrorPathNotFound, withCodeText(folder, PluginHandler::kErrorPathNotFound));
    return false;
  }
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(path, true, false))
    if (!entry.isDirectory && CommonFunc::endsWith(entry.name, ".so", false)) files.push_back(entry.name);
  std::sort(files.begin(), files.end());
  return true;
}

// The library, loaded for good; null with the reason when it cannot be. Only regular files are
// opened: reading a pipe that happens to carry the suffix would wait for a writer.
void* openPlugin(const std::string& file, std::string& reason) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = "not a regular file";
    return nullptr;
  }
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    reason = error != nullptr ? error : "unknown error";
  }
  return handle;
}

template <class Function>
Function exported(void* handle, const char* name) {
  return reinterpret_cast<Function>(::dlsym(handle, name));
}

// The extension ends the names of a writer's files in the output folder: empty, or a "." and
// up to 15 letters, digits, "_", "-" and inner dots, so that it can neither name a folder nor
// lead out of one.
bool isFileNameEnding(const std::string& extension) {
  if (extension.empty()) return true;
  if (extension.size() < 2 || extension.size() > 16 || extension[0] != '.' || extension.back() == '.' ||
      extension.find("..") != std::string::npos)
    return false;
  for (const char c : extension.substr(1)) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

// The library's own copy of a plug-in's description. Null texts are taken as missing; a
// description without an id, or with an extension that is no file-name ending, cannot be
// registered.
bool copyDescription(const IFormatInfo& plugin, FormatInfo& description, std::string& failure) {
  const char* id = plugin.getId();
  if (id == nullptr) {
    failure = "the format has no id";
    return false;
  }
  if (*id == '\0') {
    failure = "the format id is empty";
    return false;
  }
  description.setId(id);
  const char* extension = plugin.getExtension();
  const std::string ending = extension != nullptr ? extension : "";
  if (!isFileNameEnding(ending)) {
    failure = "the extension \"" + ending + "\" is no ending of a file name";
    return false;
  }
  description.setExtension(ending);
  description.setBinary(plugin.isBinary());
  description.setMultipleChannelSupport(plugin.isMultiChannelSupport());
  std::map<std::string, std::string> names;
  for (const char* language : {"de", "en"})
    if (const char* name = plugin.getName(language)) names[language] = name;
  description.setDescriptionNames(names);
  std::vector<int32_t> channelTypes;
  const uint8_t count = plugin.getNumSupportedChannelTypes();
  for (uint8_t i = 0; i < count; ++i) channelTypes.push_back(plugin.getChannelType(i));
  description.setSupportedChannels(channelTypes);
  return true;
}

void loadConversionPlugin(const std::string& file) {
  std::string reason;
  void* handle = openPlugin(file, reason);
  if (handle == nullptr) {
    logError(kConversionLoader, file + " could not be loaded (" + reason + ")");
    return;
  }
  const auto getFormatInfo = exported<PluginHandler::GetFormatInfoFunction>(handle, "getFormatInfo");
  if (getFormatInfo == nullptr) {
    enter(PluginHandler::kErrorInvalidPlugin, withCodeText(file, PluginHandler::kErrorInvalidPlugin));
    logError(kConversionLoader, "Missing exported function getFormatInfo in " + file);
    return;
  }
  FormatInfo description;
  bool copied = false;
  std::string failure;
  try {
    const IFormatInfo* plugin = getFormatInfo();
    if (plugin == nullptr) {
      enter(PluginHandler::kErrorInvalidPlugin, withCodeText(file, PluginHandler::kErrorInvalidPlugin));
      logError(kConversionLoader, "getFormatInfo returns nullptr pointer in " + file);
      return;
    }
    copied = copyDescription(*plugin, description, failure);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!copied) {
    enter(PluginHandler::kErrorInvalidPlugin, withCodeText(file, PluginHandler::kErrorInvalidPlugin));
    logError(kConversionLoader, "Invalid format description in " + file + ": " + failure);
    return;
  }
  const auto factory = exported<TraceFileFactory>(handle, "createNewTraceFile");
  if (factory == nullptr) {
    enter(PluginHandler::kErrorInvalidPlugin, withCodeText(file, PluginHandler::kErrorInvalidPlugin));
    logError(kConversionLoader, "Missing exported function createNewTraceFile in " + file);
    return;
  }
  if (!registerNewFormat(description, factory)) {
    enter(PluginHandler::kErrorFormatIdInUse, withCodeText(file, PluginHandler::kErrorFormatIdInUse));
    logError(kConversionLoader, "Format ID already reserved: " + file + " (" + description.id() + ")");
  }
}

void refuseListenerPlugin(const std::string& file, const std::string& why) {
  enter(PluginHandler::kErrorInvalidListenerPlugin, withCodeText(file, PluginHandler::kErrorInvalidListenerPlugin));
  logError(kListenerLoader, why);
}

void loadListenerPlugin(const std::string& file) {
  std::string reason;
  void* handle = openPlugin(file, reason);
  if (handle == nullptr) {
    enter(PluginHandler::kErrorInvalidListenerPlugin, file + " could not be loaded");
    logError(kListenerLoader, file + " could not be loaded (" + reason + ")");
    return;
  }
  const auto getCount = exported<PluginHandler::GetNumOfListenersFunction>(handle, "getNumOfTavreloListeners");
  if (getCount == nullptr) {
    refuseListenerPlugin(file, "Missing exported function getNumOfTavreloListeners in " + file);
    return;
  }
  int count = 0;
  try {
    count = getCount();
  } catch (...) {
    refuseListenerPlugin(file, "getNumOfTavreloListeners failed in " + file + ": " +
                                   describeException(std::current_exception()));
    return;
  }
  if (count <= 0) return;
  const auto getListener = exported<PluginHandler::GetListenerFunction>(handle, "getTavreloListener");
  if (getListener == nullptr) {
    refuseListenerPlugin(file, "Missing exported function getTavreloListener in " + file);
    return;
  }
  // Collected first: a plug-in that fails half-way leaves the registry as it was.
  std::vector<ITavreloListener*> offered;
  try {
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i)
      if (ITavreloListener* listener = getListener(i)) offered.push_back(listener);
  } catch (...) {
    refuseListenerPlugin(file,
                         "getTavreloListener failed in " + file + ": " + describeException(std::current_exception()));
    return;
  }
  const MutexLocker lock(state().listenerMutex);
  state().listeners.swap(offered);
}

int32_t load(const std::string& folder, const char* loader, void (*loadOne)(const std::string&)) {
  const MutexLocker lock(state().pluginMutex);
  state().errors.clear();
  std::vector<std::string> files;
  if (!listPlugins(folder, loader, files)) return 0;
  for (const std::string& file : files) loadOne(file);
  return state().errors.empty() ? 1 : 0;
}

}  // namespace pluginhandler

int32_t PluginHandler::loadConversionPlugins(const std::string& folder) {
  return pluginhandler::load(folder, pluginhandler::kConversionLoader, &pluginhandler::loadConversionPlugin);
}

int32_t PluginHandler::loadTavreloListenerPlugins(const std::string& folder) {
  return pluginhandler::load(folder, pluginhandler::kListenerLoader, &pluginhandler::loadListenerPlugin);
}

int32_t PluginHandler::getNumLoadPluginErrors() {
  const MutexLocker lock(pluginhandler::state().pluginMutex);
  return static_cast<int32_t>(pluginhandler::state().errors.size());
}

ErrorInfo PluginHandler::getLoadPluginError(int32_t index) {
  const MutexLocker lock(pluginhandler::state().pluginMutex);
  const std::vector<pluginhandler::LoadError>& errors = pluginhandler::state().errors;
  if (index < 0 || static_cast<size_t>(index) >= errors.size()) return ErrorInfo{0, ""};
  const pluginhandler::LoadError& error = errors[static_cast<size_t>(index)];
  return ErrorInfo{error.code, error.text.c_str()};
}

void PluginHandler::onLoggerDetectedByTerminal(uintptr_t first, uintptr_t second, uintptr_t third) {
  const MutexLocker lock(pluginhandler::state().listenerMutex);
  for (ITavreloListener* listener : pluginhandler::state().listeners) {
    try {
      listener->onLoggerDetectedByTerminal(first, second, third);
    } catch (...) {
      ClientLogHandler::log(LogLevel::Error, "PluginHandler::onLoggerDetectedByTerminal",
                            "A listener failed: " + pluginhandler::describeException(std::current_exception()));
    }
  }
}

void PluginHandler::clearTavreloListeners() {
  const MutexLocker lock(pluginhandler::state().listenerMutex);
  pluginhandler::state().listeners.clear();
}
