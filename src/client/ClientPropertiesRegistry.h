#pragma once

class ClientPropertiesWrapper;
class IClientProperties;

// The settings objects the library hands to hosts: each is owned by this process-wide registry
// until the host gives it back (free) or the library is unloaded (freeAll). Any thread may call.
namespace ClientPropertiesRegistry {

// A new object with the default settings; null only when memory runs out.
ClientPropertiesWrapper* create();
// Destroys the object when the registry made it and still holds it; any other pointer (null,
// freed before, made elsewhere) is ignored.
void free(const IClientProperties* properties);
// Destroys every object still held.
void freeAll();
// Whether the registry holds the object.
bool holds(const IClientProperties* properties);

}  // namespace ClientPropertiesRegistry
