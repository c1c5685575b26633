#pragma once

// The library's version as the build names it ("5.0.4.1002"): the same text as the shared
// library's file name and the installed package carry. Every text that names the client's
// version (getLibVersion, the offline sets, the converted files, the minimum-version check)
// takes it from here.
const char* libraryVersion();
