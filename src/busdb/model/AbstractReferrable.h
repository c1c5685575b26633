#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "busdb/model/IReferrable.h"

namespace KRNXClientParser {

// The fields every referable model object has. The two flags and the type number are fixed by
// the concrete base a class derives from; the walk sets the short name and the ID.
class AbstractReferrable : public IReferrable {
 public:
  bool isValid() const override { return true; }
  int32_t getTypeId() const override { return typeId_; }
  bool isMapped() const override { return mapped_; }
  bool hasChilds() const override { return withChilds_; }
  std::string getShortName() const override { return shortName_; }
  void setShortName(std::string shortName) override { shortName_ = std::move(shortName); }
  std::string getId() const override { return id_; }
  void setId(std::string id) override { id_ = std::move(id); }
  std::string_view getIdView() const override { return id_; }
  // False for none; otherwise offers the child to keepChild and answers true, kept or not.
  bool addChild(IValidateable* child) override {
    if (child == nullptr) return false;
    keepChild(child);
    return true;
  }

  // The texts without a copy, for the builders' loops.
  const std::string& shortName() const { return shortName_; }
  const std::string& id() const { return id_; }

 protected:
  AbstractReferrable(bool mapped, bool withChilds, int32_t typeId)
      : mapped_(mapped), withChilds_(withChilds), typeId_(typeId) {}

 private:
  std::string shortName_;
  std::string id_;
  bool mapped_;
  bool withChilds_;
  int32_t typeId_;
};

}  // namespace KRNXClientParser
