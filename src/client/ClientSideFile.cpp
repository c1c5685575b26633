#include "client/ClientSideFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "client/ClientConversionSide.h"
#include "client/ClientSession.h"
#include "common/CommonFunc.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "formats/text/QdASCIIFile.h"

// Named, not anonymous: the library builds in unity mode.
namespace clientsidefile {

constexpr const char* kExtension = ".txt";
constexpr const char* kMoreParts = "...";

// The decimal text of the number plus 1, without leading zeros; any length, so that no part
// number a name brings can overflow.
std::string incremented(std::string digits) {
  const size_t firstNonZero = digits.find_first_not_of('0');
  digits.erase(0, firstNonZero == std::string::npos ? digits.size() : firstNonZero);
  size_t position = digits.size();
  while (position > 0 && digits[position - 1] == '9') digits[--position] = '0';
  if (position == 0)
    digits.insert(digits.begin(), '1');
  else
    ++digits[position - 1];
  return digits;
}

}  // namespace clientsidefile

ClientSideFile::SplitNames ClientSideFile::splitNames(const std::string& name) {
  using namespace clientsidefile;
  const size_t separator = name.find_last_of("/\\");
  const size_t stem = separator == std::string::npos ? 0 : separator + 1;
  const size_t hash = name.rfind('#');
  if (hash == std::string::npos || hash < stem) {
    // A "#" or ".txt" in the folder is not the file's.
    size_t extension = name.rfind(kExtension);
    if (extension == std::string::npos || extension < stem) extension = name.size();
    const std::string head = name.substr(0, extension);
    const std::string tail = name.substr(extension);
    return SplitNames{head + "_#1" + tail, head + "_#2" + tail};
  }
  size_t digitsEnd = hash + 1;
  while (digitsEnd < name.size() && name[digitsEnd] >= '0' && name[digitsEnd] <= '9') ++digitsEnd;
  return SplitNames{std::string(), name.substr(0, hash + 1) + incremented(name.substr(hash + 1, digitsEnd - hash - 1)) +
                                       name.substr(digitsEnd)};
}

ClientSideFile::ClientSideFile(const ClientSession& session, ConversionErrorList& errors)
    : session_(session), errors_(errors) {
  auto lines = std::make_unique<QdASCIIFile>();
  lines_ = lines.get();
  writer_ = std::make_unique<ConversionFileWrapper>(std::move(lines), QdASCIIFile::formatDescription());
}

ClientSideFile::~ClientSideFile() { close(); }

bool ClientSideFile::open(const std::string& path) {
  close();
  firstPartName_.clear();
  lostPart_ = false;
  if (path.empty()) {
    session_.logError("ClientSideFile::open", "No name for the side file: refused messages are not copied");
    return false;
  }
  name_ = path;
  openFailureReported_ = false;
  return openPart();
}

bool ClientSideFile::close() {
  if (name_.empty()) return true;
  const std::string name = std::exchange(name_, std::string());
  // A part that could not be created holds nothing; its failure was reported.
  if (!writer_->isOpen()) return true;
  const bool withData = writer_->hasData();
  if (!writer_->close()) {
    report("ClientSideFile::close", kErrorWriteFailed, name, "not stored: " + lines_->getLastError());
    return false;
  }
  if (!withData && ::unlink(name.c_str()) != 0 && errno != ENOENT)
    session_.logWarning("ClientSideFile::close",
                        "Empty side file \"" + name + "\" stays: " + std::strerror(errno));
  return true;
}

void ClientSideFile::write(const MessageBase& message, int64_t maxPartBytes) {
  if (name_.empty()) return;
  if (writer_->hasData() && static_cast<int64_t>(writer_->getFileSize()) > maxPartBytes) split();
  if (!writer_->isOpen() && !openPart()) return;
  writer_->write(message);
}

void ClientSideFile::split() {
  const std::string full = name_;
  const bool stored = writer_->close();
  if (!stored) report("ClientSideFile::split", kErrorWriteFailed, full, "not stored: " + lines_->getLastError());
  const SplitNames names = splitNames(full);
  if (!names.fullPart.empty() && stored) {
    if (std::rename(full.c_str(), names.fullPart.c_str()) == 0) {
      firstPartName_ = names.fullPart;
    } else {
      // The part is complete under its old name; the report shows that one.
      session_.logError("ClientSideFile::split", "Side file \"" + full + "\" not renamed to \"" + names.fullPart +
                                                     "\": " + std::strerror(errno) + "; its data stays under its name");
      firstPartName_ = full;
    }
  }
  if (!firstPartName_.empty() && !CommonFunc::endsWith(firstPartName_, clientsidefile::kMoreParts, false))
    firstPartName_ += std::string("\n") + clientsidefile::kMoreParts;
  name_ = names.nextPart;
  openFailureReported_ = false;
  openPart();
}

bool ClientSideFile::openPart() {
  if (writer_->open(name_)) {
    openFailureReported_ = false;
    return true;
  }
  if (!openFailureReported_) {
    openFailureReported_ = true;
    report("ClientSideFile::openPart", kErrorCreateFailed, name_,
           "not created: " + lines_->getLastError() + "; refused messages are not copied until it can be");
  }
  return false;
}

void ClientSideFile::report(const char* method, int32_t code, const std::string& name, const std::string& why) {
  lostPart_ = true;
  session_.logError(method, "Side file \"" + name + "\" " + why);
  errors_.add(code, name);
}
