#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/ParserProblem.h"
#include "busdb/model/ReferrableMap.h"

namespace KRNXClientParser {

// What a document reader hands back: the document's ID map and the problems met, in the order
// found. Deleting the result deletes the objects the map refused, then the map with every mapped
// object and its text store, then the problems.
//
// A mapped object that the map refuses (its ID is taken, or the result has no map) is kept by
// the result as well, so that every object the walk made has one owner and is freed once.
class ParseResult {
 public:
  // A result without a map: it keeps every object offered to addReferrable itself.
  ParseResult() = default;
  explicit ParseResult(std::unique_ptr<ReferrableMap> map) : map_(std::move(map)) {}
  ~ParseResult();
  ParseResult(const ParseResult&) = delete;
  ParseResult& operator=(const ParseResult&) = delete;

  // The map, still owned by the result; none for a result made without one.
  ReferrableMap* getReferrableMap() const { return map_.get(); }

  // Takes the object: registered in the map when it accepts it (true), kept aside otherwise. An
  // ID that an object registered before has already is named in a warning, once per ID.
  bool addReferrable(IReferrable* object);
  // The same with the hash the map's prefetch gave for the object's ID.
  bool addReferrable(IReferrable* object, ReferrableMap::IdHash hash);

  // While a scope lives, addReferrableLate holds the last few objects offered (the result owns
  // them) and registers each once kLateRegistrations more have come: a walk fetches an object's
  // slot of the large ID table when it gives the object its ID, and the registration right
  // after its few children otherwise waits for that memory. Objects are registered in the order
  // offered, as addReferrable would, all of them by the time the scope ends. Nothing may look up
  // the map while a scope is open. Scopes do not nest.
  class LateRegistrations {
   public:
    explicit LateRegistrations(ParseResult& result);
    ~LateRegistrations();
    LateRegistrations(const LateRegistrations&) = delete;
    LateRegistrations& operator=(const LateRegistrations&) = delete;

   private:
    ParseResult& result_;
  };
  // As addReferrable with the hash, a few objects later while a scope is open, at once otherwise.
  // Should a registration raise, the object offered stays with the caller.
  void addReferrableLate(IReferrable* object, ReferrableMap::IdHash hash);
  // The same for an object whose ID has no hash yet.
  void addReferrableLate(IReferrable* object);
  static constexpr size_t kLateRegistrations = 16;

  void addProblem(int32_t level, std::string text);
  // The problems in list order; they stay owned by the result.
  std::vector<const ParserProblem*> getProblems() const;
  size_t getProblemCount() const { return problems_.size(); }
  // Whether a problem has level 0.
  bool hasErrors() const { return firstError_ != nullptr; }
  // The first problem of level 0, or none.
  const ParserProblem* getFirstError() const { return firstError_; }

 private:
  std::unique_ptr<ReferrableMap> map_;
  std::vector<std::unique_ptr<ParserProblem>> problems_;
  const ParserProblem* firstError_ = nullptr;
  std::vector<std::unique_ptr<IReferrable>> unregistered_;
  // The objects addReferrableLate holds, oldest at late_[lateFirst_]; owned by the result.
  struct Late {
    IReferrable* object;
    ReferrableMap::IdHash hash;
  };
  Late late_[kLateRegistrations] = {};
  size_t lateFirst_ = 0;
  size_t lateCount_ = 0;
  bool lateOpen_ = false;
  // Registers every object held; those the map refuses or cannot take are kept aside or freed.
  void registerLate() noexcept;
};

}  // namespace KRNXClientParser
