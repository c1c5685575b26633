#pragma once

#include <cstdint>
#include <string>

// How many loggers an offline data set holds: a folder or a zip with the reference database
// "rdb/rdb.sqlite" (its member table has one row per logger; without the table, one logger), or
// a cluster's bug report (one zip per logger beside "bugReportQLX2.txt").
//
// Returns a client error code: 0 with count set (for a bug report of at most one zip, count
// keeps the caller's value), 21 nothing at the path, 31 the database cannot be opened, 46 not an
// offline data set. A count of -1 or -2: the member table could not be read.
int32_t offlineDataSetMemberCount(const std::string& path, int32_t& count);
