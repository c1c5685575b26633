#pragma once

#include <memory>

class QDTMessageConverter;

// A new message converter as hosts get one from the library: with the library's own ASC
// writer, so that the format "CANOE" gives a message's ASC line (its time counted from the
// measurement start, with the converter's time zone and pseudo-message settings), and with a
// BLF and an extended trace file (XQDT) writer for the files a host has it write. The caller
// owns the converter.
std::unique_ptr<QDTMessageConverter> newClientMessageConverter();
