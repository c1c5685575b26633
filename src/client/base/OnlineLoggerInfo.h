#pragma once

// The plain form of a logger's connection record that the exported functions exchange with the
// host. Hosts and the library share one definition: the public records header.
#include "KRNXClientLib/KRNXRecords.h"
