// The CCP/XCP sequence file reader on any text: it never crashes or hangs, a file that fails
// leaves no sequence, and the sequences of a valid file, written by the sequence file writer,
// read back equal.

#include <cstdint>
#include <string>
#include <string_view>

#include "CcpXcpReaderFuzz.h"
#include "ccpxcp/files/CCPXCPSequenceFile.h"
#include "ccpxcp/files/CCPXCPSequenceFileGenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using ccpxcpfuzz::check;
  const LoggerConfigPaths& paths = ccpxcpfuzz::paths("CCPXCPSequence.xml", "CCPXCPSequence.xsd");
  const CCPXCPSequenceFile reader(&paths, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
  if (!reader.isValid()) {
    check(reader.getCCPSequences().empty() && reader.getXCPSequences().empty());
    return 0;
  }
  reader.printConfiguration(ccpxcpfuzz::nullStream());
  // What was read is written again and must read back the same.
  const CCPXCPSequenceFileGenerator writer;
  std::string text;
  writer.writeXmlHeader(text);
  bool written = true;
  for (const auto& [number, sequence] : reader.getCCPSequences())
    written = written && writer.writeXmlSequence(text, sequence);
  for (const auto& [number, sequence] : reader.getXCPSequences())
    written = written && writer.writeXmlSequence(text, sequence);
  writer.writeXmlFooter(text);
  if (!written) return 0;  // a name the file cannot carry is refused, never written
  const CCPXCPSequenceFile again(&ccpxcpfuzz::paths("CCPXCPSequence.xml", "CCPXCPSequence.xsd"), text, "again.xml");
  check(again.isValid());
  check(again.getCCPSequences() == reader.getCCPSequences());
  check(again.getXCPSequences() == reader.getXCPSequences());
  return 0;
}
