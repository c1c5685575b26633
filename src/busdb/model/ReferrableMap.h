#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "busdb/model/IReferrable.h"
#include "common/ReusedMemory.h"

namespace KRNXClientParser {

// The ID map of one document: its mapped objects by ID, in byte-wise order of the IDs. It owns
// what it holds; deleting it deletes every object, the last registered first, and then its text
// store.
//
// An object's ID must not change while the map holds it: the map finds it by a view of its ID.
//
// The text store keeps the IDs the document walk gives its objects (setIdView), in regions kept
// from load to load (ReusedMemory): a description has a hundred thousand IDs and more, most too
// long for a string's own buffer. An object that views the store must not outlive the map. The
// same regions hold the objects the walk makes (ObjectScope), which therefore must not outlive it
// either.
//
// Typed look-ups check the class of what they find: an ID that names an object of another class
// (a reference to a PDU where a frame is expected) counts as not found, so that a document cannot
// make a reader take one object for another. For the same reason an ID that a document gives to
// more than one object finds none of them: a reference cannot say which it means.
class ReferrableMap {
 public:
  // The hash of one ID, as prefetch makes it: given back only with that same ID.
  struct IdHash {
    uint64_t value = 0;
  };

  ReferrableMap() = default;
  ~ReferrableMap();
  ReferrableMap(const ReferrableMap&) = delete;
  ReferrableMap& operator=(const ReferrableMap&) = delete;

  // Takes the object under its getId. False, and the caller keeps the object, for none and for
  // an ID already present: the first object stays (in the lists by type, too), but from then on
  // a look-up of that ID finds nothing (an empty ID finds nothing anyway).
  bool addReferrable(IReferrable* object);
  // The same with the hash that prefetch gave for the object's ID, so that it is not made again.
  bool addReferrable(IReferrable* object, IdHash hash);

  // The object registered under exactly this ID; none for an empty or unknown ID.
  IReferrable* findReferrableById(std::string_view id) const;
  template <class T>
  T* getReferrableById(std::string_view id) const {
    return typed<T>(findReferrableById(id));
  }
  // The same with the hash that prefetch gave for this ID.
  IReferrable* findReferrableById(std::string_view id, IdHash hash) const;
  template <class T>
  T* getReferrableById(std::string_view id, IdHash hash) const {
    return typed<T>(findReferrableById(id, hash));
  }
  // The same, but a reference that finds nothing raises std::invalid_argument
  // "Could not resolve XML reference".
  template <class T>
  T* resolveReference(std::string_view id) const {
    T* found = getReferrableById<T>(id);
    if (found == nullptr) throw std::invalid_argument(kUnresolvedReference);
    return found;
  }

