#pragma once

#include <string>
#include <vector>

#include "device/base/Channel.h"

// A bus database file that the client was told to use for a channel. The client keeps these
// in the order they were assigned; the writer manager hands the matching ones to the writers
// that decode signals.
struct DatabaseAssignment {
  Channel channel;
  std::string path;
};

using DatabaseAssignmentList = std::vector<DatabaseAssignment>;
