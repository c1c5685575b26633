// Shared by the protocol fuzz targets: where the payload of an identifier that carries a secret
// holds it, and a probe that the text form does not depend on those bytes.
//
// The secret part of a payload is given as the offset from which on every byte is either secret
// data or never read as a field: no length field and no value that the text form shows lies at or
// behind it. Turning those bytes into others therefore decodes into the same structure, and a text
// form that keeps the secret out must come out unchanged.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/QDPMessageBase.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"

namespace qdpfuzz {

// A property that does not hold: say which, then stop the run.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Everything a record shows of itself: its fields and its line.
inline std::string textOf(const MessageBase& message) {
  std::ostringstream text;
  message.print(text);
  text << message.toString();
  return text.str();
}

using Id = QDPMessageBase;

// Data start of the first of the texts behind two-byte lengths, from pos on, that is the last
// one or does not fit the payload.
inline size_t secretText16(const std::vector<uint8_t>& p, size_t pos, int texts) {
  for (int i = 0; i < texts; ++i) {
    if (pos + 2 > p.size()) return pos;  // a length cut short is never read
    const size_t length = (static_cast<size_t>(p[pos]) << 8) | p[pos + 1];
    pos += 2;
    if (i == texts - 1 || length > p.size() - pos) return pos;
    pos += length;
  }
  return pos;
}

// Requests: password file path, WLAN password (the fourth text behind enable, mode, ssid, ip and
// mask), seed (behind name, id, privilege and count).
inline size_t requestSecretStart(Id::qdpMsgID_t id, const std::vector<uint8_t>& p) {
  switch (id) {
    case Id::QDPID_SET_PWFILE:
      return 1;
    case Id::QDPID_SETUP_WLAN:
      return secretText16(p, 2, 4);
    case Id::QDPID_GET_KEY_FOR_SEED: {
      if (p.empty()) return 0;
      const size_t name = p[0];
      if (1 + name > p.size()) return 1;
      return 1 + name + 3 <= p.size() ? 1 + name + 3 : 1 + name;
    }
    default:
      std::fprintf(stderr, "request identifier 0x%02x carries a secret of no known layout\n", static_cast<unsigned>(id));
      std::abort();
  }
}

// Responses: progress and error reports keep their percent or code; OK answers keep the flag of
// the password file, and the name and id in front of a key; other statuses show no payload.
inline size_t responseSecretStart(Id::qdpMsgID_t requestId, uint8_t status, const std::vector<uint8_t>& p) {
  if (status == QDPSTATUS_PROGRESS || status == QDPSTATUS_ERROR) return 2;
  if (status != QDPSTATUS_OK) return 0;
  switch (requestId) {
    case Id::QDPID_GET_PWFILE:
      return 2;
    case Id::QDPID_SET_PWFILE:
      return 1;
    case Id::QDPID_GET_KEY_FOR_SEED: {
      if (p.empty()) return 0;
      const size_t text = p[0];
      if (1 + text > p.size()) return 1;
      return text + 3 <= p.size() ? text + 3 : 1 + text;
    }
    default:
      std::fprintf(stderr, "response to 0x%02x carries a secret of no known layout\n", static_cast<unsigned>(requestId));
      std::abort();
  }
}

// The payload with every byte from start on changed.
inline std::vector<uint8_t> withSecretChanged(std::vector<uint8_t> payload, size_t start) {
  for (size_t i = start; i < payload.size(); ++i) payload[i] ^= 0x5A;
  return payload;
}

// Aborts when the two texts of the same message, one with its secret bytes changed, differ.
inline void expectSameText(const std::string& original, const std::string& changed, const char* what) {
  if (original == changed) return;
  std::fprintf(stderr, "secret bytes reach the text form of %s:\n  %s\n  %s\n", what, original.c_str(), changed.c_str());
  std::abort();
}

}  // namespace qdpfuzz
