#pragma once

#include <type_traits>

// One requested span of recorded data as the host hands it over: the record of the public
// header, which the library uses as it is.
#include "KRNXClientLib/KRNXRecords.h"

static_assert(std::is_standard_layout_v<DataSpan> && sizeof(DataSpan) == 32);
