#pragma once

// Layout of the loggers' trace files, plain (QDT, ".qdt") and extended (XQDT, ".xqdt").
// All numbers are big-endian; offsets count from the start of the file.
//
//   QDT header, 36 bytes:
//     0  32  magic "OstrelinLogFile", blank-padded to 32 bytes, no terminator
//    32   4  version a.b.c.d, one byte each (written here: 3.9.1.0)
//   XQDT header, 48 bytes from version 1.1.0.0 on (44 before, without the QDT version):
//     0  32  magic "OstrelinLogFileX", blank-padded
//    32   4  version (written here: 1.1.0.0)
//    36   4  QDT version of the data the file came from, zero when unknown
//    40   8  trailer offset: offset of the first meta-info record, 0 until the file is closed
//
// Records follow the header with no gap: a 16-bit length L of the bytes after it, the message
// ID, a 16-bit header word, a 64-bit time stamp relative to the file time (wrapping), then
// L - 12 payload bytes. The stream opens with leading records (file time among them), an XQDT
// file closes with its meta-info trailer, and every file ends with the end record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace TraceFileFormat {

inline constexpr size_t kMagicSize = 32;
inline constexpr size_t kVersionSize = 4;

// The magic texts without their blank padding; the padded forms below are what a file holds.
inline constexpr std::string_view kQdtMagicText = "OstrelinLogFile";
inline constexpr std::string_view kXqdtMagicText = "OstrelinLogFileX";
inline constexpr char kMagicPadding = ' ';

// The 32 magic bytes as they stand in a file (a text padded with blanks).
using Magic = std::array<uint8_t, kMagicSize>;
constexpr Magic makeMagic(std::string_view text) {
  Magic magic{};
  for (size_t i = 0; i < kMagicSize; ++i) {
    magic[i] = static_cast<uint8_t>(i < text.size() ? text[i] : kMagicPadding);
  }
  return magic;
}
inline constexpr Magic kQdtMagic = makeMagic(kQdtMagicText);
inline constexpr Magic kXqdtMagic = makeMagic(kXqdtMagicText);

// Header lengths by variant and version.
inline constexpr size_t kQdtHeaderSize = 36;
inline constexpr size_t kXqdtHeaderSizeV10 = 44;  // XQDT before 1.1.0.0: no QDT version field
inline constexpr size_t kXqdtHeaderSize = 48;     // XQDT from 1.1.0.0 on
inline constexpr size_t kMinHeaderSize = kQdtHeaderSize;

// Field offsets.
inline constexpr size_t kVersionOffset = 32;
inline constexpr size_t kXqdtQdtVersionOffset = 36;     // from XQDT 1.1.0.0 on
inline constexpr size_t kXqdtTrailerOffsetOffset = 40;  // from XQDT 1.1.0.0 on
inline constexpr size_t kXqdtV10TrailerOffsetOffset = 36;
inline constexpr size_t kTrailerOffsetSize = 8;

// Four version bytes a.b.c.d as one word: a * 2^24 + b * 2^16 + c * 2^8 + d.
using VersionBytes = std::array<uint8_t, kVersionSize>;
constexpr uint32_t makeVersion(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) |
         (static_cast<uint32_t>(c) << 8) | static_cast<uint32_t>(d);
}
constexpr uint32_t makeVersion(const VersionBytes& bytes) {
  return makeVersion(bytes[0], bytes[1], bytes[2], bytes[3]);
}
constexpr VersionBytes versionBytes(uint32_t version) {
  return {static_cast<uint8_t>(version >> 24), static_cast<uint8_t>(version >> 16),
          static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version)};
}

// What this system writes.
inline constexpr uint32_t kQdtWriteVersion = makeVersion(3, 9, 1, 0);
inline constexpr uint32_t kXqdtWriteVersion = makeVersion(1, 1, 0, 0);
// The first XQDT version with the QDT version field (48-byte header).
inline constexpr uint32_t kXqdtVersionWithQdtVersion = makeVersion(1, 1, 0, 0);
// Files whose first version byte is this carry one extra byte in front of every record.
inline constexpr uint8_t kLegacyMajorVersion = 2;

// The versions the system knows, in ascending order.
inline constexpr std::array<uint32_t, 12> knownQdtVersions = {
    makeVersion(2, 0, 0, 0), makeVersion(3, 2, 0, 0), makeVersion(3, 3, 0, 0),
    makeVersion(3, 4, 0, 0), makeVersion(3, 5, 0, 0), makeVersion(3, 6, 0, 0),
    makeVersion(3, 7, 0, 0), makeVersion(3, 8, 0, 0), makeVersion(3, 9, 0, 0),
    makeVersion(3, 9, 1, 0), makeVersion(3, 9, 2, 0), makeVersion(3, 9, 3, 0)};
inline constexpr std::array<uint32_t, 2> knownXqdtVersions = {makeVersion(1, 0, 0, 0),
                                                              makeVersion(1, 1, 0, 0)};

constexpr bool isKnownQdtVersion(uint32_t version) {
  for (uint32_t known : knownQdtVersions) {
    if (known == version) return true;
  }
  return false;
}
constexpr bool isKnownXqdtVersion(uint32_t version) {
  for (uint32_t known : knownXqdtVersions) {
    if (known == version) return true;
  }
  return false;
}

// Header length of a file of that variant and version word.
constexpr size_t headerSize(bool extended, uint32_t version) {
  if (!extended) return kQdtHeaderSize;
  return version >= kXqdtVersionWithQdtVersion ? kXqdtHeaderSize : kXqdtHeaderSizeV10;
}

// Records.
inline constexpr size_t kRecordLengthSize = 2;  // the length word counts the bytes after it
inline constexpr size_t kRecordIdOffset = 2;
inline constexpr size_t kRecordFlagWordOffset = 4;
inline constexpr size_t kRecordTimeStampOffset = 6;
inline constexpr size_t kRecordHeaderSize = 14;  // length word, ID, header word, time stamp
inline constexpr size_t kRecordMinLengthWord = kRecordHeaderSize - kRecordLengthSize;  // 12
inline constexpr size_t kRecordMaxSize = 0xFFFF + kRecordLengthSize;

// File-time record (0x88): 22 bytes, payload the absolute file time in microseconds.
inline constexpr uint16_t kFileTimeLengthWord = 0x0014;
inline constexpr size_t kFileTimeRecordSize = 22;
inline constexpr size_t kFileTimeValueOffset = 14;
// End record (0xFF): 18 bytes, payload a 32-bit checksum; header word 1 once a checksum is in.
inline constexpr uint16_t kEndLengthWord = 0x0010;
inline constexpr size_t kEndRecordSize = 18;
inline constexpr size_t kEndChecksumOffset = 14;
inline constexpr uint16_t kEndFlagChecksumSet = 1;

// A file time is whole seconds: the first data record's time rounded down.
inline constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr uint64_t fileTimeFor(uint64_t firstTimeStamp) {
  return firstTimeStamp / kMicrosPerSecond * kMicrosPerSecond;
}

// Leading records end at a system record whose text lacks this, or at any record of an ID
// outside {file time, time zone, system, configuration data, test-tool configuration}.
inline constexpr std::string_view kClientWrittenMarker = "Client written trace file";
inline constexpr std::string_view kEndOfHeaderText = "End of header";

}  // namespace TraceFileFormat
