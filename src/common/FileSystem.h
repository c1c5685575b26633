#pragma once

#include <string>

// Free helpers over the C library's file and folder calls.

// An empty path becomes "/"; a path that ends in neither "/" nor "\" gets "/" appended.
void appendPathSeparator(std::string& path);

// Removes one trailing "/" or "\" from a path longer than one character.
void removeTrailingSeparator(std::string& path);

// Whether a file or folder of that name exists; *isFolder (when given) tells which.
// One trailing separator is ignored, except after ":" (kept for paths such as "C:/").
bool statPath(std::string path, bool* isFolder = nullptr);

// The same test under the name the client log uses.
bool fileExists(const std::string& path, bool* isFolder = nullptr);
