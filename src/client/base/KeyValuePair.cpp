#include "client/base/KeyValuePair.h"

KeyValuePair::KeyValuePair(std::string key, std::string value)
    : std::pair<std::string, std::string>(std::move(key), std::move(value)) {}
