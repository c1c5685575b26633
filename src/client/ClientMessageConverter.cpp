#include "client/ClientMessageConverter.h"

#include <utility>

#include "conversion/converter/ConverterWriters.h"
#include "conversion/converter/QDTMessageConverter.h"
#include "formats/asc/CANoeConversionLines.h"

std::unique_ptr<QDTMessageConverter> newClientMessageConverter() {
  ConverterWriters writers;
  // The format library sits above the converter: the converter takes its writer from here.
  writers.asc = makeAscConversionLines();
  return std::make_unique<QDTMessageConverter>(std::move(writers));
}
