#pragma once

#include <cstdint>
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

  const std::string& getDesc() const { return desc_; }
  void setDesc(std::string_view value) { desc_.assign(value); }
  const std::string& getCodingRef() const { return codingRef_; }
  void setCodingRef(std::string_view value) { codingRef_.assign(value); }

 private:
  std::string desc_;
  std::string codingRef_;
};

}  // namespace KRNXClientParser::FIBEX
