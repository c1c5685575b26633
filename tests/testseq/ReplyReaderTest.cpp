#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "support/FakeTestSeqServer.h"
#include "support/LoopbackListener.h"
#include "support/TempDir.h"
#include "testseq/Pexmora.h"
#include "testseq/ReplyFields.h"
#include "testseq/ReplyReader.h"
#include "testseq/Windows1252.h"

using namespace std::chrono_literals;
using testsupport::WireBytes;

namespace {

std::string utf8Of(char32_t cp) {
  std::string s;
  platform::appendUtf8(s, cp);
  return s;
}

// The whole code page, both ways, against Python's own Windows-1252 codec: every character
// narrows as Python encodes it ("?" where the code page has no place for it, the C1 control
// points U+0080..U+009F included), and every byte is reached from exactly the character Python
// decodes it to; the five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// are reached from none.
TEST(Windows1252, TheWholeCodePageMatchesPythonsCodecBothWays) {
  testsupport::TempDir dir;
  const std::string encoded = dir.file("encoded.bin");
  const std::string decoded = dir.file("decoded.txt");
  const std::string script = dir.file("table.py");
  testsupport::writeFile(script,
                         "import sys\n"
                         "b = bytearray()\n"
                         "for cp in range(0x110000):\n"
                         "    try:\n"
                         "        b += chr(cp).encode('cp1252')\n"
                         "    except UnicodeEncodeError:\n"
                         "        b += b'?'\n"
                         "open(sys.argv[1], 'wb').write(b)\n"
                         "with open(sys.argv[2], 'w') as out:\n"
                         "    for byte in range(256):\n"
                         "        try:\n"
                         "            out.write('%d\\n' % ord(bytes([byte]).decode('cp1252')))\n"
                         "        except UnicodeDecodeError:\n"
                         "            out.write('-1\\n')\n");
  ASSERT_EQ(testsupport::runPython(dir, "'" + script + "' '" + encoded + "' '" + decoded + "'"), 0);
  const std::string expected = testsupport::readFile(encoded);
  ASSERT_EQ(expected.size(), 0x110000u);
  std::istringstream decodedLines(testsupport::readFile(decoded));
  std::vector<long> characterOfByte(256);
  for (long& c : characterOfByte) ASSERT_TRUE(decodedLines >> c);

  // Narrowing, character by character; and for each byte, the characters that narrow to it.
  std::vector<std::vector<char32_t>> reachedFrom(256);
  int mismatches = 0;
  for (char32_t cp = 0; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string got = testseq::toWindows1252(utf8Of(cp));
    if (got != std::string(1, expected[cp]) && ++mismatches <= 5)
      ADD_FAILURE() << "U+" << std::hex << uint32_t(cp) << " narrows to " << testing::PrintToString(got);
    if (got.size() == 1 && got[0] != '?') reachedFrom[static_cast<unsigned char>(got[0])].push_back(cp);
  }
  EXPECT_EQ(mismatches, 0);

  for (int byte = 0; byte < 256; ++byte) {
    if (byte == '?') continue;
    const std::vector<char32_t> want =
        characterOfByte[byte] < 0 ? std::vector<char32_t>{} : std::vector<char32_t>{char32_t(characterOfByte[byte])};
    EXPECT_EQ(reachedFrom[byte], want) << "byte 0x" << std::hex << byte;
  }
  for (int byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(characterOfByte[byte], -1) << byte;
}

TEST(Windows1252, TextsThatAreNotUtf8ComeBackUnchanged) {
  for (const std::string s : {"\x80", "\xC3", "\xC3\x28", "\xE2\x82", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
                              "ok\xE0\x80\x80", "\xED\xBF\xBF"})
    EXPECT_EQ(testseq::toWindows1252(s), s);
  EXPECT_EQ(testseq::toWindows1252(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// The decoders stop at the first missing byte and say so; nothing after it is read.
TEST(ReplyFields, DecodersStopAtTheEndOfTheBytes) {
  const std::string full = WireBytes().num(5).text("1").text("name").text("t").text("v").num(9);
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    testseq::BufferSource source(std::string_view(full).substr(0, cut));
    testseq::ReplyReader reader(source, testseq::ReplyLimits{});
    testseq::VariableFields fields;
    const bool complete = testseq::readVariableByIndex(reader, fields);
    EXPECT_EQ(complete, cut == full.size()) << cut;
    EXPECT_EQ(fields.present, complete) << cut;
    if (!complete) {
      EXPECT_EQ(reader.problem(), "the server closed the connection");
    }
  }
}

// A peer whose accept queue is full never completes the handshake: the connect gives up at
// its time-out and keeps no socket.
TEST(ServerConnect, ConnectGivesUpAtItsTimeOut) {
  sockaddr_in addr{};
  const int listener = testsupport::listenOnLoopback(addr, 0);
  ASSERT_GE(listener, 0);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(fd);
  }

  const int before = testsupport::countOpenDescriptors();
  testseq::Pexmora client(ntohs(addr.sin_port));
  client.setTimeouts(50ms, 50ms);
  const auto start = std::chrono::steady_clock::now();
  const bool connected = client.connectServer();
  const auto took = std::chrono::steady_clock::now() - start;
  if (connected) GTEST_SKIP() << "this kernel completed the handshake despite the full queue";
  EXPECT_GE(took, 40ms);
  EXPECT_EQ(testsupport::countOpenDescriptors(), before);
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

}  // namespace
