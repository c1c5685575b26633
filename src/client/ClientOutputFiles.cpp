// The client's side of the conversion's output files: the questions its output wrappers ask,
// the close and rename of one output, and the marker numbers in names of files that conversion
// steps name themselves.

#include <cstring>
#include <vector>

#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/output/MarkerNumbers.h"

namespace clientoutputfiles {

constexpr int32_t kTextCloseAndRename = 7;
constexpr int32_t kTextOldName = 9;
constexpr int32_t kTextNewName = 10;

}  // namespace clientoutputfiles

bool KRNXClient::requestShorterFolder(size_t maxLength, std::string& folder) {
  // The listeners write a NUL-terminated folder of at most maxLength characters.
  std::vector<char> buffer(maxLength + 1, '\0');
  if (session_.listeners().onPathTooLong(buffer.data(), static_cast<int>(maxLength)) != 1) return false;
  folder.assign(buffer.data(), ::strnlen(buffer.data(), maxLength));
  return !folder.empty();
}

int32_t KRNXClient::getLanguageID() const { return ClientLanguage::getLanguageID(); }

bool KRNXClient::closeAndRenameTraceFile(ConversionFileWrapper* wrapper) {
  if (wrapper == nullptr) return false;
  // A cancelled conversion names its files by the data they really hold.
  if (conversionAborted_.load()) wrapper->setEndAtLastTimeStamp(true);
  const std::string oldName = wrapper->getFileName();
  std::string newName;
  if (!wrapper->renameToFinalName(newName)) {
    const auto [code, text] = wrapper->getLastError();
    setLastError(code, text);
    return true;
  }
  if (newName.empty()) return true;
  constexpr const char* kMethod = "KRNXClient::closeAndRenameTraceFile";
  session_.logInfo(kMethod, "Close and rename converted file:");
  session_.logInfo(kMethod, "Old name: " + oldName);
  session_.logInfo(kMethod, "New name: " + newName);
  if (std::strcmp(wrapper->getFormatInfo().getId(), "ESO_TRACE") != 0) {
    using ClientErrorTexts::clientText;
    const std::string text = clientText(clientoutputfiles::kTextCloseAndRename) + ":\n" +
                             clientText(clientoutputfiles::kTextOldName) + ": " + oldName + "\n" +
                             clientText(clientoutputfiles::kTextNewName) + ": " + newName;
    session_.listeners().onStatusText(text.c_str());
  }
  return true;
}

void KRNXClient::appendMarkerNumbers(std::ostringstream& name, const std::string& ending,
                                     const std::vector<RdbEvent>& markers) {
  ::appendMarkerNumbers(name, ending, markers, session_.settings().isMarkerNumbersInFileNames() != 0,
                        ClientLanguage::getLanguageID());
}

void KRNXClient::appendMarkerNumbersInSpan(std::ostringstream& name, const std::string& ending,
                                           const IRdbTraceBlock& block, const std::vector<RdbEvent>& markers) {
  ::appendMarkerNumbersInSpan(name, ending, block, markers, session_.settings().isMarkerNumbersInFileNames() != 0,
                              ClientLanguage::getLanguageID());
}
