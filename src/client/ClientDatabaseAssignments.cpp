// Conversion sets made by a client and the bus database files of its channels.

#include <string>

#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/base/ChannelTypeCodes.h"

namespace clientdatabaseassignments {

constexpr const char* kAssignMethod = "KRNXClient::assignDatabaseFile";
// Last-error code of both refusals in assignDatabaseFile; only the text says whether the channel
// type or the index was the cause.
constexpr int32_t kErrorDatabaseNotLoaded = 81;
constexpr int32_t kTextChannelTypeNotSupported = 104;

}  // namespace clientdatabaseassignments

IConversionSet* KRNXClient::createConversionSet() { return ConversionSetRegistry::create(); }

void KRNXClient::clearDatabaseAssignments() { clearDatabaseFileAssignments(); }

void KRNXClient::clearDatabaseFileAssignments() { databaseAssignments_.clear(); }

// An index without a channel type means a CAN channel: index 2 is assigned as CH_CAN, 2.
void KRNXClient::assignDatabaseFile(int32_t channelIndex, const char* file) {
  assignDatabaseFile(CH_CAN, channelIndex, file);
}

void KRNXClient::assignDatabaseFile(uint32_t channelType, int32_t channelIndex, const char* file) {
  namespace h = clientdatabaseassignments;
  // A std::string must not be built from a null pointer, so null is passed to the table as an
  // empty path.
  const std::string path = file != nullptr ? file : "";
  switch (databaseAssignments_.assign(channelType, channelIndex, path)) {
    case DatabaseAssignmentTable::Outcome::Unsupported:
      session_.setLastError(h::kErrorDatabaseNotLoaded, ClientErrorTexts::clientText(h::kTextChannelTypeNotSupported));
      break;
    case DatabaseAssignmentTable::Outcome::NoSuchIndex:
      session_.setLastError(h::kErrorDatabaseNotLoaded, "channel index out of range: " + std::to_string(channelIndex));
      break;
    // A second, different file for a channel is only logged as a warning; the last error stays
    // untouched, so a caller checking it sees no failure.
    case DatabaseAssignmentTable::Outcome::OtherFile:
      session_.writeLog(LogLevel::Warning, h::kAssignMethod,
                        "At the moment the KRNXClient(Java) don't support multiple DBC files for one CAN channel! ");
      break;
    // Repeating an assignment with the same file counts as success.
    case DatabaseAssignmentTable::Outcome::Added:
    case DatabaseAssignmentTable::Outcome::SameFile:
      break;
  }
}
