#pragma once

// The file of default table columns, "streamingTableColumns.ini", that the library writes into its
// temporary folder for host applications: per bus kind, which of the converter's columns a host
// shows when it lists streamed messages as a table, and in which order. One section per bus kind,
// sorted by name, then one line per column key (the keys columnizeMessage gives its columns) and
// an empty line; CR LF line ends. Nothing in the library reads it back.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace streamingtablecolumns {

inline constexpr const char* kFileName = "streamingTableColumns.ini";

// Section name to its column keys, in file order.
using ColumnSets = std::map<std::string_view, std::vector<std::string_view>>;
const ColumnSets& columnSets();

// Writes the file into the folder (ending in "/"), under a temporary name that takes the file's
// name when complete, so that a host never reads half a file. A folder that is missing, empty
// (the library refused its temporary folder) or not writable leaves the file unwritten; nothing
// is reported. Always true.
bool writeInto(const std::string& folder);
// writeInto the library's temporary folder.
bool writeStreamingTableColumns();

// The first call of the process writes the file; every later call, also one made at the same
// moment on another thread, does nothing, even when the first could not write it.
void writeOncePerProcess();
// Whether the first call has been made.
bool streamingTableColumnsWritten();

}  // namespace streamingtablecolumns
