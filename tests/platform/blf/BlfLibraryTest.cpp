/*
 * Writes BLF files through the handle functions (BLCreateFile to BLCloseHandle), and in places
 * directly through BlfFileWriter and ContainerPipeline, then checks them with outside readers. The
 * usual path is: openFile gives a handle, write hands over objects, BLCloseHandle gives the file
 * its name, runReader runs a Python script on it, and linesStartingWith picks the "frame",
 * "header", "object" or "container" lines to compare with text built beforehand. Closing comes
 * before reading, since the final name appears at close. Pseudo-random input comes from fixed
 * seeds, so a failure repeats. The disk-full checks run as plain functions that return a bool,
 * because they are handed to a small-disk helper.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/blf/BlfFileWriter.h"
#include "platform/blf/BlfLibrary.h"
#include "platform/blf/ContainerPipeline.h"
#include "platform/FileSyncAhead.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

// The BLF library's files are read by python-can's BLF reader (CAN, CAN FD, error frames),
// by tshark (CAN, CAN FD, Ethernet, FlexRay) and by tests/support/blfobjects.py, a strict
// reader of the container layout that also shows the stored bytes of every object.
namespace blflibrarytest {

namespace fs = std::filesystem;
using testsupport::TempDir;

// 2024-03-15 10:20:30 UTC, a Friday.
constexpr blf::SystemTime kStart{2024, 3, 5, 15, 10, 20, 30, 0};
// The same instant as kStart in microseconds since 1970. The two have to change together, since
// expected times are built from this one while the files get the other.
constexpr int64_t kStartUs = 1710498030LL * 1000000;

// A final newline adds no empty last line and empty text gives no lines, so the number of lines
// can be compared directly with the number of records printed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Returns whatever was printed even when the script fails, because the check is an EXPECT. Callers
// therefore assert the number of lines before they index into them.
std::vector<std::string> runReader(const TempDir& dir, const char* script, const std::string& file) {
  std::string out;
  const int rc = testsupport::runPython(dir, std::string("'") + script + "' '" + file + "'", &out);
  EXPECT_EQ(rc, 0) << out;
  return linesOf(out);
}

// The space added to the word makes it match as a whole first field, and it is cut off together
// with the word: "frame 5 0" gives "5 0". The order of the lines is kept, which the order checks
// rely on.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& word) {
  std::vector<std::string> picked;
  for (const auto& line : lines)
    if (line.rfind(word + " ", 0) == 0) picked.push_back(line.substr(word.size() + 1));
  return picked;
}

// A file opened as a BLF writer opens it: application, level, measurement start.
blf::Handle openFile(const std::string& path, uint32_t level) {
  // The checks here are EXPECT because a function that returns a value cannot use ASSERT. The
  // caller owns the handle and has to close it, otherwise the file never gets its final name.
  const blf::Handle h = blf::BLCreateFile(path.c_str(), blf::kGenericWrite);
  EXPECT_NE(h, blf::invalidHandle()) << blf::lastError();
  EXPECT_EQ(blf::BLSetApplication(h, 0, 1, 0, 0), 1) << blf::lastError();
  EXPECT_EQ(blf::BLSetWriteOptions(h, level, 0), 1) << blf::lastError();
  EXPECT_EQ(blf::BLSetMeasurementStartTime(h, &kStart), 1) << blf::lastError();
  return h;
}

// Takes any object struct whose header starts with the common base, which carries the type and
// size. A failed ASSERT leaves only this helper, not the calling test, so a refused object also
// shows up later as a missing record.
template <class Object>
void write(blf::Handle h, Object& object) {
  ASSERT_EQ(blf::BLWriteObject(h, &object.header.base), 1) << blf::lastError();
}

// An empty input gives "-", so the data column of a line is there even for a frame without bytes.
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  // Two hex digits and the terminating zero that snprintf writes.
  char buffer[3];
  for (uint8_t b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", b);
    text += buffer;
  }
  return text.empty() ? "-" : text;
}

// ---- CAN frames through python-can ---------------------------------------------------------

struct CanCase {
  const char* name;
  // Builds the object into the file.
  void (*put)(blf::Handle);
  // python-can's view: channel id extended fd brs esi error remote rx dlc data
  const char* expected;
};

// The cases go into one file in this order and are compared by index. The last one has to keep the
// latest time, because the header's end time is checked against it. Times count in 10 µs units
// unless a case sets other flags, so 12345 is expected as 123450 µs. Channels count from 1 in the
// file and from 0 in python-can.
const CanCase kCanCases[] = {
    {"classic received, standard id",
     [](blf::Handle h) {
       blf::CanMessage m{};
       blf::initObject(m, blf::kCanMessage);
       m.header.timeStamp = 12345;
       m.channel = 1;
       m.dlc = 3;
       m.id = 0x123;
       m.data[0] = 0xA1, m.data[1] = 0xB2, m.data[2] = 0xC3;
       write(h, m);
     },
     "123450 0 123 0 0 0 0 0 0 1 3 a1b2c3"},
    {"classic transmitted, extended id",
     [](blf::Handle h) {
       blf::CanMessage m{};
       blf::initObject(m, blf::kCanMessage);
       m.header.timeStamp = 12346;
       m.channel = 2;
       m.flags = blf::kCanFlagTransmit;
       m.dlc = 8;
       // The extended marker travels inside the id field. The reader has to take it out again: the
       // expected line shows the bare id 1ABCDE0F and a 1 in the extended column.
       m.id = 0x1ABCDE0F | blf::kCanExtendedId;
       for (int i = 0; i < 8; ++i) m.data[i] = static_cast<uint8_t>(i + 1);
       write(h, m);
     },
     "123460 1 1ABCDE0F 1 0 0 0 0 0 0 8 0102030405060708"},
    {"classic remote request",
     [](blf::Handle h) {
       blf::CanMessage m{};
       blf::initObject(m, blf::kCanMessage);
       m.header.timeStamp = 20000;
       m.channel = 3;
       m.flags = blf::kCanFlagRemote;
       // A remote request asks for 4 bytes but carries none, so the expected line has length 4
       // together with "-" as data.
       m.dlc = 4;
       m.id = 0x7FF;
       write(h, m);
     },
     "200000 2 7FF 0 0 0 0 0 1 1 4 -"},
    {"CAN FD, 12 bytes with DLC 9 and bit-rate switch",
     [](blf::Handle h) {
       blf::CanFdMessage64 m{};
       blf::initObject(m, blf::kCanFdMessage64);
       m.header.timeStamp = 20001;
       m.channel = 1;
       // Above 8 the DLC is a code and no longer a byte count: 9 stands for 12 bytes. The real
       // count goes into validDataBytes, and the expected line shows 12.
       m.dlc = 9;
       m.validDataBytes = 12;
       m.id = 0x456;
       m.flags = blf::kCanFd64Edl | blf::kCanFd64Brs;
       for (int i = 0; i < 12; ++i) m.data[i] = static_cast<uint8_t>(0xF0 + i);
       write(h, m);
     },
     "200010 0 456 0 1 1 0 0 0 1 12 f0f1f2f3f4f5f6f7f8f9fafb"},
    {"CAN FD, 64 bytes, extended id, error state, transmitted",
     [](blf::Handle h) {
       blf::CanFdMessage64 m{};
       blf::initObject(m, blf::kCanFdMessage64);
       m.header.timeStamp = 20002;
       m.channel = 4;
       m.dlc = 15;
       m.validDataBytes = 64;
       m.id = 0x18DAF110 | blf::kCanExtendedId;
       // The frame is marked as sent both by this flag and by the direction below. The expected rx
       // column is 0, unlike in the received cases.
       m.flags = blf::kCanFd64Edl | blf::kCanFd64Esi | blf::kCanFd64TransmitAck;
       m.direction = 1;
       for (int i = 0; i < 64; ++i) m.data[i] = static_cast<uint8_t>(i);
       write(h, m);
     },
     "200020 3 18DAF110 1 1 0 1 0 0 0 64 "
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
     "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"},
    {"CAN FD without data",
     [](blf::Handle h) {
       blf::CanFdMessage64 m{};
       blf::initObject(m, blf::kCanFdMessage64);
       m.header.timeStamp = 30000;
       m.channel = 1;
       // The DLC and the valid byte count stay 0 from the value initialisation of m, which is what
       // makes this a frame without data.
       m.id = 0x10;
       m.flags = blf::kCanFd64Edl;
       write(h, m);
     },
     "300000 0 10 0 1 0 0 0 0 1 0 -"},
    {"error frame with its data",
     [](blf::Handle h) {
       blf::CanErrorFrameExt m{};
       blf::initObject(m, blf::kCanErrorExt);
       m.header.timeStamp = 30001;
       m.channel = 2;
       m.flags = 2;
       m.dlc = 2;
       m.id = 0x321;
       m.extendedFlags = 0x01FB;
       m.data[0] = 0xAA, m.data[1] = 0xBB;
       write(h, m);
     },
     "300010 1 321 0 0 0 0 1 0 1 2 aabb"},
    {"time stamp in nanoseconds, rounded to the microsecond",
     [](blf::Handle h) {
       blf::CanMessage m{};
       blf::initObject(m, blf::kCanMessage);
       m.header.flags = blf::kTimeOneNanosecond;
       // 400000999 ns is 400000.999 µs, so the expected 400001 shows rounding to the nearest
       // microsecond, where cutting off would give 400000. In whole milliseconds it is 400, the
       // end time checked in the header.
       m.header.timeStamp = 400000999;
       m.channel = 1;
       m.dlc = 1;
       m.id = 0x5;
       m.data[0] = 0x55;
       write(h, m);
     },
     "400001 0 5 0 0 0 0 0 0 1 1 55"},
};

// Level 0 stores the containers as they are and level 6 compresses them. The frames read back have
// to be the same for both, and only the file size may differ.
TEST(BlfLibraryReaders, CanFramesReadBackByPythonCanStoredAndCompressed) {
  for (const uint32_t level : {0u, 6u}) {
    SCOPED_TRACE("level " + std::to_string(level));
    TempDir dir;
    const std::string path = dir.file("can.blf");
    const blf::Handle h = openFile(path, level);
    for (const CanCase& c : kCanCases) c.put(h);
    ASSERT_EQ(blf::BLCloseHandle(h), 1) << blf::lastError();

    const auto lines = runReader(dir, KRNX_BLFCANREAD_SCRIPT, path);
    const auto frames = linesStartingWith(lines, "frame");
    // Has to stop the test on a mismatch, because the loop below uses one index for both the
    // frames and the cases.
    ASSERT_EQ(frames.size(), std::size(kCanCases));
    for (size_t i = 0; i < frames.size(); ++i) {
      // The expected time is measured from the start; python-can prints it since 1970.
      std::string expected = kCanCases[i].expected;
      const size_t space = expected.find(' ');
      // Replaces the first field and keeps the rest including its leading space: "123450 0 123
      // ..." becomes "1710498030123450 0 123 ...".
      expected = std::to_string(kStartUs + std::stoll(expected.substr(0, space))) + expected.substr(space);
      EXPECT_EQ(frames[i], expected) << kCanCases[i].name;
    }
    // Header: object count, file size, uncompressed size (header, container headers and
    // objects with their padding), start and end in ms since 1970.
    const auto header = linesStartingWith(lines, "header");
    ASSERT_EQ(header.size(), 1u);
    std::istringstream fields(header[0]);
    uint64_t count = 0, fileSize = 0, uncompressed = 0;
    int64_t startMs = 0, endMs = 0;
    fields >> count >> fileSize >> uncompressed >> startMs >> endMs;
    EXPECT_EQ(count, std::size(kCanCases));
    EXPECT_EQ(fileSize, fs::file_size(path));
    // 8 objects: 3 CAN (48), 3 CAN FD (144), an error frame (64), 1 CAN (48), one container.
    EXPECT_EQ(uncompressed, 144u + 32u + 4 * 48 + 3 * 144 + 64);
    EXPECT_EQ(startMs, kStartUs / 1000);
    EXPECT_EQ(endMs, kStartUs / 1000 + 400);  // the latest object, 0.400000999 s, to the ms
    // With stored containers nothing shrinks, so the size on disk has to equal the uncompressed
    // size exactly. This ties the header's two size fields to each other.
    if (level == 0) EXPECT_EQ(fileSize, uncompressed);
    else EXPECT_LT(fileSize, uncompressed);
  }
}

// A seeded mix of classic and FD frames, enough for many containers, read back in order.
TEST(BlfLibraryReaders, ManyFramesSpanContainersAndReadBackInOrder) {
  constexpr uint32_t kSeed = 20240315;
  constexpr int kFrames = 12000;
  std::cout << "seed " << kSeed << "\n";
  // Stored, fastest and strongest: both ends of zlib's range, and the level that skips
  // compression.
  for (const uint32_t level : {0u, 1u, 9u}) {
    SCOPED_TRACE("level " + std::to_string(level));
    TempDir dir;
    const std::string path = dir.file("many.blf");
    const blf::Handle h = openFile(path, level);
    // Restarted from the seed for each level, so the three files hold the same frames.
    uint32_t state = kSeed;
    // A linear congruential generator in 32-bit unsigned arithmetic, where wrapping is well
    // defined. It gives the same sequence on any platform, unlike the standard library's
    // distributions. The call both advances the state and returns it.
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    std::vector<std::string> expected;
    for (int i = 0; i < kFrames; ++i) {
      // One draw decides the shape of the frame: the low bits the channel, bits 4 to 14 the id,
      // bit 31 the kind, and bits from 16 or 20 up the length. The data bytes are further draws.
      const uint32_t r = next();
      const uint16_t channel = static_cast<uint16_t>(1 + r % 4);
      const uint32_t id = (r >> 4) & 0x7FF;
      // 37 units of 10 µs are 370 µs between frames, so the times rise strictly and a swapped pair
      // would show in the comparison.
      const uint64_t time = static_cast<uint64_t>(i) * 37;
      std::vector<uint8_t> data;
      std::ostringstream line;
      // Builds the text expected from python-can while the object is built. The hex setting of a
      // stream lasts until it is changed, so it is set back to decimal after the id. The closing
      // "0" says that the id is not extended.
      line << (kStartUs + static_cast<int64_t>(time) * 10) << ' ' << channel - 1 << ' ' << std::uppercase << std::hex
           << id << std::dec << " 0 ";
      if (r & 0x80000000u) {
        static const uint8_t kLengths[] = {0, 5, 8, 12, 20, 32, 48, 64};
        // Goes with kLengths by index: pick 3 gives 12 bytes and DLC 9, pick 7 gives 64 bytes and
        // DLC 15. An entry added to one table needs its partner in the other, and the modulo below
        // has to follow.
        static const uint8_t kDlcs[] = {0, 5, 8, 9, 11, 13, 14, 15};
        const int pick = (r >> 20) % 8;
        blf::CanFdMessage64 m{};
        blf::initObject(m, blf::kCanFdMessage64);
        m.header.timeStamp = time;
        m.channel = static_cast<uint8_t>(channel);
        m.dlc = kDlcs[pick];
        m.validDataBytes = kLengths[pick];
        m.id = id;
        m.flags = blf::kCanFd64Edl;
        // The assignment yields the byte just stored, so the object and the expected data get the
        // same value from a single draw.
        for (int b = 0; b < kLengths[pick]; ++b) data.push_back(m.data[b] = static_cast<uint8_t>(next()));
        write(h, m);
        // The columns are fd, brs, esi, error, remote and rx, then the length. The cast to int
        // matters: a uint8_t would be printed as a character.
        line << "1 0 0 0 0 1 " << int(kLengths[pick]) << ' ' << hex(data);
      } else {
        blf::CanMessage m{};
        blf::initObject(m, blf::kCanMessage);
        m.header.timeStamp = time;
        m.channel = channel;
        // Gives 0 to 8, the whole range of a classic frame, including frames without data.
        m.dlc = static_cast<uint8_t>((r >> 16) % 9);
        m.id = id;
        for (int b = 0; b < m.dlc; ++b) data.push_back(m.data[b] = static_cast<uint8_t>(next()));
        write(h, m);
        line << "0 0 0 0 0 1 " << int(m.dlc) << ' ' << hex(data);
      }
      expected.push_back(line.str());
    }
    ASSERT_EQ(blf::BLCloseHandle(h), 1) << blf::lastError();

    // Comparing whole vectors checks the number, the order and the content of the frames in one
    // step.
    EXPECT_EQ(linesStartingWith(runReader(dir, KRNX_BLFCANREAD_SCRIPT, path), "frame"), expected);
    const auto layout = runReader(dir, KRNX_BLFOBJECTS_SCRIPT, path);
    const auto containers = linesStartingWith(layout, "container");
    const auto objects = linesStartingWith(layout, "object");
    // If about half of the frames are CAN FD, 6000 objects of 48 bytes and 6000 of 144 make
    // 1,152,000 bytes, close to nine containers of 128 KiB. That leaves room above the limit for
    // the real mix.
    EXPECT_GT(containers.size(), 5u);
    EXPECT_EQ(objects.size(), static_cast<size_t>(kFrames));
    // Counts the objects that the layout reader marks as lying in two containers. The mark is the
    // sixth field of its line, so the five before it are read just to get there.
    const size_t split = std::count_if(objects.begin(), objects.end(), [](const std::string& o) {
      std::istringstream in(o);
      std::string type, version, size, flags, stamp, isSplit;
      in >> type >> version >> size >> flags >> stamp >> isSplit;
      return isSplit == "1";
    });
    // Every full container ends inside an object (none of these sizes divides 128 KiB evenly
    // every time): objects continue in the next container.
    EXPECT_GE(split, containers.size() / 2);
    // The first field is the container's compression method: 0 for stored bytes, 2 for zlib data.
    for (const auto& c : containers) EXPECT_EQ(c.substr(0, 1), level == 0 ? "0" : "2") << c;
  }
}

// ---- tshark --------------------------------------------------------------------------------

std::vector<std::string> tsharkFields(const TempDir& dir, const std::string& file, const std::string& fields) {
  // The output goes through a file in the test's own folder, which is removed again so that it is
  // not left among the files under test. A field missing from a packet leaves an empty column
  // between its tabs, which the expected lines have to copy.
  const std::string out = dir.file("tshark.out");
  const int rc = testsupport::runCommand("tshark -r '" + file + "' -T fields " + fields + " >'" + out + "' 2>/dev/null");
  EXPECT_EQ(rc, 0);
  auto lines = linesOf(testsupport::readFile(out));
  fs::remove(out);
  return lines;
}

// All kinds of object share one file and one tshark run, so a wrong size or padding of one object
// would also spoil the reading of those after it.
TEST(BlfLibraryReaders, TsharkReadsCanEthernetAndFlexRayWithTheirContent) {
  if (!testsupport::haveProgram("tshark")) GTEST_SKIP() << "tshark is not installed";
  TempDir dir;
  const std::string path = dir.file("mixed.blf");
  const blf::Handle h = openFile(path, 6);
  // Ethernet payloads of every length modulo 4, so every padding of an object occurs.
  for (int i = 0; i < 4; ++i) {
    blf::CanMessage can{};
    blf::initObject(can, blf::kCanMessage);
    can.header.timeStamp = 100 + i * 10;
    can.channel = 1;
    can.dlc = 2;
    can.id = 0x100 + i;
    can.data[0] = static_cast<uint8_t>(i);
    write(h, can);

    // Lengths 46, 47, 48 and 49 leave remainders 2, 3, 0 and 1 when divided by 4. A CAN object
    // follows each of the first three Ethernet frames and the CAN FD object the last one, so bad
    // padding is noticed at the next object.
    std::vector<uint8_t> payload(46 + i);
    for (size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<uint8_t>(b * 7 + i);
    blf::EthernetFrame eth{};
    blf::initObject(eth, blf::kEthernetFrame);
    eth.header.timeStamp = 101 + i * 10;
    eth.channel = 2;
    const uint8_t src[6] = {0x02, 0, 0, 0, 0, 0x11}, dst[6] = {0x02, 0, 0, 0, 0, 0x22};
    std::memcpy(eth.sourceAddress, src, 6);
    std::memcpy(eth.destinationAddress, dst, 6);
    eth.type = 0x88B5;
    eth.payloadLength = static_cast<uint16_t>(payload.size());
    eth.payload = payload.data();
    // initObject knows just the fixed part of the struct. The payload sits behind a pointer, so
    // its length has to be added to the object size by hand, after initObject.
    eth.header.base.objectSize += eth.payloadLength;
    write(h, eth);
  }
  blf::CanFdMessage64 fd{};
  blf::initObject(fd, blf::kCanFdMessage64);
  fd.header.timeStamp = 200;
  fd.channel = 1;
  fd.dlc = 9;
  fd.validDataBytes = 12;
  fd.id = 0x1234567 | blf::kCanExtendedId;
  fd.flags = blf::kCanFd64Edl;
  write(h, fd);
  blf::FlexRayReceiveMessageEx fr{};
  blf::initObject(fr, blf::kFlexRayReceiveMessageEx);
  fr.header.timeStamp = 201;
  fr.channel = 1;
  fr.version = 2;
  fr.channelMask = 1;
  fr.frameId = 0x33;
  // Both counts are 2 although the payload array is larger, so exactly the two bytes set below are
  // expected back.
  fr.byteCount = fr.dataCount = 2;
  fr.frameFlags = blf::kFlexRayValidData;
  fr.payload[0] = 0xCA, fr.payload[1] = 0xFE;
  write(h, fr);
  ASSERT_EQ(blf::BLCloseHandle(h), 1) << blf::lastError();

  const auto lines = tsharkFields(dir, path,
                                  "-e frame.time_epoch -e can.id -e eth.src -e eth.dst -e eth.type -e flexray.fid "
                                  "-e data.data");
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i) {
    // Joins the digits of the time as text: "00", the count of 10 µs units and "0000" make nine
    // decimals, so 100 becomes .001000000. This works because the counts used here have three
    // digits. The id appears in decimal (0x100 as 256), and the second data byte was never set, so
    // it is 0.
    expected.push_back("1710498030.00" + std::to_string(100 + i * 10) + "0000\t" + std::to_string(0x100 + i) +
                       "\t\t\t\t\t" + hex({static_cast<uint8_t>(i), 0}));
    std::vector<uint8_t> payload(46 + i);
    for (size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<uint8_t>(b * 7 + i);
    // The empty second column is the CAN id and the empty one after the type is the FlexRay frame
    // id, which this packet does not have.
    expected.push_back("1710498030.00" + std::to_string(101 + i * 10) +
                       "0000\t\t02:00:00:00:00:11\t02:00:00:00:00:22\t0x88b5\t\t" + hex(payload));
  }
  // The CAN FD data was left at zero, so its 12 valid bytes appear as 24 zero digits.
  expected.push_back("1710498030.002000000\t" + std::to_string(0x1234567) + "\t\t\t\t\t" + std::string(24, '0'));
  // Frame id 0x33 is 51 in decimal.
  expected.push_back("1710498030.002010000\t\t\t\t\t51\tcafe");
  EXPECT_EQ(lines, expected);
}

// ---- stored bytes of objects with variable data ---------------------------------------------

struct StoredCase {
  const char* name;
  // A plain function pointer, so the builders are lambdas without captures. What they return has
  // to outlive the call, which is why the objects and their local data tables are static.
  blf::ObjectHeaderBase* (*build)();
  // blfobjects.py: type, header version, stored size, body after the header
  const char* expected;
};

// Shared by several builders. Those that announce 3 or 4 bytes use the front of it.
const uint8_t kData[] = {1, 2, 3, 4, 5};

// Keeps one static object per struct type, so the pointer a builder returns stays valid. The next
// build of the same type overwrites it, as with the two Ethernet frames, so an object has to be
// written before the next is built. The size is increased after initObject, which sets the fixed
// part, and the time 7 is what the test looks for.
template <class Object>
Object& fresh(uint32_t type, uint32_t dataLength) {
  static Object object;
  object = Object{};
  blf::initObject(object, type);
  object.header.timeStamp = 7;
  object.header.base.objectSize += dataLength;
  return object;
}

// Numbers in the bodies are little-endian: source address 0x0102 appears as 02010000. The stored
// size covers header, fixed fields and data without padding; for the first case that is 40 + 32 +
// 5 = 77.
const StoredCase kStoredCases[] = {
    {"MOST150 message: data right after the fixed fields",
     [] {
       auto& m = fresh<blf::Most150Message>(blf::kMost150Message, 5);
       m.channel = 1, m.sourceAddress = 0x0102, m.targetAddress = 0x0304, m.transferType = 2, m.ackNack = 0x28;
       m.crc = 0xBEEF, m.preAck = 0x11, m.cAck = 0x22, m.priority = 3, m.packetIndex = 4;
       m.dataLength = 5, m.data = kData;
       return &m.header.base;
     },
     "76 2 77 0100000002010000040300000200280 0efbe0000112203040500000000000000 0102030405"},
    {"MOST150 packet fragment: first data after the lengths",
     [] {
       // The object size is raised by the announced 9 bytes, yet the stored size expected is 83:
       // 40 bytes of header, 40 of fixed fields and just the 3 bytes of first data. The three
       // lengths in the body keep their own values 3, 9 and 3.
       auto& m = fresh<blf::Most150Fragment>(blf::kMost150PacketFragment, 9);
       m.channel = 1, m.ackNack = 0x88, m.validMask = 0x1F5, m.sourceAddress = 0xA, m.targetAddress = 0xB;
       m.crc = 0x1234, m.dataLength = 3, m.announcedDataLength = 9, m.firstDataLength = 3, m.firstData = kData;
       return &m.header.base;
     },
     "80 2 83 01000088f50100000a0000000b00000000000000341200000300000009000000030000000 0000000 010203"},
    {"MOST Ethernet packet: MAC addresses as 64-bit numbers",
     [] {
       // As a little-endian number 0x0000112233445566 is stored as 6655443322110000, so the
       // address bytes appear reversed with two zero bytes after them. The Ethernet frame case
       // below stores its addresses as byte arrays in reading order.
       auto& m = fresh<blf::MostEthernetPacket>(blf::kMostEthernetPacket, 4);
       m.channel = 1, m.sourceMacAddress = 0x0000112233445566, m.targetMacAddress = 0x0000AABBCCDDEEFF;
       m.transferType = 2, m.ackNack = 1, m.crc = 0xCAFE, m.preAck = 5, m.cAck = 6, m.dataLength = 4, m.data = kData;
       return &m.header.base;
     },
     "78 2 84 0100 0000 00000000 6655443322110000 ffeeddccbbaa0000 02 00 01 00 feca0000 05 06 0000 04000000 01020304"},
    {"MOST150 allocation table: 16-bit length, entries after it",
     [] {
       // Static because the object keeps a pointer to it that is followed after this lambda has
       // returned. The table's length takes two bytes in the body, 0400.
       static const uint8_t table[] = {0x01, 0x41, 0x04, 0x00};
       auto& m = fresh<blf::Most150AllocationTable>(blf::kMost150AllocationTable, 4);
       m.channel = 1, m.freeBytes = 0x1C, m.length = 4, m.table = table;
       return &m.header.base;
     },
     "83 2 52 010000001c000400 01410400"},
    {"MOST packet: data after the reserved word",
     [] {
       auto& m = fresh<blf::MostPacket2>(blf::kMostPacket2, 5);
       m.channel = 1, m.sourceAddress = 0x100, m.targetAddress = 0x200, m.quadsToFollow = 1, m.transferType = 2;
       m.dataLength = 5, m.data = kData;
       return &m.header.base;
     },
     "33 2 77 0100000000010000000200000000010000000002000000000500000000000000 0102030405"},
    {"Ethernet frame: the pointer's place stays as 8 reserved bytes",
     [] {
       // Static for the same reason as the object itself: the write happens after the lambda has
       // returned. The expected size 67 is 32 bytes of header, 32 of fixed fields including the 8
       // reserved bytes, and 3 of payload.
       static const uint8_t payload[] = {0xDE, 0xAD, 0xBE};
       auto& m = fresh<blf::EthernetFrame>(blf::kEthernetFrame, 3);
       const uint8_t src[6] = {1, 2, 3, 4, 5, 6}, dst[6] = {7, 8, 9, 10, 11, 12};
       std::memcpy(m.sourceAddress, src, 6);
       std::memcpy(m.destinationAddress, dst, 6);
       m.channel = 1, m.direction = 1, m.type = 0x0800, m.tpid = 0x8100, m.tci = 0x0005, m.payloadLength = 3;
       m.payload = payload;
       return &m.header.base;
     },
     "71 1 67 0102030405060100 0708090a0b0c01000008008105000300 0000000000000000 deadbe"},
    {"Ethernet frame without payload: no buffer needed",
     [] {
       // The payload pointer stays null, which is accepted because the length is 0. The 8 reserved
       // bytes are still written, so the size is 64 and not 56.
       auto& m = fresh<blf::EthernetFrame>(blf::kEthernetFrame, 0);
       m.channel = 1, m.type = 0x0800;
       return &m.header.base;
     },
     "71 1 64 000000000000 0100 000000000000 0000 0008 0000 0000 0000 0000000000000000"},
    {"Ethernet receive error: frame bytes right after the error code",
     [] {
       auto& m = fresh<blf::EthernetReceiveError>(blf::kEthernetReceiveError, 5);
       // The odd structLength shows that the field is stored as given (fbff). The value in
       // reserved2 must not turn up in the file: 32 + 20 + 5 bytes make 57, with the frame data
       // directly behind the 4 bytes of the error code.
       m.structLength = 0xFFFB, m.channel = 1, m.frameDataLength = 5, m.error = 1, m.reserved2 = 0x77777777;
       m.frameData = kData;
       return &m.header.base;
     },
     "102 1 57 fbff0100000000000000000005000000 01000000 0102030405"},
};

// Works on its own copy, so the text in the table stays as it is.
std::string withoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

TEST(BlfLibraryLayout, VariableDataIsStoredAfterTheFixedFields) {
  TempDir dir;
  const std::string path = dir.file("variable.blf");
  const blf::Handle h = openFile(path, 6);
  // Each object is built and written before the next build, as the static objects behind the
  // builders require.
  for (const StoredCase& c : kStoredCases) ASSERT_EQ(blf::BLWriteObject(h, c.build()), 1) << c.name << blf::lastError();
  ASSERT_EQ(blf::BLCloseHandle(h), 1) << blf::lastError();
  const auto objects = linesStartingWith(runReader(dir, KRNX_BLFOBJECTS_SCRIPT, path), "object");
  ASSERT_EQ(objects.size(), std::size(kStoredCases));
  for (size_t i = 0; i < objects.size(); ++i) {
    std::istringstream in(objects[i]);
    std::string type, version, size, flags, stamp, split, body;
    in >> type >> version >> size >> flags >> stamp >> split >> body;
    // The expected text: type, version, size, then the body's bytes (spaces only for reading).
    std::istringstream want(kStoredCases[i].expected);
    std::string wantType, wantVersion, wantSize;
    // Reading with >> stops right after the size, so the getline below takes the whole rest of the
    // text, including spaces inside the body. Those are removed before the comparison.
    want >> wantType >> wantVersion >> wantSize;
    std::string wantBody;
    std::getline(want, wantBody);
    EXPECT_EQ(type + " " + version + " " + size, wantType + " " + wantVersion + " " + wantSize) << kStoredCases[i].name;
    EXPECT_EQ(body, withoutSpaces(wantBody)) << kStoredCases[i].name;
    // Flag 1 marks times in 10 µs units and 7 is the time set by fresh, so the header fields are
    // checked along with the body.
    EXPECT_EQ(flags + " " + stamp, "1 7") << kStoredCases[i].name;
  }
}

// ---- file header --------------------------------------------------------------------------

// Files above 4 GiB: the header's sizes are 64-bit and an object count beyond 32 bits is not
// wrapped into a small one. Checked on the header bytes, read by python-can.
TEST(BlfLibraryHeader, SizesAbove4GiBAndLargeCountsAreKept) {
  struct Case {
    uint64_t fileSize, uncompressed, count;
    const char* expected;  // python-can: count, file size, uncompressed size
  };
  // A size kept in 32 bits would show at once: 5,000,000,123 would turn into 705,032,827. The last
  // count is 2^32 + 1, which would wrap to 1. What is expected is the largest 32-bit number,
  // 4294967295.
  const Case cases[] = {
      {5'000'000'123ULL, 21'474'836'480ULL, 123'456'789, "123456789 5000000123 21474836480"},
      {0x1'0000'0000ULL, 0x1'0000'0090ULL, 0xFFFF'FFFFULL, "4294967295 4294967296 4294967440"},
      {144, 144, 0x1'0000'0001ULL, "4294967295 144 144"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    blf::FileStatistics statistics;
    statistics.fileSize = c.fileSize;
    statistics.uncompressedSize = c.uncompressed;
    statistics.objectCount = c.count;
    statistics.hasStart = true;
    statistics.start = kStart;
    statistics.end = kStart;
    uint8_t header[blf::BlfFileWriter::kFileHeaderSize];
    // Encodes the header straight from the statistics, so sizes of several GiB are tested without
    // writing such files. The file made from it holds the header and no containers.
    blf::BlfFileWriter::encodeHeader(statistics, header);
    testsupport::writeFile(dir.file("header.blf"), std::string(reinterpret_cast<char*>(header), sizeof header));
    const auto lines = linesStartingWith(runReader(dir, KRNX_BLFCANREAD_SCRIPT, dir.file("header.blf")), "header");
    ASSERT_EQ(lines.size(), 1u);
    // Compares just the front of the line, because the start and end times follow the three
    // numbers.
    EXPECT_EQ(lines[0].substr(0, std::strlen(c.expected)), c.expected);
  }
}

// The header's end: the start plus the latest object's time, across day, month and year ends.
TEST(BlfLibraryHeader, EndTimeIsStartPlusTheLatestObjectTime) {
  struct Case {
    blf::SystemTime start;
    uint64_t nanoseconds;
    blf::SystemTime end;
  };
  // The first case shows that milliseconds are cut off and not rounded: 1234.56789 ms becomes 1 s
  // and 234 ms. The last one adds 400 days: 365 lead to 15 March 2025 and 35 more to 19 April, and
  // the weekday moves from 5 to 6 because 400 leaves remainder 1 when divided by 7.
  const Case cases[] = {
      {{2024, 3, 5, 15, 10, 20, 30, 0}, 1'234'567'890, {2024, 3, 5, 15, 10, 20, 31, 234}},
      {{2024, 2, 3, 28, 23, 59, 59, 999}, 1'000'000, {2024, 2, 4, 29, 0, 0, 0, 0}},  // leap day
      {{2023, 2, 2, 28, 23, 59, 59, 999}, 1'000'000, {2023, 3, 3, 1, 0, 0, 0, 0}},
      {{2023, 12, 0, 31, 23, 0, 0, 0}, 3'600'000'000'000ULL, {2024, 1, 1, 1, 0, 0, 0, 0}},
      {{2024, 3, 5, 15, 0, 0, 0, 0}, 86'400'000'000'000ULL * 400, {2025, 4, 6, 19, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const blf::SystemTime end = blf::BlfFileWriter::addNanoseconds(c.start, c.nanoseconds);
    // Compares the eight fields in one go, so a wrong weekday fails the case just as a wrong date
    // does.
    EXPECT_EQ(std::memcmp(&end, &c.end, sizeof end), 0)
        << end.year << "-" << end.month << "-" << end.day << " " << end.hour << ":" << end.minute << ":" << end.second
        << "." << end.milliseconds << " day " << end.dayOfWeek;
  }
}

// ---- refused calls and handles ---------------------------------------------------------------

// An object the library cannot store is refused with a reason; the file goes on and keeps
// every object it took.
TEST(BlfLibraryErrors, WrongObjectsAreRefusedAndTheFileGoesOn) {
  struct Case {
    const char* name;
    // Gets a valid message and damages a single header field, so the refusal can be tied to that
    // field.
    void (*spoil)(blf::CanMessage&);
    const char* reason;
  };
  // The container type is refused like an unknown one, because the library builds its containers
  // itself. The version and the size of the header share one message.
  const Case cases[] = {
      {"signature", [](blf::CanMessage& m) { m.header.base.signature = 0x4A424F4D; }, "LOBJ signature"},
      {"unknown type", [](blf::CanMessage& m) { m.header.base.objectType = 9999; }, "object type 9999 is not known"},
      {"log container from outside", [](blf::CanMessage& m) { m.header.base.objectType = blf::kLogContainer; },
       "object type 10 is not known"},
      {"header version", [](blf::CanMessage& m) { m.header.base.headerVersion = 2; }, "needs header version 1"},
      {"header size", [](blf::CanMessage& m) { m.header.base.headerSize = 40; }, "needs header version 1"},
      {"size smaller than the struct", [](blf::CanMessage& m) { m.header.base.objectSize = 40; },
       "object type 1 is 48 bytes, not 40"},
  };
  TempDir dir;
  const std::string path = dir.file("refused.blf");
  const blf::Handle h = openFile(path, 6);
  for (const Case& c : cases) {
    blf::CanMessage m{};
    blf::initObject(m, blf::kCanMessage);
    c.spoil(m);
    EXPECT_EQ(blf::BLWriteObject(h, &m.header.base), 0) << c.name;
    EXPECT_NE(blf::lastError().find(c.reason), std::string::npos) << c.name << ": " << blf::lastError();
    // A valid object after each refusal shows that the refused one left nothing half written. It
    // also makes the number of objects in the finished file equal to the number of cases.
    blf::CanMessage good{};
    blf::initObject(good, blf::kCanMessage);
    good.channel = 1;
    EXPECT_EQ(blf::BLWriteObject(h, &good.header.base), 1) << c.name << ": " << blf::lastError();
  }
  blf::EthernetFrame noBuffer{};
  blf::initObject(noBuffer, blf::kEthernetFrame);
  noBuffer.payloadLength = 10;
  // The size agrees with the payload length, so the missing buffer is the one thing left to
  // complain about.
  noBuffer.header.base.objectSize += 10;
  EXPECT_EQ(blf::BLWriteObject(h, &noBuffer.header.base), 0);
  EXPECT_NE(blf::lastError().find("has data but no buffer"), std::string::npos) << blf::lastError();
  EXPECT_EQ(blf::BLWriteObject(h, nullptr), 0);
  // 10 is the first value above zlib's highest level, 9. The failing call must not change the
  // level, which the containers show at the end.
  EXPECT_EQ(blf::BLSetWriteOptions(h, 10, 0), 0);
  EXPECT_NE(blf::lastError().find("compression level 10"), std::string::npos) << blf::lastError();
  EXPECT_EQ(blf::BLSetMeasurementStartTime(h, nullptr), 0);
  ASSERT_EQ(blf::BLCloseHandle(h), 1) << blf::lastError();
  const auto layout = runReader(dir, KRNX_BLFOBJECTS_SCRIPT, path);
  // Six cases give six valid objects. None of the refused ones may appear, the Ethernet frame
  // without a buffer included.
  EXPECT_EQ(linesStartingWith(layout, "object").size(), std::size(cases));
  // The level stayed 6.
  for (const auto& c : linesStartingWith(layout, "container")) EXPECT_EQ(c.substr(0, 1), "2");
}

// Handles are numbers: unknown, invalid and closed ones fail cleanly, a second close included.
TEST(BlfLibraryErrors, ClosedAndUnknownHandlesFailCleanly) {
  TempDir dir;
  const blf::Handle h = openFile(dir.file("a.blf"), 6);
  ASSERT_EQ(blf::BLCloseHandle(h), 1) << blf::lastError();
  blf::CanMessage m{};
  blf::initObject(m, blf::kCanMessage);
  // Three kinds of bad handle: one that was valid and has been closed, the value a failed create
  // returns, and a value-initialised one. They have to behave alike in every call below.
  for (const blf::Handle stale : {h, blf::invalidHandle(), blf::Handle{}}) {
    EXPECT_EQ(blf::BLWriteObject(stale, &m.header.base), 0);
    EXPECT_NE(blf::lastError().find("not open"), std::string::npos) << blf::lastError();
    EXPECT_EQ(blf::BLSetApplication(stale, 0, 1, 0, 0), 0);
    EXPECT_EQ(blf::BLSetWriteOptions(stale, 6, 0), 0);
    EXPECT_EQ(blf::BLSetMeasurementStartTime(stale, &kStart), 0);
    EXPECT_EQ(blf::BLFlushFileBuffers(stale, 1), 0);
    EXPECT_EQ(blf::BLCloseHandle(stale), 0);
    // There is no file to measure, so the size is 0. This function has no separate way to report
    // an error.
    EXPECT_EQ(blf::currentFileSize(stale), 0u);
  }
  EXPECT_TRUE(fs::exists(dir.file("a.blf")));

  // The folder "missing" does not exist. The error has to carry both the path and the system's
  // reason, which the next two lines check.
  EXPECT_EQ(blf::BLCreateFile(dir.file("missing/b.blf").c_str(), blf::kGenericWrite), blf::invalidHandle());
  EXPECT_NE(blf::lastError().find("missing/b.blf"), std::string::npos) << blf::lastError();
  EXPECT_NE(blf::lastError().find("No such file"), std::string::npos) << blf::lastError();
  EXPECT_EQ(blf::BLCreateFile(dir.file("c.blf").c_str(), 0x80000000), blf::invalidHandle());
  EXPECT_EQ(blf::BLCreateFile("", blf::kGenericWrite), blf::invalidHandle());
  // None of the three failed creates may leave a file behind, not even under a temporary name.
  EXPECT_EQ(testsupport::treeOf(dir.path()), (std::set<std::string>{"a.blf"}));
}

// ---- flushing, full disk, threads --------------------------------------------------------------

// Until close the file has a temporary name; a flush makes it a readable file of the objects
// so far, and close gives it its name with all of them.
TEST(BlfLibraryFile, FlushMakesTheObjectsSoFarReadableAndCloseNamesTheFile) {
  TempDir dir;
  const std::string path = dir.file("flushed.blf");
  const blf::Handle h = openFile(path, 6);
  // Numbers the frames on from the given start, so a second call continues the ids and times of
  // the first.
  auto putFrames = [h](int from, int count) {
    for (int i = from; i < from + count; ++i) {
      blf::CanMessage m{};
      blf::initObject(m, blf::kCanMessage);
      m.header.timeStamp = static_cast<uint64_t>(i);
      m.channel = 1;
      m.id = static_cast<uint32_t>(i);
      write(h, m);
    }
  };
  putFrames(0, 3);
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(blf::BLFlushFileBuffers(h, 1), 1) << blf::lastError();
  // A second flush with nothing new in between. It must not add an empty container, which the
  // count of two at the end would reveal.
  ASSERT_EQ(blf::BLFlushFileBuffers(h, 2), 1) << blf::lastError();
  const auto files = testsupport::treeOf(dir.path());
  ASSERT_EQ(files.size(), 1u);
  // The temporary name is not assumed: the folder holds a single file at this point, so that has
  // to be the one.
  const std::string temporary = dir.file(*files.begin());
  // After a flush nothing is waiting in memory, so the size the library reports has to match the
  // size on disk.
  EXPECT_EQ(blf::currentFileSize(h), fs::file_size(temporary));
  auto flushed = runReader(dir, KRNX_BLFCANREAD_SCRIPT, temporary);
  EXPECT_EQ(linesStartingWith(flushed, "frame").size(), 3u);
  EXPECT_EQ(linesStartingWith(runReader(dir, KRNX_BLFOBJECTS_SCRIPT, temporary), "object").size(), 3u);

  putFrames(3, 2);
  ASSERT_EQ(blf::BLCloseHandle(h), 1) << blf::lastError();
  EXPECT_EQ(testsupport::treeOf(dir.path()), (std::set<std::string>{"flushed.blf"}));
  const auto layout = runReader(dir, KRNX_BLFOBJECTS_SCRIPT, path);
  EXPECT_EQ(linesStartingWith(layout, "object").size(), 5u);
  // The flush closed one container with three frames and close wrote another with the remaining
  // two.
  EXPECT_EQ(linesStartingWith(layout, "container").size(), 2u);
}

// Runs in a child on a small disk and reports by its result: the write or the close fails,
// the error names the cause, and neither the final nor the temporary file stays.
bool fullDiskIsReportedAndLeavesNoFile(const std::string& folder) {
  // Every deviation ends in return false, as the result is what reaches the parent. The failure
  // has to come from a write here. Level 0 keeps the data from shrinking.
  const std::string path = folder + "/full.blf";
  const blf::Handle h = blf::BLCreateFile(path.c_str(), blf::kGenericWrite);
  if (h == blf::invalidHandle() || !blf::BLSetWriteOptions(h, 0, 0)) return false;
  bool writeFailed = false;
  // 20000 objects of 144 bytes are 2,880,000 bytes, many times the 256 KiB the disk takes, so the
  // loop has to meet the limit long before it ends.
  for (uint32_t i = 0; i < 20000 && !writeFailed; ++i) {
    blf::CanFdMessage64 m{};
    blf::initObject(m, blf::kCanFdMessage64);
    m.channel = 1;
    m.id = i;
    writeFailed = blf::BLWriteObject(h, &m.header.base) == 0;
  }
  if (!writeFailed) return false;
  // Copied before the handle is closed, because closing fails as well and may set the text anew.
  const std::string error = blf::lastError();
  // Accepts two system messages, the one for a full disk (ENOSPC) and the one for a file above its
  // size limit (EFBIG).
  const bool named = error.find("No space left") != std::string::npos || error.find("too large") != std::string::npos;
  if (!named || error.find("full.blf") == std::string::npos) return false;
  // After a failed write, close has to report failure too; otherwise a caller who checks only
  // close would take the file for complete.
  if (blf::BLCloseHandle(h) != 0) return false;
  return fs::is_empty(folder);
}

TEST(BlfLibraryFile, FullDiskIsReportedAndLeavesNoFile) {
  testsupport::expectOnSmallDisks(256 * 1024, fullDiskIsReportedAndLeavesNoFile);
}

// ---- compression on several threads ---------------------------------------------------------

// A seeded drive: classic and CAN FD frames with counters and slowly moving bytes, now and then
// an Ethernet frame of up to 1500 bytes, so that containers end inside objects of every kind.
// The size the library gives after each object goes into sizes.
void writeSeededDrive(blf::Handle h, uint32_t seed, int count, std::vector<uint64_t>& sizes) {
  // The sequence depends on the seed alone, so runs with different thread counts get identical
  // objects.
  uint32_t state = seed;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  uint8_t signals[64] = {};
  std::vector<uint8_t> payload(1500);
  for (int i = 0; i < count; ++i) {
    const uint32_t r = next();
    // One of the 64 bytes moves by 0 to 3 and wraps at 256. Neighbouring frames thus stay similar,
    // which gives zlib something to compress.
    signals[r % 64] += static_cast<uint8_t>(r >> 24 & 3);
    if (r % 11 == 0) {
      for (auto& b : payload) b = static_cast<uint8_t>(next() >> 16);
      blf::EthernetFrame eth{};
      blf::initObject(eth, blf::kEthernetFrame);
      eth.header.timeStamp = static_cast<uint64_t>(i) * 13;
      eth.channel = 1;
      eth.type = 0x0800;
      // The remainder runs from 0 to 1454, so the length lies between 46 and 1500 and never
      // exceeds the payload buffer.
      eth.payloadLength = static_cast<uint16_t>(46 + (r >> 8) % 1455);
      eth.payload = payload.data();
      eth.header.base.objectSize += eth.payloadLength;
      write(h, eth);
    } else if (r & 0x40000000u) {
      blf::CanFdMessage64 m{};
      blf::initObject(m, blf::kCanFdMessage64);
      m.header.timeStamp = static_cast<uint64_t>(i) * 13;
      m.channel = static_cast<uint8_t>(1 + r % 4);
      m.dlc = 13;
      m.validDataBytes = 32;
      m.id = 0x200 + (r >> 12) % 16;
      m.flags = blf::kCanFd64Edl | blf::kCanFd64Brs;
      std::memcpy(m.data, signals, 32);
      m.data[0] = static_cast<uint8_t>(i);
      write(h, m);
    } else {
      blf::CanMessage m{};
      blf::initObject(m, blf::kCanMessage);
      m.header.timeStamp = static_cast<uint64_t>(i) * 13;
      m.channel = static_cast<uint16_t>(1 + r % 4);
      m.dlc = 8;
      m.id = 0x100 + (r >> 12) % 64;
      // The offset is at most 55, so the 8 bytes copied end inside the 64 signal bytes.
      std::memcpy(m.data, signals + (r >> 20) % 56, 8);
      m.data[7] = static_cast<uint8_t>(next());
      write(h, m);
    }
    // Taken after every object, whatever its kind, so the list can be compared position by
    // position between runs.
    sizes.push_back(blf::currentFileSize(h));
  }
}

// Containers are compressed on worker threads but written in order: a file of many containers
// is the same byte for byte with 1, 2, 4 or 7 threads, and so is the size after every object
// (which a conversion splits files by). python-can reads the same frames from the one-thread
// and the four-thread file, and the layout reader the same containers.
TEST(BlfLibraryThreads, AnyNumberOfThreadsWritesTheSameFile) {
  constexpr uint32_t kSeed = 20240316;
  constexpr int kObjects = 24000;
  std::cout << "seed " << kSeed << "\n";
  for (const uint32_t level : {1u, 6u}) {
    SCOPED_TRACE("level " + std::to_string(level));
    TempDir dir;
    std::string oneThread;
    std::vector<uint64_t> oneThreadSizes;
    // One thread has to come first, because its bytes and sizes are the reference for the others.
    for (const uint32_t threads : {1u, 2u, 4u, 7u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const std::string path = dir.file(std::to_string(threads) + ".blf");
      const blf::Handle h = openFile(path, level);
      // Has to come before the first object; later the call is refused.
      ASSERT_EQ(blf::setCompressionThreads(h, threads), 1) << blf::lastError();
      std::vector<uint64_t> sizes;
      writeSeededDrive(h, kSeed, kObjects, sizes);
      ASSERT_EQ(blf::BLCloseHandle(h), 1) << blf::lastError();
      const std::string bytes = testsupport::readFile(path);
      if (threads == 1) {
        oneThread = bytes;
        oneThreadSizes = sizes;
        continue;
      }
      // Compares inside EXPECT_TRUE, so that a mismatch prints one sentence and not two files of
      // binary data.
      EXPECT_TRUE(bytes == oneThread) << "the file differs from the one-thread file";
      EXPECT_TRUE(sizes == oneThreadSizes) << "the sizes differ from the one-thread file's";
    }
    // The size never falls below what the file holds once those bytes are in it.
    EXPECT_GE(oneThreadSizes.back() + blf::BlfFileWriter::kContainerHeaderSize + 3, fs::file_size(dir.file("1.blf")));
    if (level != 6) continue;
    const auto frames = linesStartingWith(runReader(dir, KRNX_BLFCANREAD_SCRIPT, dir.file("1.blf")), "frame");
    // About one object in eleven is an Ethernet frame, which does not show up as a CAN frame. That
    // leaves roughly 21,800 of 24,000, well above the limit of 19,200.
    EXPECT_GT(frames.size(), static_cast<size_t>(kObjects) * 8 / 10);
    EXPECT_EQ(linesStartingWith(runReader(dir, KRNX_BLFCANREAD_SCRIPT, dir.file("4.blf")), "frame"), frames);
    const auto containers = linesStartingWith(runReader(dir, KRNX_BLFOBJECTS_SCRIPT, dir.file("1.blf")), "container");
    // More than twice as many containers as may be in flight, so room for containers has to be
    // used again during the run and the order is really put to the test.
    EXPECT_GT(containers.size(), 2 * blf::BlfFileWriter::kContainersInFlight);
    EXPECT_EQ(linesStartingWith(runReader(dir, KRNX_BLFOBJECTS_SCRIPT, dir.file("4.blf")), "container"), containers);
  }
}

// A container that zlib cannot make smaller is stored as it is (method 0, as level 0 stores
// every container), one that it can is zlib data that inflates to the bytes given; on the
// caller and on workers alike.
TEST(BlfLibraryThreads, ContainersThatDoNotShrinkAreStoredAsTheyAre) {
  // With 0 workers the caller compresses the containers itself. The results must not differ from
  // those of the two workers.
  for (const unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    blf::ContainerPipeline pipeline(workers, 4);
    // The start value must not be 0: the three shift-and-xor steps would then give 0 forever and
    // the noise would be constant.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::vector<std::vector<uint8_t>> given;
    for (const bool noise : {true, false, true}) {
      // Fetched anew in each pass, because submit hands the filled container over and another
      // becomes the current one.
      blf::Container& c = pipeline.current();
      c.rawSize = blf::kContainerSize;
      for (size_t i = 0; i < c.rawSize; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Steady data has runs of 100 equal bytes, which compress well. The generator moves on in
        // that case too, so the two noise containers differ.
        c.raw[i] = noise ? static_cast<uint8_t>(state) : static_cast<uint8_t>(i / 100);
      }
      // The copy is made before submit, since afterwards the container belongs to the pipeline.
      given.emplace_back(c.raw.begin(), c.raw.begin() + static_cast<std::ptrdiff_t>(c.rawSize));
      pipeline.submit(6);
    }
    for (size_t n = 0; n < given.size(); ++n) {
      // Waits until the container submitted first is finished. The containers come back in the
      // order they were given, so n finds the matching input.
      const blf::Container* c = pipeline.oldest(true);
      ASSERT_NE(c, nullptr);
      ASSERT_TRUE(c->error.empty()) << c->error;
      const uint8_t* h = c->stored.data();
      uint32_t objectSize = 0, rawSize = 0;
      // The object size is read at byte 8, the uncompressed size at 24 and the method at 16; the
      // data starts at 32. Copying the bytes avoids an unaligned read and expects a little-endian
      // host.
      std::memcpy(&objectSize, h + 8, 4);
      std::memcpy(&rawSize, h + 24, 4);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "LOBJ");
      EXPECT_EQ(rawSize, given[n].size());
      // The padding is the size modulo 4, which is not the same as rounding up to a multiple of 4:
      // a size of 110 gets 2 bytes and ends at 112, while 111 gets 3 and ends at 114. The padding
      // is not part of the object size.
      EXPECT_EQ(c->storedSize, objectSize + objectSize % 4);
      const std::vector<uint8_t> data(h + 32, h + objectSize);
      // Containers 0 and 2 hold noise and container 1 steady bytes, as in the list they were
      // filled from.
      if (n % 2 == 0) {
        EXPECT_EQ(h[16], 0) << "noise is stored";
        EXPECT_TRUE(data == given[n]);
      } else {
        EXPECT_EQ(h[16], 2) << "steady bytes are compressed";
        std::vector<uint8_t> inflated(given[n].size());
        // Goes in as the room in the buffer and comes out as the number of bytes inflated, which
        // is checked below.
        uLongf size = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
        EXPECT_EQ(size, given[n].size());
        EXPECT_TRUE(inflated == given[n]);
      }
      // Gives the container back, after which c and h must not be used. The next call of oldest
      // then moves on to the following one.
      pipeline.release();
    }
    // Asks without waiting. Null means that nothing submitted is left over.
    EXPECT_EQ(pipeline.oldest(false), nullptr);
  }
}

// The thread count is 1 to 16 and set before the first object; a refused count leaves the file
// as it was.
TEST(BlfLibraryThreads, ThreadCountIsCheckedAndSetBeforeTheFirstObject) {
  TempDir dir;
  const blf::Handle h = openFile(dir.file("threads.blf"), 6);
  // The values right below and right above the permitted range.
  for (const uint32_t wrong : {0u, 17u}) {
    EXPECT_EQ(blf::setCompressionThreads(h, wrong), 0);
    EXPECT_NE(blf::lastError().find("compression threads " + std::to_string(wrong) + " are not 1 to 16"),
              std::string::npos)
        << blf::lastError();
  }
  EXPECT_EQ(blf::setCompressionThreads(h, 3), 1) << blf::lastError();
  blf::CanMessage m{};
  blf::initObject(m, blf::kCanMessage);
  m.channel = 1;
  write(h, m);
  // The same kind of call worked a few lines earlier. The object written in between is what makes
  // it fail now, although 2 is a valid count.
  EXPECT_EQ(blf::setCompressionThreads(h, 2), 0);
  EXPECT_NE(blf::lastError().find("before the first object"), std::string::npos) << blf::lastError();
  ASSERT_EQ(blf::BLCloseHandle(h), 1) << blf::lastError();
  EXPECT_EQ(linesStartingWith(runReader(dir, KRNX_BLFCANREAD_SCRIPT, dir.file("threads.blf")), "frame").size(), 1u);
  // The handle is closed by now, so this is refused as well.
  EXPECT_EQ(blf::setCompressionThreads(h, 2), 0);
}

// Runs in a child on a small disk: Ethernet frames of noise on four compression threads until
// the disk cannot take a container. Whether the first container fails, one in the middle while
// later ones are still being compressed, or the last one, which only close writes: the failure
// reaches the caller (at the latest at close, which fails), names the cause and the file, and
// neither the final nor the temporary file stays.
struct ThreadedFullDiskCase {
  const char* name;
  // How many bytes the small disk of this case takes.
  size_t limit;
  int frames;          // of 1564 bytes each; 83.8 fill a container, 8 are in flight at most
  bool writesSucceed;  // every object is taken: only close meets the full disk
};

// 64 KiB is less than one container. With 600 KiB the fifth container is too much: stored whole it
// would end at 655,664 of 614,400 bytes. 370 frames are 578,680 bytes, four full containers and
// 54,392 more. Their payloads alone make 555,000 bytes, so compressing the headers cannot bring
// the file under 540,000.
const ThreadedFullDiskCase kThreadedFullDiskCases[] = {
    {"the first container", 64 * 1024, 1200, false},
    {"a container in the middle", 600 * 1024, 1200, false},
    // Four full containers fit (at most 524,560 bytes with the header), the rest does not.
    {"the last container, written by close", 540000, 370, true},
};

bool threadedFullDiskFailsClose(const ThreadedFullDiskCase& c, const std::string& folder) {
  const std::string path = folder + "/full.blf";
  const blf::Handle h = blf::BLCreateFile(path.c_str(), blf::kGenericWrite);
  if (h == blf::invalidHandle() || !blf::BLSetWriteOptions(h, 6, 0) || !blf::setCompressionThreads(h, 4)) return false;
  std::vector<uint8_t> noise(1500);
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  // Ends the loop at the first refusal. 1200 frames fill 14 containers, more than may be in
  // flight, so a failed one is noticed while writing. 370 frames fill four and may all be taken.
  bool allTaken = true;
  for (int i = 0; i < c.frames && allTaken; ++i) {
    for (uint8_t& b : noise) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      b = static_cast<uint8_t>(state);
    }
    blf::EthernetFrame eth{};
    blf::initObject(eth, blf::kEthernetFrame);
    eth.channel = 1;
    eth.payloadLength = 1500;
    eth.payload = noise.data();
    eth.header.base.objectSize += 1500;
    allTaken = blf::BLWriteObject(h, &eth.header.base) != 0;
  }
  // Checks where the failure showed up: in a write for the first two cases, not before close for
  // the last.
  if (allTaken != c.writesSucceed) return false;
  const bool closed = blf::BLCloseHandle(h) != 0;
  // Read after close, so the cause has to survive until then even if a write already reported it.
  const std::string error = blf::lastError();
  const bool named = error.find("No space left") != std::string::npos || error.find("too large") != std::string::npos;
  return !closed && named && error.find("full.blf") != std::string::npos && fs::is_empty(folder);
}

// Each case runs with its own limit. The lambda passes the case on, since the helper calls its
// check with the folder alone.
TEST(BlfLibraryThreads, FullDiskOnAnyContainerFailsCloseAndLeavesNoFile) {
  for (const ThreadedFullDiskCase& c : kThreadedFullDiskCases) {
    SCOPED_TRACE(c.name);
    testsupport::expectOnSmallDisks(c.limit,
                                    [&c](const std::string& folder) { return threadedFullDiskFailsClose(c, folder); });
  }
}

// Files written on different threads at once stay apart.
TEST(BlfLibraryFile, FilesOnSeveralThreadsStayApart) {
  TempDir dir;
  constexpr int kThreads = 4;
  constexpr int kFrames = 3000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The number t is captured by value because the loop goes on changing it. The folder can be
    // held by reference, as the threads are joined before it goes away. Results are not checked
    // inside the threads; a failed call shows up as missing frames afterwards.
    threads.emplace_back([&dir, t] {
      const blf::Handle h = blf::BLCreateFile(dir.file("t" + std::to_string(t) + ".blf").c_str(), blf::kGenericWrite);
      blf::BLSetWriteOptions(h, 1, 0);
      for (int i = 0; i < kFrames; ++i) {
        blf::CanMessage m{};
        blf::initObject(m, blf::kCanMessage);
        m.channel = static_cast<uint16_t>(t + 1);
        m.id = static_cast<uint32_t>(i);
        blf::BLWriteObject(h, &m.header.base);
      }
      blf::BLCloseHandle(h);
    });
  }
  // The files are complete and named only once the threads have closed them, so joining comes
  // before reading.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    const auto frames = linesStartingWith(runReader(dir, KRNX_BLFCANREAD_SCRIPT, dir.file("t" + std::to_string(t) + ".blf")), "frame");
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
    // Without a measurement start the times count from 0.
    for (int i = 0; i < kFrames; i += 997) {
      std::ostringstream prefix;
      prefix << "0 " << t << ' ' << std::uppercase << std::hex << i << ' ';
      EXPECT_EQ(frames[i].rfind(prefix.str(), 0), 0u) << frames[i];
    }
  }
}

// ---- durability ------------------------------------------------------------------------------

// The syncs a file asks for: those of its bytes while it grows (each a real one, answered with
// `result` when that is set) and those of its folder, with the files in the folder then.
struct FileSyncs {
  // The returned functions hold on to this object and to the folder by reference, so both have to
  // outlive the writer. The tests declare them before it for that reason.
  platform::FileSyncAhead::Syncs syncs(const TempDir& dir, int dataResult, int folderResult) {
    platform::FileSyncAhead::Syncs s;
    s.step = 64 * 1024;
    s.sync = [this, dataResult](int fd) {
      // Takes errno only if the call failed, since a successful call does not reset it.
      const int synced = ::fdatasync(fd) == 0 ? 0 : errno;
      // The lock covers the counter, because the sync may run on a different thread from the one
      // waiting for it.
      std::lock_guard<std::mutex> lock(mutex);
      ++dataSyncs;
      changed.notify_all();
      return dataResult != 0 ? dataResult : synced;
    };
    s.folderSync = [this, &dir, folderResult](const std::string& folder) {
      folders.push_back(folder);
      // Lists the folder at the moment of its sync, which shows whether the file already had its
      // final name by then.
      filesThen = testsupport::treeOf(dir.path());
      return folderResult;
    };
    return s;
  }
  // Waits (at most 10 s) for the first sync of the bytes.
  bool waitForDataSync() {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is tested before waiting and after each wake-up, so a sync that came earlier
    // is not missed. The result is false if the time runs out.
    return changed.wait_for(lock, std::chrono::seconds(10), [this] { return dataSyncs > 0; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  int dataSyncs = 0;
  // This list and the one below are filled without the lock. The test reads them after close has
  // returned.
  std::vector<std::string> folders;
  std::set<std::string> filesThen;
};

// Stops at the first refused object and leaves the reason in the writer, where the caller reads
// it.
bool putFrames(blf::BlfFileWriter& file, uint32_t from, uint32_t count) {
  for (uint32_t i = from; i < from + count; ++i) {
    blf::CanMessage m{};
    blf::initObject(m, blf::kCanMessage);
    m.header.timeStamp = i;
    m.channel = 1;
    // Keeps the id within 11 bits. The full number goes into the first four data bytes instead, so
    // frames with equal ids still differ.
    m.id = i % 0x800;
    m.dlc = 8;
    std::memcpy(m.data, &i, sizeof i);
    if (!file.writeObject(m.header.base)) return false;
  }
  return true;
}

constexpr uint32_t kDurableFrames = 60000;  // some 3 MB: many steps of the syncs while it grows

// A large file is synced while it is still being written, as every output is, and once it has
// its name the folder that holds it is synced; python-can reads every frame back.
TEST(BlfLibraryFile, LargeFileIsSyncedAsItGrowsAndItsFolderAfterTheRename) {
  TempDir dir;
  FileSyncs syncs;
  const std::string path = dir.file("durable.blf");
  std::string error;
  std::unique_ptr<blf::BlfFileWriter> file = blf::BlfFileWriter::create(path, error, syncs.syncs(dir, 0, 0));
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(putFrames(*file, 0, kDurableFrames / 2)) << file->error();
  // Halfway through the frames and before close: a sync seen here can only come from the growing
  // file.
  EXPECT_TRUE(syncs.waitForDataSync());
  ASSERT_TRUE(putFrames(*file, kDurableFrames / 2, kDurableFrames / 2)) << file->error();
  ASSERT_TRUE(file->close()) << file->error();
  // Exactly one sync of the folder, and of the folder that holds the file. The next line shows
  // that the rename was done by then and the temporary name gone.
  EXPECT_EQ(syncs.folders, std::vector<std::string>{dir.path().string()});
  EXPECT_EQ(syncs.filesThen, (std::set<std::string>{"durable.blf"}));
  const auto frames = linesStartingWith(runReader(dir, KRNX_BLFCANREAD_SCRIPT, path), "frame");
  EXPECT_EQ(frames.size(), size_t{kDurableFrames});
}

// A sync that fails while the file grows, or the folder's sync after the rename, fails close
// with what failed named, and leaves no file under either name.
TEST(BlfLibraryFile, FailedSyncWhileGrowingOrOfTheFolderFailsCloseAndLeavesNothing) {
  struct Case {
    const char* name;
    int dataResult;
    int folderResult;
    const char* named;  // what the error names: the file, or the folder (the test's own)
  };
  // The two error codes differ from each other, so the text in the message can be tied to the sync
  // that was made to fail.
  const Case cases[] = {
      {"while growing", EIO, 0, "syncing \""},
      {"of the folder", 0, ENOSPC, "syncing folder \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FileSyncs syncs;
    const std::string path = dir.file("unsynced.blf");
    std::string error;
    std::unique_ptr<blf::BlfFileWriter> file =
        blf::BlfFileWriter::create(path, error, syncs.syncs(dir, c.dataResult, c.folderResult));
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(putFrames(*file, 0, kDurableFrames / 2)) << file->error();
    // Makes sure the failing sync has taken place before the second half is written. Those writes
    // still succeed, and the failure has to be kept until close.
    ASSERT_TRUE(syncs.waitForDataSync());
    ASSERT_TRUE(putFrames(*file, kDurableFrames / 2, kDurableFrames / 2)) << file->error();
    EXPECT_FALSE(file->close());
    const std::string text = file->error();
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    // Looks for the system's wording of the very code that was returned, so a general message
    // would not be enough.
    EXPECT_NE(text.find(std::strerror(c.dataResult != 0 ? c.dataResult : c.folderResult)), std::string::npos) << text;
    // For the folder the message has to name folder and file, for the growing file the path
    // followed by a full stop. The conditional takes in each of the two joined strings as a whole.
    EXPECT_NE(text.find(c.folderResult != 0 ? dir.path().string() + "\" of \"" + path : path + "."), std::string::npos)
        << text;
    // The folder case matters most here: the file already had its final name when the sync failed,
    // and it still has to be removed.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

}  // namespace blflibrarytest
