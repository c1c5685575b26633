#pragma once

#include <type_traits>

// One requested span of recorded data, as the host hands it over: hosts and the library share
// one definition, the public records header.
#include "KRNXClientLib/KRNXRecords.h"

static_assert(std::is_standard_layout_v<DataSpan> && sizeof(DataSpan) == 32);
