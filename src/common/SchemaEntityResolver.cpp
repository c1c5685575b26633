/*
 * Answers each schema request of the XML library from a fixed set of folders. The constructor
 * normalises the folder list once; resolveEntity then filters by the kind of resource and passes
 * the reference to openSchema, which cuts it down to a file name, checks it against the allowed
 * names and loads the bytes into memory. A refusal is a null result with the reason left in
 * lastError_.
 */
#include "common/SchemaEntityResolver.h"

#include <algorithm>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "common/XmlSafety.h"

namespace {

// The search resumes one past the inserted blank, so replaced text is not scanned again: "a%20b"
// becomes "a b". Other percent escapes stay as they are.
std::string schemaEntityResolverDecodeBlanks(std::string folder) {
  for (size_t at = folder.find("%20"); at != std::string::npos; at = folder.find("%20", at + 1))
    folder.replace(at, 3, " ");
  return folder;
}

}  // namespace

SchemaEntityResolver::SchemaEntityResolver(std::vector<std::string> folders, std::vector<std::string> allowedNames)
    : allowedNames_(std::move(allowedNames)) {
  for (auto& folder : folders) {
    // back() below needs at least one character.
    if (folder.empty()) continue;
    std::string decoded = schemaEntityResolverDecodeBlanks(std::move(folder));
    if (decoded.back() != '/') decoded += '/';
    // Compared after decoding and with the slash added, so "/a%20b" and "/a b/" count as one
    // folder.
    if (std::find(folders_.begin(), folders_.end(), decoded) == folders_.end()) folders_.push_back(std::move(decoded));
  }
}

xercesc::InputSource* SchemaEntityResolver::resolveEntity(xercesc::XMLResourceIdentifier* resource) {
  if (!resource) return nullptr;
  // Only schemas (our grammar and its includes and imports) are ever resolved; a document has
  // no DTD or entity of its own to ask for.
  const auto type = resource->getResourceIdentifierType();
  if (type != xercesc::XMLResourceIdentifier::SchemaGrammar &&
      type != xercesc::XMLResourceIdentifier::SchemaImport &&
      type != xercesc::XMLResourceIdentifier::SchemaInclude &&
      type != xercesc::XMLResourceIdentifier::SchemaRedefine) {
    lastError_ = "external entity refused: " + XmlSafety::toUtf8(resource->getSystemId());
    return nullptr;
  }
  return openSchema(XmlSafety::toUtf8(resource->getSystemId()));
}

xercesc::InputSource* SchemaEntityResolver::openSchema(const std::string& reference) {
  // Either kind of slash ends the folder part. A reference that ends in one leaves an empty name,
  // which is refused.
  const size_t cut = reference.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? reference : reference.substr(cut + 1);
  if (name.empty() || std::find(allowedNames_.begin(), allowedNames_.end(), name) == allowedNames_.end()) {
    lastError_ = "schema not allowed: " + reference;
    return nullptr;
  }
  // Each folder tried, with why it did not serve, so that a missing installation shows.
  std::string looked;
  for (const auto& folder : folders_) {
    const std::string path = folder + name;
    std::string bytes, reason;
    if (!XmlSafety::readRegularFile(path, XmlSafety::kMaxConfigurationBytes, bytes, reason)) {
      // The reason begins with the path; the folder is named already.
      if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
      looked += (looked.empty() ? "" : ", ") + folder + " (" + reason + ")";
      continue;
    }
    const auto systemId = XmlSafety::fromUtf8(path);
    // Allocated with new[] because the input source adopts the buffer (the final true) and frees
    // it as an array.
    auto* copy = new XMLByte[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), copy);
    return new xercesc::MemBufInputSource(copy, bytes.size(), systemId.c_str(), true);
  }
  lastError_ = "schema not found: " + name + (looked.empty() ? ", no schema folder given" : ", looked in " + looked);
  return nullptr;
}
