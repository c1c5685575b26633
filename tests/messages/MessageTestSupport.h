#pragma once

// Shared helpers of the message tests: building trace records byte by byte, and the truncation
// sweep that every decoder's fixtures go through.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/TraceRecord.h"

namespace msgtest {

using Bytes = std::vector<uint8_t>;

// A record: [sync word,] length word (12 + payload size unless lengthWord is given), message
// ID, flag word, time stamp, payload.
struct RecordFields {
  uint16_t messageId = 0;
  uint64_t timeStamp = 0;
  Bytes payload;
  uint16_t flagWord = 0;
  bool withSync = false;
  // Overrides the length word, for records whose length disagrees with their bytes.
  int32_t lengthWord = -1;
};

// The earlier name, kept for the tests that use it.
using RecordSpec = RecordFields;

inline Bytes buildRecord(const RecordFields& fields) {
  Bytes out;
  auto put16 = [&out](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  if (fields.withSync) put16(kRecordSyncWord);
  const uint32_t length =
      fields.lengthWord >= 0 ? static_cast<uint32_t>(fields.lengthWord) : static_cast<uint32_t>(12 + fields.payload.size());
  put16(static_cast<uint16_t>(length));
  put16(fields.messageId);
  put16(fields.flagWord);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(fields.timeStamp >> shift));
  out.insert(out.end(), fields.payload.begin(), fields.payload.end());
  return out;
}

inline Bytes buildRecord(uint16_t messageId, uint64_t timeStamp, const Bytes& payload, uint16_t flagWord = 0,
                         bool withSync = false) {
  RecordFields fields;
  fields.messageId = messageId;
  fields.timeStamp = timeStamp;
  fields.payload = payload;
  fields.flagWord = flagWord;
  fields.withSync = withSync;
  return buildRecord(fields);
}

// Payload helpers: big-endian fields appended in order.
inline void append8(Bytes& b, uint8_t v) { b.push_back(v); }
inline void append16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void append32(Bytes& b, uint32_t v) {
  append16(b, static_cast<uint16_t>(v >> 16));
  append16(b, static_cast<uint16_t>(v));
}
inline void append64(Bytes& b, uint64_t v) {
  append32(b, static_cast<uint32_t>(v >> 32));
  append32(b, static_cast<uint32_t>(v));
}
inline void appendText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Registers every factory and switches the invalid-message mode on, as library start-up does.
inline void registerFactoriesForTest() { registerAllMessageFactories(); }

// The outcome of handing one byte sequence to a decoder.
enum class DecodeOutcome { Message, Null, InvalidMessageException, OtherException };

// Calls the ID's registered factory directly on exactly the given bytes, held in their own heap
// block so that the address sanitizer sees any read past them.
inline DecodeOutcome decodeWithFactory(MessageFactory factory, const uint8_t* bytes, size_t n,
                                       std::string* what = nullptr) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[n == 0 ? 1 : n]);
  for (size_t i = 0; i < n; ++i) copy[i] = bytes[i];
  try {
    std::unique_ptr<MessageBase> m = factory(copy.get(), n);
    return m ? DecodeOutcome::Message : DecodeOutcome::Null;
  } catch (const InvalidMessageException&) {
    return DecodeOutcome::InvalidMessageException;
  } catch (const std::exception& e) {
    if (what) *what = e.what();
    return DecodeOutcome::OtherException;
  } catch (...) {
    return DecodeOutcome::OtherException;
  }
}

// Truncation sweep over one record (length word first, no sync word), for every decoder's
// fixtures:
//  - every prefix, from 0 bytes to the whole record, goes to the ID's own factory, which must
//    give a message or throw InvalidMessageException and nothing else, and must not read past
//    the prefix (each prefix sits in its own heap block, so the address sanitizer sees it);
//  - every prefix also goes through createMessage after start-up registration, which must give
//    a message (the decoded one or an InvalidMessage) and throw nothing;
//  - the whole record with its length word replaced by values that disagree with its bytes
//    (0, 1, 11, 12, 13, length - 1, length + 1, 0xFFFF) must give a message or
//    InvalidMessageException, without reading past the record.
// The whole record must decode through its factory. The record's ID must be registered.
inline void expectTruncationSafe(const Bytes& record) {
  registerFactoriesForTest();
  ASSERT_GE(record.size(), 4u) << "a record has at least a length word and an ID";
  const uint16_t id = readUInt16BE(record.data() + 2);
  const MessageFactory factory = findMessageFactory(id);
  ASSERT_NE(factory, nullptr) << "no factory registered for ID 0x" << std::hex << id;

  // One failure per kind of fault, at the first prefix that shows it.
  bool foreign = false, null = false, createThrew = false, createNull = false;
  for (size_t n = 0; n <= record.size(); ++n) {
    std::string what;
    const DecodeOutcome outcome = decodeWithFactory(factory, record.data(), n, &what);
    if (outcome == DecodeOutcome::OtherException && !foreign) {
      foreign = true;
      ADD_FAILURE() << "factory of ID 0x" << std::hex << id << std::dec << " threw a foreign exception at prefix "
                    << n << " of " << record.size() << ": " << what;
    }
    if (outcome == DecodeOutcome::Null && !null) {
      null = true;
      ADD_FAILURE() << "factory of ID 0x" << std::hex << id << std::dec << " returned null at prefix " << n;
    }
    if (n == record.size()) {
      EXPECT_EQ(outcome, DecodeOutcome::Message) << "the whole record must decode";
    }

    std::unique_ptr<uint8_t[]> copy(new uint8_t[n == 0 ? 1 : n]);
    for (size_t i = 0; i < n; ++i) copy[i] = record[i];
    std::unique_ptr<MessageBase> m;
    try {
      m = createMessage(copy.get(), n);
      if (!m && !createNull) {
        createNull = true;
        ADD_FAILURE() << "createMessage gave null at prefix " << n;
      }
    } catch (...) {
      if (!createThrew) {
        createThrew = true;
        ADD_FAILURE() << "createMessage threw at prefix " << n;
      }
    }
  }

  const uint16_t length = readUInt16BE(record.data());
  const uint16_t lyingLengths[] = {0,
                                   1,
                                   11,
                                   12,
                                   13,
                                   static_cast<uint16_t>(length - 1),
                                   static_cast<uint16_t>(length + 1),
                                   0xFFFF};
  for (uint16_t lie : lyingLengths) {
    Bytes patched = record;
    writeUInt16BE(patched.data(), lie);
    std::string what;
    const DecodeOutcome outcome = decodeWithFactory(factory, patched.data(), patched.size(), &what);
    if (outcome != DecodeOutcome::Message && outcome != DecodeOutcome::InvalidMessageException) {
      ADD_FAILURE() << "factory of ID 0x" << std::hex << id << std::dec << " with length word " << lie
                    << " gave neither a message nor InvalidMessageException " << what;
      break;
    }
  }
}

