#include "busdb/DbcParser.h"

bool parseDbc(const char* /*text*/, std::vector<std::unique_ptr<CanDBMessage>>& /*messages*/) { return false; }
