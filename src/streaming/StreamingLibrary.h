#pragma once

#include <string>

class KRNXStreaming;

// What the loaded streaming library shares with every streaming object: start-up (message
// types, the check of the client library's version), the live objects that the plain exports
// accept, and the C listeners hosts added.
namespace StreamingLibrary {

// The version of the client library this one needs at least.
inline constexpr const char* kRequiredClientVersion = "5.0.4.1002";

// 0 equal, 1 a newer than b, 2 a older than b: the first three dot-separated numbers decide
// (leading blanks and a sign allowed, digits up to the first other character, none is 0); with
// fewer parts all equal, the text with more parts is the newer.
int compareVersions(const std::string& a, const std::string& b);

// Registers the message types (and, once per load, the fork handlers of the live objects) and
// checks the client library's version (given, or asked from the loaded library). A library
// whose client is too old stays unusable: its line goes to the log, and no streaming object is
// made. Returns whether the library is usable.
bool startup();
bool startup(const std::string& clientVersion);
// Frees what hosts did not give back and closes the log. At process exit nothing is freed: the
// objects hosts still hold were stopped by the exit handler the first object set up. In a child
// made by fork the log, the parent's, stays as it is.
void shutdown();
bool isUsable();

// The objects the exports hand out and accept.
KRNXStreaming* create(uint32_t forwardingDelayMs, bool addTimeBase);
// Called on a host's thread that makes, connects or starts a streaming object: when that thread
// is the one that ends the process, the objects' threads stop before any static destructor runs.
void watchExitOfThisThread();
// False (nothing freed) for an object that is not live, a release from one of its callback
// threads, or one during process exit.
bool release(KRNXStreaming* streaming);
// The live object behind a handle, or null. In a child made by fork the parent's objects are
// not live: their threads are the parent's, and only the process that made an object stops it.
KRNXStreaming* live(const void* handle);

}  // namespace StreamingLibrary
