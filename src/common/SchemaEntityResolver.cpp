#include "common/SchemaEntityResolver.h"

#include <algorithm>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "common/XmlSafety.h"

namespace {

std::string schemaEntityResolverDecodeBlanks(std::string folder) {
  for (size_t at = folder.find("%20"); at != std::string::npos; at = folder.find("%20", at + 1))
    folder.replace(at, 3, " ");
  return folder;
}

}  // namespace

SchemaEntityResolver::SchemaEntityResolver(std::vector<std::string> folders, std::vector<std::string> allowedNames)
    : allowedNames_(std::move(allowedNames)) {
  for (auto& folder : folders) {
    if (folder.empty()) continue;
    std::string decoded = schemaEntityResolverDecodeBlanks(std::move(folder));
    if (decoded.back() != '/') decoded += '/';
    folders_.push_back(std::move(decoded));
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
  const size_t cut = reference.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? reference : reference.substr(cut + 1);
  if (name.empty() || std::find(allowedNames_.begin(), allowedNames_.end(), name) == allowedNames_.end()) {
    lastError_ = "schema not allowed: " + reference;
    return nullptr;
  }
  std::string reason;
  for (const auto& folder : folders_) {
    const std::string path = folder + name;
    std::string bytes;
    if (!XmlSafety::readRegularFile(path, XmlSafety::kMaxConfigurationBytes, bytes, reason)) continue;
    const auto systemId = XmlSafety::fromUtf8(path);
    auto* copy = new XMLByte[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), copy);
    return new xercesc::MemBufInputSource(copy, bytes.size(), systemId.c_str(), true);
  }
  lastError_ = "schema not found: " + name + (reason.empty() ? std::string() : " (" + reason + ")");
  return nullptr;
}
