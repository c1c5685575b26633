#pragma once

#include <string>
#include <utility>

#include "client/base/IKeyValue.h"

// One entry of a key/value list: a key text and a value text. The texts handed out stay valid
// as long as the pair is neither changed nor destroyed (nor moved: a list that grows moves its
// pairs, which is why a list is complete before it is handed out).
class KeyValuePair : public IKeyValue, public std::pair<std::string, std::string> {
 public:
  // Inline: a column list is made per message, and the texts go into the pair without a copy.
  KeyValuePair(std::string key, std::string value)
      : std::pair<std::string, std::string>(std::move(key), std::move(value)) {}

  const char* getKey() const override { return first.c_str(); }
  const char* getVal() const override { return second.c_str(); }
};