// Round trip of one well-formed record (length word first, no sync word) through
// createMessage: it decodes to its own class (not an InvalidMessage) with the record's ID, time
// stamp and flag word (pass keepsFlagWord false for the classes that keep 0); getLength is the
// length word; written back it gives the record byte for byte, and with the sync word the same
// behind 0x55AA; a clone equals the original (pass clonesEqual false for classes whose equals
// is never true) and prints the same; toString is what print writes unless the class keeps the
// base's header-only toString. Returns the decoded message for further checks.
// With KRNX_FUZZ_SEED_DIR set, every record that passes the round trip is also written to that
// folder as a seed of the record-factory fuzz target (scripts/refresh-fuzz-seeds.sh): one
// framing byte 0 (records without sync word), then the record.
inline void keepAsFuzzSeed(const Bytes& record) {
  const char* dir = std::getenv("KRNX_FUZZ_SEED_DIR");
  if (dir == nullptr || *dir == '\0') return;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  static int counter = 0;
  std::string name;
  if (info != nullptr) name += std::string(info->test_suite_name()) + "." + info->name() + "-";
  name += std::to_string(++counter);
  for (char& c : name)
    if (c == '/') c = '_';  // parameterised test names
  std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
  out.put('\0');
  out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
}

inline std::unique_ptr<MessageBase> expectRecordRoundTrip(const Bytes& record, bool keepsFlagWord = true,
                                                          bool clonesEqual = true) {
  registerFactoriesForTest();
  std::unique_ptr<MessageBase> m;
  if (record.size() < kRecordHeaderBytes) {
    ADD_FAILURE() << "a record has at least 14 bytes";
    return m;
  }
  m = createMessage(record.data(), record.size());
  if (!m) {
    ADD_FAILURE() << "no message";
    return m;
  }
  if (const auto* inv = dynamic_cast<const InvalidMessage*>(m.get())) {
    ADD_FAILURE() << "decoded as InvalidMessage: " << inv->toString();
    return m;
  }
  EXPECT_EQ(m->getMessageId(), readUInt16BE(record.data() + 2));
  EXPECT_EQ(m->getTimeStamp(), readRecordTimeStamp(record.data()));
  EXPECT_EQ(m->getFlagWord(), keepsFlagWord ? readUInt16BE(record.data() + 4) : 0);
  EXPECT_EQ(m->getLength(), readRecordLength(record.data()));

  Bytes written;
  m->serialize(written, false, false);
  Bytes expected = record;
  if (!keepsFlagWord) writeUInt16BE(expected.data() + 4, 0);
  EXPECT_EQ(written, expected) << "written back without sync word";
  m->serialize(written, true, false);
  Bytes synced{0x55, 0xAA};
  synced.insert(synced.end(), expected.begin(), expected.end());
  EXPECT_EQ(written, synced) << "written back with sync word";

  std::unique_ptr<MessageBase> copy = m->clone();
  if (clonesEqual) {
    EXPECT_TRUE(m->equals(*copy)) << "a clone equals its original";
  }
  std::ostringstream printed, printedCopy;
  m->print(printed);
  copy->print(printedCopy);
  EXPECT_EQ(printed.str(), printedCopy.str());
  const std::string text = m->toString();
  EXPECT_TRUE(text == printed.str() || text == m->MessageBase::toString())
      << "toString is the print or the header alone";
  if (!::testing::Test::HasFailure()) keepAsFuzzSeed(record);
  return m;
}

}  // namespace msgtest
