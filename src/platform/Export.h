#pragma once

// Marks a function as part of a deliverable's exported interface. Everything else is
// built with hidden visibility.
#define KRNX_EXPORT __attribute__((visibility("default")))
