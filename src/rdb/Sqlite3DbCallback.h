#pragma once

#include <cstdint>

class Sqlite3DbCallback;

// What a statement with a row receiver passes along: the receiver and the caller's query tag,
// which tells a receiver with several targets where a row's value goes.
struct CallbackBinding {
  Sqlite3DbCallback* callback = nullptr;
  const int32_t* tag = nullptr;
};

// Receiver of result rows. A value text is null for SQL NULL. The return value cannot stop
// the statement.
class Sqlite3DbCallback {
 public:
  virtual ~Sqlite3DbCallback() = default;
  virtual int32_t dataBaseQueryCb(CallbackBinding binding, int32_t columnCount, const char* const* values,
                                  const char* const* names) = 0;
};
