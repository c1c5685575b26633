#pragma once

#include <functional>

struct XCPDeviceInfo;

// The device information records the library hands to hosts: each lives in this process-wide
// registry from its creation until the host frees it or the library is unloaded. Any thread may
// call; the registry's mutex is held while a record is read or written through it, so that a
// record freed by one thread is never used by another.
namespace XCPDeviceInfoRegistry {

// A new record with every field zero; null only when memory runs out.
XCPDeviceInfo* create();
// Frees the record when the registry made it and still holds it; any other address (null,
// freed before, made elsewhere) is ignored.
void free(const XCPDeviceInfo* record);
// Frees every record still held.
void freeAll();
// Runs use on the record when the registry holds it; false (use not run) otherwise.
bool with(const XCPDeviceInfo* record, const std::function<void(XCPDeviceInfo&)>& use);

}  // namespace XCPDeviceInfoRegistry
