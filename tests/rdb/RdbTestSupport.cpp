/*
 * Runs the sqlite3 program through the shell to build fixture databases and query them, quoting
 * paths and statements so that the shell passes them on unchanged.
 */
#include "rdb/RdbTestSupport.h"

#include <cstdio>

namespace rdbtest {

namespace {

// Inside single quotes the shell interprets nothing, so only the quote itself needs care: it
// closes the text, adds an escaped quote and opens it again. The text it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

bool haveSqliteCli() { return testsupport::haveProgram("sqlite3"); }

std::string buildFixture(const testsupport::TempDir& dir, const std::string& name) {
  if (!haveSqliteCli()) return {};
  const std::string db = dir.file(name + ".sqlite");
  const std::string script = std::string(KRNX_RDB_TEST_DATA) + "/" + name + ".sql";
  if (testsupport::runCommand("sqlite3 " + shellQuote(db) + " < " + shellQuote(script)) != 0) return {};
  return db;
}

std::string sqliteCli(const std::string& dbPath, const std::string& sql) {
  if (!haveSqliteCli()) return "<no sqlite3>";
  // Errors are merged into the output, so a failed statement shows up in the comparison of the
  // caller.
  const std::string command = "sqlite3 " + shellQuote(dbPath) + " " + shellQuote(sql) + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace rdbtest
