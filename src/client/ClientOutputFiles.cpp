// The client's side of the conversion's output files: the questions its output wrappers ask,
// the close and rename of one output, and the marker numbers in names of files that conversion
// steps name themselves.

#include <cstring>
#include <vector>

#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "conversion/output/MarkerNumbers.h"

bool KRNXClient::requestShorterFolder(size_t maxLength, std::string& folder) {
  // The listeners write a NUL-terminated folder of at most maxLength characters.
  std::vector<char> buffer(maxLength + 1, '\0');
  if (session_.listeners().onPathTooLong(buffer.data(), static_cast<int>(maxLength)) != 1) return false;
  folder.assign(buffer.data(), ::strnlen(buffer.data(), maxLength));
  return !folder.empty();
}

int32_t KRNXClient::getLanguageID() const { return ClientLanguage::getLanguageID(); }

bool KRNXClient::closeAndRenameTraceFile(ConversionFileWrapper* wrapper) {
  return conversionOutput_.writer().closeAndRenameTraceFile(wrapper);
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
