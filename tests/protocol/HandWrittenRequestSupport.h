#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ProtocolTestSupport.h"
#include "messages/core/BigEndian.h"
#include "protocol/QDPHandWrittenMessages.h"

// Shared checks of the hand-written request classes: a table of requests built from values
// (exact payload, fields, text, and the same again after a trip through record bytes and the
// factory), a table of payloads decoded by the class, and every prefix of a payload.
namespace hwtest {

using qdptest::Bytes;

// The request line as written before the decoded fields: the header of time stamp 0, the
// identifier's name, the payload size and its bytes in two-digit lower-case hex (or the
// replacement text of a request that carries a secret).
inline std::string requestLine(const char* idName, const Bytes& payload, bool secret = false) {
  std::string line =
      qdptest::kZeroHeader + "  QDPRequest  | [" + idName + "] [" + std::to_string(payload.size()) + "] ";
  if (payload.empty()) return line;
  if (secret) return line + "<hidden>";
  for (size_t i = 0; i < payload.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", payload[i]);
    if (i != 0) line += ' ';
    line += hex;
  }
  return line;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

template <typename R>
using FieldCheck = std::function<void(const R&)>;

// A request built from values.
template <typename R>
struct EncodeCase {
  const char* name;
  std::function<R()> make;
  Bytes payload;
  FieldCheck<R> fields;
  std::string fieldText;  // what follows the request line
};

// A request decoded from payload bytes.
template <typename R>
struct DecodeCase {
  const char* name;
  Bytes payload;
  bool valid;
  FieldCheck<R> fields;
  std::string fieldText;
};

// Every prefix of a complete payload; the prefix lengths listed stay valid (their optional
// parts are absent), all others lack a field.
struct PrefixCase {
  const char* name;
  Bytes payload;
  std::set<size_t> validPrefixes;
};

template <typename R>
std::unique_ptr<QDPMessageRequest> throughFactory(const R& request, const Bytes& payload) {
  return createHandWrittenRequest(request.getId(), payload.data(), payload.size());
}

template <typename R>
void expectEncodes(const char* idName, bool secret, const std::vector<EncodeCase<R>>& cases) {
  for (const EncodeCase<R>& c : cases) {
    SCOPED_TRACE(c.name);
    const R built = c.make();
    EXPECT_TRUE(built.isValid());
    EXPECT_EQ(built.getPayloadBytes(), c.payload);
    c.fields(built);
    const std::string line = requestLine(idName, c.payload, secret) + c.fieldText;
    EXPECT_EQ(qdptest::printed(built), line);

    // Written with the sync word and read back by the factory: the same class, bytes and fields.
    const Bytes record = qdptest::serialized(built, true);
    ASSERT_EQ(record.size(), 17u + c.payload.size());
    EXPECT_EQ(readUInt16BE(record.data() + 2), 13u + c.payload.size());
    EXPECT_EQ(record[16], static_cast<uint8_t>(built.getId()));
    const Bytes wire(record.begin() + 17, record.end());
    const std::unique_ptr<QDPMessageRequest> made = throughFactory(built, wire);
    const R* decoded = dynamic_cast<const R*>(made.get());
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->isValid());
    EXPECT_EQ(decoded->getPayloadBytes(), c.payload);
    c.fields(*decoded);
    EXPECT_EQ(qdptest::printed(*decoded), line);
  }
}

template <typename R>
void expectDecodes(const char* idName, bool secret, const std::vector<DecodeCase<R>>& cases) {
  for (const DecodeCase<R>& c : cases) {
    SCOPED_TRACE(c.name);
    const R request(c.payload.data(), c.payload.size());
    EXPECT_EQ(request.getPayloadBytes(), c.payload);
    EXPECT_EQ(request.isValid(), c.valid);
    EXPECT_EQ(request.getLength(), 13u + c.payload.size());
    c.fields(request);
    const std::string line = requestLine(idName, c.payload, secret) + c.fieldText;
    EXPECT_EQ(qdptest::printed(request), line);
    // toString is the request line alone.
    EXPECT_EQ(request.toString(), requestLine(idName, c.payload, secret));

    // A clone is the same request, an invalid one included.
    const std::unique_ptr<MessageBase> copy = request.clone();
    const R* cloned = dynamic_cast<const R*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->isValid(), c.valid);
    EXPECT_EQ(cloned->getPayloadBytes(), c.payload);
    c.fields(*cloned);
    EXPECT_EQ(qdptest::printed(*cloned), line);

    // The factory builds this class for the identifier.
    const std::unique_ptr<QDPMessageRequest> made = throughFactory(request, c.payload);
    ASSERT_NE(dynamic_cast<const R*>(made.get()), nullptr);
    EXPECT_EQ(made->isValid(), c.valid);
    EXPECT_EQ(qdptest::printed(*made), line);
  }
}

template <typename R>
void expectPrefixes(const std::vector<PrefixCase>& cases) {
  for (const PrefixCase& c : cases) {
    for (size_t n = 0; n <= c.payload.size(); ++n) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " bytes");
      // A copy of exactly n bytes, so that the sanitizer sees any read past them.
      const Bytes prefix(c.payload.begin(), c.payload.begin() + static_cast<std::ptrdiff_t>(n));
      const std::unique_ptr<R> request = std::make_unique<R>(n == 0 ? nullptr : prefix.data(), n);
      EXPECT_EQ(request->getPayloadBytes(), prefix);
      EXPECT_EQ(request->isValid(), n == c.payload.size() || c.validPrefixes.count(n) != 0);
      EXPECT_FALSE(qdptest::printed(*request).empty());
      EXPECT_FALSE(request->clone()->toString().empty());
    }
  }
}

}  // namespace hwtest
