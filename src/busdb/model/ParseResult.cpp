#include "busdb/model/ParseResult.h"

namespace KRNXClientParser {

ParseResult::~ParseResult() {
  registerLate();
  // The objects kept aside may view the map's text store: they go first.
  unregistered_.clear();
  map_.reset();
  problems_.clear();
}

bool ParseResult::addReferrable(IReferrable* object) {
  if (object == nullptr) return false;
  return addReferrable(object, map_ ? map_->prefetch(object->getIdView()) : ReferrableMap::IdHash{});
}

bool ParseResult::addReferrable(IReferrable* object, ReferrableMap::IdHash hash) {
  if (object == nullptr) return false;
  if (map_) {
    const size_t ambiguous = map_->ambiguousIdCount();
    if (map_->addReferrable(object, hash)) return true;
    // Named once per ID, however many more objects have it.
    if (map_->ambiguousIdCount() > ambiguous) {
      addProblem(ParserProblem::kWarning, "ID " + object->getId() +
                                              " is given to more than one object; references to it are left unresolved");
    }
  }
  // emplace_back of the pointer: when the list cannot grow, nothing owns the object yet and the
  // caller still frees it.
  unregistered_.emplace_back(object);
  return false;
}

ParseResult::LateRegistrations::LateRegistrations(ParseResult& result) : result_(result) { result_.lateOpen_ = true; }

ParseResult::LateRegistrations::~LateRegistrations() {
  result_.registerLate();
  result_.lateOpen_ = false;
}

void ParseResult::addReferrableLate(IReferrable* object, ReferrableMap::IdHash hash) {
  if (object == nullptr) return;
  if (!lateOpen_) {
    addReferrable(object, hash);
    return;
  }
  if (lateCount_ == kLateRegistrations) {
    // The oldest goes in first; should that raise, it stays held (and owned) here.
    const Late oldest = late_[lateFirst_];
    addReferrable(oldest.object, oldest.hash);
    lateFirst_ = (lateFirst_ + 1) % kLateRegistrations;
    --lateCount_;
  }
  late_[(lateFirst_ + lateCount_) % kLateRegistrations] = Late{object, hash};
  ++lateCount_;
}

void ParseResult::addReferrableLate(IReferrable* object) {
  if (object == nullptr) return;
  addReferrableLate(object, map_ ? map_->prefetch(object->getIdView()) : ReferrableMap::IdHash{});
}

void ParseResult::registerLate() noexcept {
  for (; lateCount_ > 0; --lateCount_) {
    const Late held = late_[lateFirst_];
    lateFirst_ = (lateFirst_ + 1) % kLateRegistrations;
    try {
      addReferrable(held.object, held.hash);
    } catch (...) {
      // No room to keep it anywhere: it goes now, as a walk frees an object it cannot register.
      delete held.object;
    }
  }
  lateFirst_ = 0;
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
