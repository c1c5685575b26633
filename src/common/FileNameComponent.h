#pragma once

#include <string>
#include <string_view>

// A text from outside (a logger, tester, channel or device name) as one component of a file or
// folder name. Whatever could split the name, reach another folder or confuse the file system
// and the programs that list it becomes "_", one for each byte: the separators "/" and "\", the
// control characters (C0, DEL and the C1 range U+0080..U+009F), and every byte of a sequence that
// is not well-formed UTF-8 (paths inside the library are UTF-8). A text that is "." or ".." alone
// becomes "_" too; other texts keep their length in bytes.
std::string fileNameComponent(std::string_view text);
