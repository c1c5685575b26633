#pragma once

#include <memory>

#include "busdb/model/ParseResult.h"

namespace KRNXClientParser {

// Frees parse results on a thread of its own. The model of a large description is hundreds of
// thousands of small objects, and freeing them takes a tenth of a load, yet nothing a load hands
// back points into them: the built messages hold copies. The caller goes on while they are freed.
//
// One result is freed at a time, and a reader waits for it (waitIdle) before it reads the next
// document, so that two models never lie in memory together: the peak stays that of one load.
// Any thread may call both; a result still being freed when the process ends is waited for.
// The thread is started with the first result and kept for the process: started anew for each
// result, it gave the allocator a new thread each time, and some loads of a large
// description then found the heap handed back to the system and faulted it in again.
class ParseResultDisposer {
 public:
  // Takes the result and frees it on the disposer's thread, after the one handed over before;
  // frees it here when no thread can be started.
  static void dispose(std::unique_ptr<ParseResult> result);
  // Returns once every result handed over is freed.
  static void waitIdle();
};

}  // namespace KRNXClientParser
