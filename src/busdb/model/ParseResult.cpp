#include "busdb/model/ParseResult.h"

namespace KRNXClientParser {

ParseResult::~ParseResult() {
  // The objects kept aside may view the map's text store: they go first.
  unregistered_.clear();
  map_.reset();
  problems_.clear();
}

bool ParseResult::addReferrable(IReferrable* object) {
  if (object == nullptr) return false;
  if (map_ && map_->addReferrable(object)) return true;
  // emplace_back of the pointer: when the list cannot grow, nothing owns the object yet and the
  // caller still frees it.
  unregistered_.emplace_back(object);
  return false;
}

bool ParseResult::addReferrable(IReferrable* object, ReferrableMap::IdHash hash) {
  if (object == nullptr) return false;
  if (map_ && map_->addReferrable(object, hash)) return true;
  // emplace_back of the pointer: when the list cannot grow, nothing owns the object yet and the
  // caller still frees it.
  unregistered_.emplace_back(object);
  return false;
}

void ParseResult::addProblem(int32_t level, std::string text) {
  problems_.push_back(std::make_unique<ParserProblem>(level, std::move(text)));
  if (level == ParserProblem::kError && firstError_ == nullptr) firstError_ = problems_.back().get();
}

std::vector<const ParserProblem*> ParseResult::getProblems() const {
  std::vector<const ParserProblem*> list;
  list.reserve(problems_.size());
  for (const auto& problem : problems_) list.push_back(problem.get());
  return list;
}

}  // namespace KRNXClientParser
