#pragma once

#include <string>

// The library's temporary folder, under which every client makes its working folder. One value
// for the process, read and replaced under its own lock from any thread.
namespace LibraryTempFolder {

// Ends in "/". By default the user's private temporary folder of the library (made with mode
// 0700 on first use); empty when that folder is refused or cannot be made (the reason is
// logged, and given in *problem), so that nothing is put into a folder others could control.
std::string get(std::string* problem = nullptr);
// Replaces it for the clients made afterwards; "/" is appended when missing. An empty text
// goes back to the default.
void set(const std::string& folder);

}  // namespace LibraryTempFolder
