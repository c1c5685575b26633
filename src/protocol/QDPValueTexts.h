#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>

// Value texts that the request and response lines share.

// The name of a value from a list by position, or `other` past its end.
const char* pickValueName(uint64_t value, std::initializer_list<const char*> names, const char* other);

// "[seconds = YYYY-MM-DD hh:mm:ss]" in UTC ("<no date>" where the calendar has none).
void writeSecondsAsDate(std::ostream& os, uint64_t seconds);

// An LSS command with its value. A request asks to set the logic IP ("[set terminal ...");
// a response reports it.
void writeLssCommand(std::ostream& os, uint64_t command, uint64_t value, bool asRequest);
