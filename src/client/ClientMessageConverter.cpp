#include "client/ClientMessageConverter.h"

#include <array>
#include <cstdint>
#include <utility>

#include "conversion/converter/ConverterWriters.h"
#include "conversion/converter/QDTMessageConverter.h"
#include "formats/asc/CANoeConversionLines.h"
#include "formats/blf/BLFFile.h"
#include "tracefiles/XQDTraceFile.h"

namespace clientmessageconverter {

// The extended trace file writer as the converter hands it the header version.
class XqdtWriter final : public XQDTraceFile, public ostrelin::IHeaderVersionTarget {
 public:
  void setHeaderVersion(const std::array<uint8_t, 4>& version) override { setQdtVersion(version); }
};

}  // namespace clientmessageconverter

std::unique_ptr<QDTMessageConverter> newClientMessageConverter() {
  ConverterWriters writers;
  // The format libraries sit above the converter: the converter takes its writers from here.
  writers.asc = makeAscConversionLines();
  writers.blf = std::make_unique<BLFFile>();
  writers.xqdt = std::make_unique<clientmessageconverter::XqdtWriter>();
  return std::make_unique<QDTMessageConverter>(std::move(writers));
}
