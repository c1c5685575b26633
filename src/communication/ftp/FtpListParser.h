#pragma once

#include <cstddef>
#include <cstdint>

// One line of an FTP folder listing taken apart. The parser accepts the listing styles that
// FTP servers commonly write, so that the client does not depend on one server's format:
//
//   EPLF            "+i8388621.48594,m825718503,r,s280,\tdjb.html"
//   UNIX long form  "drwxr-xr-x    2 root  root  4096 Jan 10 12:30 data"
//     Macintosh     "drwxrwxr-x  folder  2 May 10  1996 network"   (no owner and group)
//     NetWare       "d [RWCEAFMS] owner  512 Jan 10 12:30    name"
//   MultiNet/VMS    "CORE.DIR;1      1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)"
//   MS-DOS          "04-27-00  09:09PM       <DIR>          licensed"
//
// Dates and times only help to recognise a line; nothing of them is kept.
struct FtpListEntry {
  // First character of the entry's name inside the parsed line; not terminated there.
  const char* name = nullptr;
  int32_t nameLength = 0;
  // 0 not a directory, 1 directory, 2 symbolic link.
  int32_t tryCwd = 0;
  // 0 not a plain file, 1 plain file, 2 symbolic link.
  int32_t tryRetr = 0;
  // 1 when `size` holds the size in bytes; 0 when the line gives none that can be read.
  int32_t sizeType = 0;
  // Bytes. Wider than the listings' usual 32 bits, so that files of 2 GiB and more keep
  // their size.
  int64_t size = 0;
};

// Parses one listing line (without its line break) of `length` characters. Returns 1 and
// fills `entry` when the line describes an entry with a non-empty name, else 0 (the entry is
// then meaningless). Keeps no state, allocates nothing, never writes to the line and never
// reads outside it.
int parseFtpListLine(FtpListEntry& entry, const char* line, size_t length);
