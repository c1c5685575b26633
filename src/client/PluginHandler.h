#pragma once

#include <cstdint>
#include <string>

#include "client/ClientRecords.h"

class IFormatInfo;
class ITavreloListener;

// Run-time extensions of the library, loaded from a folder that the host names. Everything
// here is process-wide; no client is involved.
//
// A plug-in is a shared library in that folder whose name ends in ".so" (in any letter case).
// The folder's plug-ins are tried one by one in byte order of their names; a bad one is
// reported and the next one tried. A plug-in is loaded with every symbol resolved at once and
// never unloaded: what it gave stays in use for the life of the process, and a refused one
// stays loaded as well.
//
//   conversion plug-in: exports getFormatInfo (its format's description) and
//     createNewTraceFile (a new writer of the format, owned by the caller); its format enters
//     the format registry beside the built-in ones, unless the id is known already (84), also
//     as a built-in format without a writer. A description with an empty id, or with an
//     extension other than a plain file-name ending ("." and letters, digits, "_", "-"), is
//     refused (83).
//   listener plug-in: exports getNumOfTavreloListeners and getTavreloListener (by index from
//     0, null allowed); its listener objects replace those of the registry, so after a load
//     the registry holds the listeners of the last plug-in that offered any.
//
// Each load empties the error list first and answers 1 when it entered no error, else 0. A
// plug-in function that throws is reported like one that is missing.
//
// Threads: the plug-in lock serialises the two loaders and the readers of the error list; the
// listener registry has a lock of its own, which a delivery holds while it calls the
// listeners. A listener therefore must not load plug-ins from inside its call.
class PluginHandler {
 public:
  using GetFormatInfoFunction = const IFormatInfo* (*)();
  using GetNumOfListenersFunction = int (*)();
  using GetListenerFunction = ITavreloListener* (*)(uint32_t index);

  static constexpr int32_t kErrorPathNotFound = 21;
  static constexpr int32_t kErrorInvalidPlugin = 83;
  static constexpr int32_t kErrorFormatIdInUse = 84;
  static constexpr int32_t kErrorInvalidListenerPlugin = 90;

  PluginHandler() = delete;

  static int32_t loadConversionPlugins(const std::string& folder);
  static int32_t loadTavreloListenerPlugins(const std::string& folder);

  static int32_t getNumLoadPluginErrors();
  // Code 0 and the empty text for an index outside the list. The text stays valid until the
  // next load empties the list.
  static ErrorInfo getLoadPluginError(int32_t index);

  // Passes the three values to every registered listener, in the order registered. A
  // listener that throws is logged; the others are still called.
  static void onLoggerDetectedByTerminal(uintptr_t first, uintptr_t second, uintptr_t third);
  // The listeners belong to plug-ins that the host may take away with us: forgotten at unload.
  static void clearTavreloListeners();
};
