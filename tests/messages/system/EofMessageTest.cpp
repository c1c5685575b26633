/*
 * Checks how end-of-file and file-time records are decoded, printed, compared and written back,
 * and how the checksum of a storage file is computed and found. Records are built as bytes,
 * decoded through the shared helper, and the bytes written back are compared with the input. The
 * checksum tests work on whole file images: computeFileChecksum leaves out the last four bytes,
 * where the EOF record holds its value, and storedFileChecksum reads that value back.
 */
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <random>
#include <sstream>
#include <string>

#include "SystemRecordTestSupport.h"
#include "messages/core/InvalidMessageException.h"
#include "support/TempDir.h"

namespace EofMessageTest {

namespace {

using msgtest::Bytes;
using sysrec::afterHead;

TEST(EofMessage, DecodesPrintsAndWritesBack) {
  Bytes payload;
  msgtest::append32(payload, 0x1A2B);
  const Bytes record = msgtest::buildRecord(MSGID_ENDOFFILE, 7, payload, 0x0001);
  std::unique_ptr<MessageBase> m = sysrec::decode(record);
  ASSERT_NE(m, nullptr);
  const auto& eof = dynamic_cast<const EofMessage&>(*m);
  EXPECT_EQ(eof.getChecksum(), 0x1A2Bu);
  EXPECT_EQ(eof.getFlagWord(), 0x0001);
  EXPECT_EQ(afterHead(eof), "  EOF         | CRC = 0x00001a2b");
  const Bytes bytes = sysrec::written(eof);
  // 14 bytes of header (length, ID, flag word, time stamp) and 4 of checksum.
  EXPECT_EQ(bytes.size(), 18u);
  EXPECT_EQ(bytes, record);
  // Equality goes by type and checksum: time stamp 99 against 7 makes no difference, a checksum
  // one higher does, and so does a FileTimeMessage holding the same number.
  EXPECT_TRUE(eof.equals(EofMessage(0x1A2B, 99)));
  EXPECT_FALSE(eof.equals(EofMessage(0x1A2C, 7)));
  EXPECT_FALSE(eof.equals(FileTimeMessage(0x1A2B, 7)));
  sysrec::expectDecoderSafe(record);
}

TEST(EofMessage, PrintRestoresTheStream) {
  std::ostringstream os;
  os << std::uppercase << std::setfill('#');
  EofMessage(0xABCDEF, 0).print(os);
  EXPECT_NE(os.str().find("CRC = 0x00abcdef"), std::string::npos) << os.str();
  EXPECT_EQ(os.fill(), '#');
  EXPECT_TRUE(os.flags() & std::ios_base::uppercase);
  // 255 coming out in decimal, not as FF, shows that print put back the number base too.
  os << 255;
  EXPECT_TRUE(os.str().ends_with("255"));
}

TEST(FileTimeMessage, DecodesPrintsAndWritesBack) {
  struct Case {
    uint64_t fileTime;
    std::string line;
  };
  // Values are microseconds since 1970. The hex form has at least eight digits and grows when
  // needed: 4294967296 takes nine, and as 4294.967296 seconds it prints as 01:11:34.967296.
  const Case cases[] = {
      {1000000, "  FILE TIME   | Time = 0x000f4240 (1000000) = 1970-01-01 00:00:01.000000"},
      {0x100000000ULL, "  FILE TIME   | Time = 0x100000000 (4294967296) = 1970-01-01 01:11:34.967296"},
      {0, "  FILE TIME   | Time = 0x00000000 (0) = 1970-01-01 00:00:00.000000"},
  };
  for (const Case& c : cases) {
    Bytes payload;
    msgtest::append64(payload, c.fileTime);
    const Bytes record = msgtest::buildRecord(MSGID_FILETIME, 500000, payload, 0x0010);
    std::unique_ptr<MessageBase> m = sysrec::decode(record);
    ASSERT_NE(m, nullptr);
    const auto& fileTime = dynamic_cast<const FileTimeMessage&>(*m);
    EXPECT_EQ(fileTime.getFileTime(), c.fileTime);
    EXPECT_EQ(fileTime.getTimeStamp(), 500000u);
    EXPECT_EQ(fileTime.getFlagWord(), 0x0010);
    EXPECT_EQ(fileTime.getLength(), 20u);
    EXPECT_EQ(afterHead(fileTime), c.line);
    EXPECT_EQ(sysrec::written(fileTime), record);
    EXPECT_TRUE(fileTime.equals(FileTimeMessage(c.fileTime, 1)));
    EXPECT_FALSE(fileTime.equals(FileTimeMessage(c.fileTime + 1, 500000)));
    sysrec::expectDecoderSafe(record);
  }
}

TEST(RecordsWithoutTheirPayload, AreInvalidLength) {
  for (const uint16_t id : {uint16_t(MSGID_ENDOFFILE), uint16_t(MSGID_FILETIME)}) {
    // Three bytes are too few for either payload, 4 for the checksum and 8 for the file time.
    const Bytes record = msgtest::buildRecord(id, 1, Bytes{1, 2, 3});
    try {
      sysrec::decode(record);
      ADD_FAILURE() << "no exception for ID " << id;
    } catch (const InvalidMessageException& e) {
      EXPECT_EQ(e.getCode(), 3);
    }
  }
}

// ---- checksum of storage files

Bytes eofRecord(uint32_t checksum, uint16_t flagWord) {
  Bytes payload;
  msgtest::append32(payload, checksum);
  return msgtest::buildRecord(MSGID_ENDOFFILE, 0, payload, flagWord);
}

TEST(StorageFileChecksum, FileOfOnlyAnEofRecordSumsItsHeader) {
  const Bytes file = eofRecord(0x0C00FF10, 0);
  // Header 00 10 00 FF 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00: words 0xFF001000, 0, 0, 0
  // (last group 00 00 filled up with zeros).
  EXPECT_EQ(EofMessage::computeFileChecksum(file.data(), file.size()), 0xFF001000u);
  EXPECT_EQ(EofMessage::storedFileChecksum(file.data(), file.size()), 0x0C00FF10u);
}

TEST(StorageFileChecksum, StoredValueNeedsTheEofPattern) {
  Bytes file(40, 0xAB);
  Bytes eof = eofRecord(0x11223344, 1);
  file.insert(file.end(), eof.begin(), eof.end());
  EXPECT_EQ(EofMessage::storedFileChecksum(file.data(), file.size()), 0x11223344u);
  // Offset 5 is the low byte of the flag word, behind length (0-1) and ID (2-3). Flag words 0 and
  // 1 are accepted; with 2 the answer is 0xFFFFFFFF, as for input shorter than 18 bytes.
  file[file.size() - 18 + 5] = 2;  // flag word 2
  EXPECT_EQ(EofMessage::storedFileChecksum(file.data(), file.size()), 0xFFFFFFFFu);
  EXPECT_EQ(EofMessage::storedFileChecksum(file.data(), 17), 0xFFFFFFFFu);
  EXPECT_EQ(EofMessage::storedFileChecksum(nullptr, 0), 0xFFFFFFFFu);
}

TEST(StorageFileChecksum, MatchesAnIndependentSumForEveryTailLength) {
  testsupport::TempDir dir;
  // The fixed seed gives the same file contents in each run, so a failing size can be repeated.
  std::mt19937 random(20261216);
  for (size_t size : {size_t{0}, size_t{3}, size_t{4}, size_t{5}, size_t{18}, size_t{1001}, size_t{4096},
                      size_t{65539}}) {
    Bytes file(size);
    for (uint8_t& b : file) b = static_cast<uint8_t>(random());
    const std::string path = dir.file("storage_" + std::to_string(size));
    testsupport::writeFile(path, std::string(file.begin(), file.end()));
    std::string output;
    // Cuts the last four bytes, pads with zeros to a multiple of four and adds little-endian words
    // modulo 2^32. Sizes 0, 3 and 4 leave nothing, so their sum is 0.
    const std::string script =
        "-c \"import struct,sys; d=open(sys.argv[1],'rb').read()[:-4]; d+=bytes(-len(d)%4); "
        "print(sum(struct.unpack('<%dI'%(len(d)//4),d))%2**32)\" " + path;
    ASSERT_EQ(testsupport::runPython(dir, script, &output), 0) << output;
    const uint32_t expected = static_cast<uint32_t>(std::stoull(output));
    EXPECT_EQ(EofMessage::computeFileChecksum(file.data(), file.size()), expected) << size;

    // Summed in pieces of multiples of four, as a reader of a large file does.
    if (size > 4) {
      uint32_t sum = 0;
      size_t done = 0;
      const size_t total = size - 4;
      // Pieces before the last must be multiples of four, since a short group is filled up with
      // zeros. Size 65539 leaves 65535 bytes: 65 pieces of 1000, then 535, whose last three bytes
      // are padded.
      while (total - done > 1000) {
        sum = EofMessage::addChecksumWords(sum, file.data() + done, 1000);
        done += 1000;
      }
      EXPECT_EQ(EofMessage::addChecksumWords(sum, file.data() + done, total - done), expected) << size;
    }
  }
}

}  // namespace

}  // namespace EofMessageTest