  // Starts fetching the slot where the ID is or would go, for a look-up or registration that
  // follows after other work: the table is far larger than the caches, and a search otherwise
  // waits for memory. Changes nothing. The hash it answers stands for the ID in the look-up or
  // registration that follows, which then does not hash it again; it holds across a rehash.
  IdHash prefetch(std::string_view id) const {
    const IdHash hash{hashOf(id)};
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash.value & (slots_.size() - 1)]);
    return hash;
  }

  // Every object of the type number, in ascending ID order.
  std::vector<IReferrable*> getReferrablesByType(int32_t typeId) const;
  template <class T>
  std::vector<T*> getReferrablesByType(int32_t typeId) const {
    std::vector<T*> typed;
    for (IReferrable* object : objectsOfType(typeId)) {
      if (T* t = ReferrableMap::typed<T>(object)) typed.push_back(t);
    }
    return typed;
  }

  // Whether the document is of AUTOSAR release 3 (or 4), as its root object registered under
  // "AUTOSARROOT" says; false for a map without one (a FIBEX document's, for one).
  bool isAutosar3() const;
  bool isAutosar4() const;

  // Room for size bytes of text in the store, kept until the map goes; the caller fills it.
  char* textSpace(size_t size);
  // Room for size bytes in the store, aligned as memory from the heap: where the model objects
  // of the map's walk are made (IValidateable::operator new), each next to the ID it is given.
  void* objectSpace(size_t size);

  // While a scope lives, the model objects its thread makes come from the map's store. A walk
  // opens one around the making of each element's object, which is then owned, in the end, by
  // the map or by the result the map belongs to, or freed by the walk: none outlives the map.
  // Scopes nest; the innermost counts.
  class ObjectScope {
   public:
    explicit ObjectScope(ReferrableMap& map);
    ~ObjectScope();
    ObjectScope(const ObjectScope&) = delete;
    ObjectScope& operator=(const ObjectScope&) = delete;

   private:
    ReferrableMap* previous_;
  };
  // The map of this thread's innermost open scope, or none.
  static ReferrableMap* objectStore();
  // A copy of the text in the store.
  std::string_view keepText(std::string_view text);

  // Room for at least this many objects without a rehash of the table; a hint, which a walk
  // gives from the size of its document.
  void reserve(size_t objects);

  size_t size() const { return entries_.size(); }
  // How many IDs were given to more than one object.
  size_t ambiguousIdCount() const { return ambiguous_.size(); }
  bool empty() const { return entries_.empty(); }

  static constexpr const char* kUnresolvedReference = "Could not resolve XML reference";

 private:
  // The object as a T, or none. A class with a type number of its own (kTypeId) is known by it;
  // a base of several classes (a cluster) by its place in the class tree.
  template <class T>
  static T* typed(IReferrable* object) {
    if constexpr (requires { T::kTypeId; }) {
      return object != nullptr && object->getTypeId() == T::kTypeId ? static_cast<T*>(object) : nullptr;
    } else {
      return dynamic_cast<T*>(object);
    }
  }

  // The objects of one type number in ID order. Built for all numbers at the first question
  // after a change, so that asking once per frame stays linear in the document.
  const std::vector<IReferrable*>& objectsOfType(int32_t typeId) const;

  // Open addressing over the entries by ID: a document registers and looks up hundreds of
  // thousands of IDs, and a slot costs no allocation of its own. A slot carries its ID's whole
  // hash and the object, so that a search reads the object (which the caller reads next anyway)
  // only where the hashes agree, and never the entry list, which lies far from both. Entries
  // keep registration order; the order by ID is made when it is asked for.
  struct Entry {
    std::string_view key;  // the object's own ID
    std::unique_ptr<IReferrable> object;
    int32_t typeId;  // the object's, kept so that the lists by type are made without reading it
  };
  struct Slot {
    uint64_t hash = 0;
    IReferrable* object = nullptr;  // none for an empty slot
  };
  static uint64_t hashOf(std::string_view id);
  // The slot that holds the ID, or the empty one where it would go.
  size_t findSlot(std::string_view id, uint64_t hash) const;
  // Rehashes into size slots (a power of two, more than twice the entries).
  void grow(size_t size);
  // What reserve makes at most (32 MiB, enough for the largest document read): a hint from
  // outside does not take more memory than this.
  static constexpr size_t kMaxReservedSlots = size_t{1} << 21;

  // Declared first: it goes after every object that may view it.
  ReusedMemory::Arena store_;

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  struct TypeList {
    std::vector<uint32_t> entries;      // entry indices
    std::vector<IReferrable*> ordered;  // made when asked for
  };
  mutable std::map<int32_t, TypeList> byType_;
  mutable bool byTypeCurrent_ = true;
  // The first objects of the IDs given more than once, which look-ups do not give out.
  std::unordered_set<const IReferrable*> ambiguous_;
  IReferrable* unlessAmbiguous(IReferrable* found) const {
    return found != nullptr && !ambiguous_.empty() && ambiguous_.contains(found) ? nullptr : found;
  }
  // The AUTOSAR root, asked for by every signal mapping; found again after a change.
  const IReferrable* autosarRoot() const;
  mutable const IReferrable* root_ = nullptr;
  mutable bool rootCurrent_ = false;
};

}  // namespace KRNXClientParser
