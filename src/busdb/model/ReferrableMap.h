#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/IReferrable.h"

namespace KRNXClientParser {

// The ID map of one document: its mapped objects by ID, in byte-wise order of the IDs. It owns
// what it holds; deleting it deletes every object in ascending ID order.
//
// Typed look-ups check the class of what they find: an ID that names an object of another class
// (a reference to a PDU where a frame is expected) counts as not found, so that a document cannot
// make a reader take one object for another.
class ReferrableMap {
 public:
  ReferrableMap() = default;
  ~ReferrableMap();
  ReferrableMap(const ReferrableMap&) = delete;
  ReferrableMap& operator=(const ReferrableMap&) = delete;

  // Takes the object under its getId. False, and the caller keeps the object, for none and for
  // an ID already present (the first object stays).
  bool addReferrable(IReferrable* object);

  // The object registered under exactly this ID; none for an empty or unknown ID.
  IReferrable* findReferrableById(std::string_view id) const;
  template <class T>
  T* getReferrableById(std::string_view id) const {
    return dynamic_cast<T*>(findReferrableById(id));
  }
  // The same, but a reference that finds nothing raises std::invalid_argument
  // "Could not resolve XML reference".
  template <class T>
  T* resolveReference(std::string_view id) const {
    T* found = getReferrableById<T>(id);
    if (found == nullptr) throw std::invalid_argument(kUnresolvedReference);
    return found;
  }

  // Every object of the type number, in ascending ID order.
  std::vector<IReferrable*> getReferrablesByType(int32_t typeId) const;
  template <class T>
  std::vector<T*> getReferrablesByType(int32_t typeId) const {
    std::vector<T*> typed;
    for (IReferrable* object : objectsOfType(typeId)) {
      if (T* t = dynamic_cast<T*>(object)) typed.push_back(t);
    }
    return typed;
  }

  size_t size() const { return objects_.size(); }
  bool empty() const { return objects_.empty(); }

  static constexpr const char* kUnresolvedReference = "Could not resolve XML reference";

 private:
  // The objects of one type number in ID order. Built for all numbers at the first question
  // after a change, so that asking once per frame stays linear in the document.
  const std::vector<IReferrable*>& objectsOfType(int32_t typeId) const;

  std::map<std::string, std::unique_ptr<IReferrable>, std::less<>> objects_;
  mutable std::map<int32_t, std::vector<IReferrable*>> byType_;
  mutable bool byTypeCurrent_ = true;
};

}  // namespace KRNXClientParser
