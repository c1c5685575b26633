#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "busdb/model/IReferrable.h"

namespace KRNXClientParser {

// The fields every referable model object has. The two flags and the type number are fixed by
// the concrete base a class derives from; the walk sets the short name and the ID.
// Objects are never copied (IValidateable forbids it), so an ID that views ownId_ views the
// object's own.
class AbstractReferrable : public IReferrable {
 public:
  bool isValid() const override { return true; }
  int32_t getTypeId() const override { return typeId_; }
  bool isMapped() const override { return mapped_; }
  bool hasChilds() const override { return withChilds_; }
  std::string getShortName() const override { return shortName_; }
  void setShortName(std::string shortName) override { shortName_ = std::move(shortName); }
  std::string getId() const override { return std::string(id_); }
  void setId(std::string id) override {
    if (ownId_) {
      *ownId_ = std::move(id);
    } else {
      ownId_ = std::make_unique<std::string>(std::move(id));
    }
    id_ = *ownId_;
  }
  void setIdView(std::string_view id) override {
    ownId_.reset();
    id_ = id;
  }
  std::string_view getIdView() const override { return id_; }
  // False for none; otherwise offers the child to keepChild and answers true, kept or not.
  bool addChild(IValidateable* child) override {
    if (child == nullptr) return false;
    keepChild(child);
    return true;
  }

  // The texts without a copy, for the builders' loops.
  const std::string& shortName() const { return shortName_; }
  std::string_view id() const { return id_; }

 protected:
  AbstractReferrable(bool mapped, bool withChilds, int32_t typeId)
      : mapped_(mapped), withChilds_(withChilds), typeId_(typeId) {}

 private:
  std::string shortName_;
  // The ID: a view of ownId_, or of the text store of the ID map the walk registers the object
  // in (a document's IDs cost no allocation each, and go with the map in a few large blocks).
  // Only objects outside a map own their ID: every object of a walk is smaller without a string
  // of its own.
  std::string_view id_;
  std::unique_ptr<std::string> ownId_;
  bool mapped_;
  bool withChilds_;
  int32_t typeId_;
};

}  // namespace KRNXClientParser
