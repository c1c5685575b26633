#pragma once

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

  // Takes the object: registered in the map when it accepts it (true), kept aside otherwise.
  bool addReferrable(IReferrable* object);
  // The same with the hash the map's prefetch gave for the object's ID.
  bool addReferrable(IReferrable* object, ReferrableMap::IdHash hash);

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
};

}  // namespace KRNXClientParser
