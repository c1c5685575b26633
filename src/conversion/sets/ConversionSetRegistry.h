#pragma once

class ConversionSet;
class IConversionSet;

// The conversion sets the library hands to hosts: each is owned by this process-wide registry
// until the host gives it back (free) or the library is unloaded (freeAll). One mutex guards
// the registry; any thread may call. A set itself has no lock.
namespace ConversionSetRegistry {

// A new empty set; null only when memory runs out.
ConversionSet* create();
// Destroys the set when the registry made it and still holds it; any other pointer (null,
// freed before, made elsewhere) is ignored.
void free(const IConversionSet* set);
// Destroys every set still held.
void freeAll();
// The registry's set behind a host's pointer, or null when the registry does not hold it.
ConversionSet* find(const IConversionSet* set);

}  // namespace ConversionSetRegistry
