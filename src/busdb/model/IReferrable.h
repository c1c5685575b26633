#pragma once

#include <string>
#include <string_view>

#include "busdb/model/IValidateable.h"

namespace KRNXClientParser {

// A model object with a short name and an ID, which may keep child objects.
class IReferrable : public IValidateable {
 public:
  virtual std::string getShortName() const = 0;
  virtual void setShortName(std::string shortName) = 0;
  // The key of the object in the ID map; also the name problems give it.
  virtual std::string getId() const = 0;
  virtual void setId(std::string id) = 0;
  // Takes the ID as a view of text that someone else keeps (the ID map's text store) for as long
  // as the object lives; the object holds no copy.
  virtual void setIdView(std::string_view id) = 0;
  // The ID without a copy, valid while the object lives and its ID does not change (as it does
  // not once the object is in an ID map).
  virtual std::string_view getIdView() const = 0;
  // Offers a child: false for none, true otherwise, whether the object kept it or not.
  virtual bool addChild(IValidateable* child) = 0;
  // Offers a child as addChild does and tells whether the object kept it. A kept child that no
  // ID map holds (one that is not mapped) then belongs to this object; a child that is not kept
  // stays with the caller. The document walk links children through it, so that every object
  // has exactly one owner.
  virtual bool keepChild(IValidateable* child) = 0;

  IReferrable* asReferrable() final { return this; }
};

}  // namespace KRNXClientParser
