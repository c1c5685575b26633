#pragma once

#include <fmt/format.h>

// Where lines are written: the caller's buffer, reused from line to line.
using TextLine = fmt::memory_buffer;
