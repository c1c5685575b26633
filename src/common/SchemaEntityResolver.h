#pragma once

#include <string>
#include <vector>

#include <xercesc/util/XMLEntityResolver.hpp>

// Hands the XML library our own schema files and nothing else. A schema or include is named by
// its file name only (whatever folder or URL the reference carries is dropped), must be in the
// allowed list, and is read from the first of the folders that holds it as a regular file,
// under the configuration size cap. Anything else resolves to nothing, and since default
// resolution is off the library then opens nothing either: no URL is ever fetched.
class SchemaEntityResolver : public xercesc::XMLEntityResolver {
 public:
  // folders: searched in order, each ending with "/" ("%20" stands for a blank, as schema
  // locations write it); empty ones and repeats are left out. allowedNames: plain file names
  // such as "Globals.xsd".
  SchemaEntityResolver(std::vector<std::string> folders, std::vector<std::string> allowedNames);

  xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override;

  // The input source of an allowed schema, owned by the caller; null (with lastError set) when
  // the name is not allowed or no folder holds it. Then lastError names the schema and each
  // folder looked in with its reason: "schema not found: NAME, looked in FOLDER (REASON), ...".
  xercesc::InputSource* openSchema(const std::string& reference);

  // Why the last refused reference was refused; empty when nothing was refused.
  const std::string& lastError() const { return lastError_; }

 private:
  std::vector<std::string> folders_;
  std::vector<std::string> allowedNames_;
  std::string lastError_;
};
