#pragma once

#include <string>

#include "support/TempDir.h"

namespace rdbtest {

// Builds the database of a fixture script (tests/rdb/data/NAME.sql) with the sqlite3 program;
// empty when the program is missing or the build failed.
std::string buildFixture(const testsupport::TempDir& dir, const std::string& name);
// Output of the sqlite3 program for one statement on a database file (list mode, "|" between
// values); "<no sqlite3>" when the program is missing.
std::string sqliteCli(const std::string& dbPath, const std::string& sql);
bool haveSqliteCli();

}  // namespace rdbtest
