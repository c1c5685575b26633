/*
 * Both operations take the same path: a generator made for the call reads the XML files, and
 * output is attempted once that reading has succeeded. The first step that fails is logged,
 * becomes the client's last error through the host and ends the call with 0, so a caller learns
 * the reason from the last error and not from the result.
 */
#include "clientops/CCPXCPFiles.h"

#include "ccpxcp/setup/CCPXCPGenerator.h"
#include "client/base/FalseMeasureSignalList.h"

namespace {

constexpr const char* kParseDetail = "CCPXCPMeasurement.xml & CCPXCPConfiguration.xml";

// The two files, then on a line of its own the one that failed and why (a missing schema
// names the folders it was looked for in).
std::string parseDetail(const CCPXCPGenerator& generator) {
  const std::string& failure = generator.getParseFailure();
  return failure.empty() ? kParseDetail : kParseDetail + ("\n" + failure);
}

}  // namespace

int32_t CCPXCPFiles::createDbcFiles(const std::string& dbcFolder, const std::string& firstPath,
                                    const std::string& xmlFolder, FalseMeasureSignalList& falseSignals) {
  constexpr const char* kMethod = "KRNXClient::createCCPXCPDbcFiles";
  CCPXCPGenerator generator(xmlFolder, firstPath, false);
  generator.setDbcDirectory(dbcFolder);
  if (!generator.parseXmlFiles()) {
    host_.writeLog(LogLevel::Error, kMethod, "can't parse CCP XCP xml files");
    // The failure text belongs to the generator, which is gone when this call returns, so it is
    // turned into the error detail here.
    host_.setLastError(kErrParse, parseDetail(generator));
    return 0;
  }
  host_.writeLog(LogLevel::Info, kMethod, "parsed CCP XCP xml files successfull");
  // The list is handed over at this step, so after a parse failure it still holds whatever the
  // caller passed in.
  if (!generator.createDbcFiles(falseSignals)) {
    host_.writeLog(LogLevel::Error, kMethod, "can't create CCP XCP dbc files");
    host_.setLastError(kErrDbcFiles, "");
    return 0;
  }
  host_.writeLog(LogLevel::Info, kMethod, "create CCP XCP dbc files successfull");
  return 1;
}

int32_t CCPXCPFiles::createSequenceFile(const std::string& firstPath, const std::string& xmlFolder, bool force) {
  constexpr const char* kMethod = "KRNXClient::createCCPXCPSeqFile";
  // The force flag goes in as the generator is built, before anything is parsed; the DBC operation
  // passes false in its place.
  CCPXCPGenerator generator(xmlFolder, firstPath, force);
  if (!generator.parseXmlFiles()) {
    host_.writeLog(LogLevel::Error, kMethod, "can't parse CCP XCP xml files");
    host_.setLastError(kErrParse, parseDetail(generator));
    return 0;
  }
  host_.writeLog(LogLevel::Info, kMethod, "parsed CCP XCP xml files successfull");
  if (!generator.createSequenceXmlFile()) {
    host_.writeLog(LogLevel::Error, kMethod, "can't create CCPXCPSequence.xml");
    host_.setLastError(kErrSequenceFile, "CCPXCPSequence.xml");
    return 0;
  }
  host_.writeLog(LogLevel::Info, kMethod, "create CCPXCPSequence.xml sucessfull");
  return 1;
}
