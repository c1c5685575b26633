#pragma once

#include <cstddef>
#include <cstdint>

namespace KRNXClientParser {

class IReferrable;

// What every object of a bus description model answers, whether it has a name or not. The walk
// that reads a document asks it to decide what to keep: an object that is not valid is dropped,
// a mapped one is registered in the document's ID map, and an object that keeps children is
// offered the objects of its child elements. The type number tells the classes apart (TypeIds.h).
class IValidateable {
 public:
  IValidateable() = default;
  virtual ~IValidateable() = default;
  IValidateable(const IValidateable&) = delete;
  IValidateable& operator=(const IValidateable&) = delete;

  // Whether the object is complete enough to be used.
  virtual bool isValid() const = 0;
  virtual int32_t getTypeId() const = 0;
  // Whether the walk registers the object in the ID map (which then owns it).
  virtual bool isMapped() const = 0;
  // Whether the object keeps child objects: only then are children offered to it.
  virtual bool hasChilds() const = 0;
  // The object as a named one, or none: the walk asks for every object, and this is cheaper
  // than a cast that searches the class tree.
  virtual IReferrable* asReferrable() { return nullptr; }

  // A description has a hundred thousand objects and more, each freed on its own at the end of
  // its load. Objects made while a walk's store is open (ReferrableMap::ObjectScope) come from
  // that store instead and go with it in a few large blocks; their destructors still run when
  // their owners delete them. Every other object comes from the heap. Each knows where it came
  // from, so that a delete does the right thing for either.
  static void* operator new(std::size_t size);
  static void operator delete(void* object, std::size_t size) noexcept;
};

}  // namespace KRNXClientParser
