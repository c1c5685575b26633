#pragma once

// The writers a message converter passes messages to. They live in the format libraries above
// the converter; the converter takes them as objects handed to it at construction and owns them
// from then on. A converter made without them writes no BLF or XQDT file and has no ASC lines.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "client/base/CANPseudoMsgSettings.h"
#include "config/AnalogToCANPseudoSettings.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/base/IPseudoCanSettingsTarget.h"

class MessageBase;

namespace ostrelin {

// A writer whose file header carries a four-byte version, written before the first message of
// each file it opens (zero bytes until set).
class IHeaderVersionTarget {
 public:
  virtual void setHeaderVersion(const std::array<uint8_t, 4>& version) = 0;

 protected:
  ~IHeaderVersionTarget() = default;
};

// The ASC writer as the message converter uses it: never opened, it only builds the line of one
// message with the settings it was given (time zone, time span, pseudo messages, CAN databases).
class IAscConversionFile : public IConversionFile, public IPseudoCanSettingsTarget {
 public:
  // The ASC line of the message, its time in seconds after the begin of the time span; empty
  // for a kind of message that has no ASC line.
  virtual std::string buildLine(const MessageBase& message) = 0;
};

}  // namespace ostrelin

// The writers of one converter, each optional. The BLF writer gets the pseudo-message settings
// when it also is an IPseudoCanSettingsTarget, the XQDT writer the header version when it also is
// an IHeaderVersionTarget.
struct ConverterWriters {
  std::unique_ptr<ostrelin::IAscConversionFile> asc;
  std::unique_ptr<ostrelin::IConversionFile> blf;
  std::unique_ptr<ostrelin::IConversionFile> xqdt;
};
