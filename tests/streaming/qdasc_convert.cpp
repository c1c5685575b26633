// The maker's ASCII writer over records as a raw streaming listener received them (one after
// the other, each from its length word on): the offline conversion the text listener's lines
// are compared with.
//   qdasc_convert RECORDS OUTPUT
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "formats/text/QdASCIIFile.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageFactory.h"
#include "streaming/StreamingMessageTypes.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qdasc_convert RECORDS OUTPUT\n";
    return 2;
  }
  registerStreamingMessageTypes();
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QdASCIIFile writer;
  if (!writer.open(argv[2])) {
    std::cerr << "cannot open " << argv[2] << "\n";
    return 1;
  }
  for (size_t at = 0; at + 2 <= bytes.size();) {
    const size_t size = 2 + readUInt16BE(bytes.data() + at);
    if (at + size > bytes.size()) {
      std::cerr << "record beyond the end at " << at << "\n";
      return 1;
    }
    const std::unique_ptr<MessageBase> message = createMessage(bytes.data() + at, size);
    if (message) writer.write(*message);
    at += size;
  }
  if (!writer.close()) {
    std::cerr << writer.getLastError() << "\n";
    return 1;
  }
  return 0;
}
