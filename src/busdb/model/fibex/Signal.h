#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// A SIGNAL: its description and the coding that gives its length and meaning.
class Signal : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_SIGNAL;
  Signal();
  ~Signal() override;

  std::string_view getDesc() const { return desc_; }
  // A copy of the text, owned by the signal.
  void setDesc(std::string_view value) {
    ownDesc_ = std::make_unique<std::string>(value);
    desc_ = *ownDesc_;
  }
  // A text kept elsewhere that outlives the signal: the walk keeps descriptions in its map's
  // text store beside the IDs, where they cost no block each.
  void setDescView(std::string_view value) {
    ownDesc_.reset();
    desc_ = value;
  }
  const std::string& getCodingRef() const { return codingRef_; }
  void setCodingRef(std::string_view value) { codingRef_.assign(value); }

 private:
  std::string_view desc_;  // a view of ownDesc_ or of a text store
  std::unique_ptr<std::string> ownDesc_;
  std::string codingRef_;
};

}  // namespace KRNXClientParser::FIBEX
