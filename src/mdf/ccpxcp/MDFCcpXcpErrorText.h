#pragma once

#include <string>

// The conversion error texts that the CCP/XCP measurement writers and their data groups hand to
// the client's error list, in the client's language (0 German, 1 English; any other language
// gives empty texts):
//   0 the ECU's configuration could not be taken        1 a data group failed
//   2 transport, protocol or measurement settings        3 a rational conversion without inverse
//   4 a computation table too large for an MDF 3.3 conversion block
// An index outside 0 to 4 gives the empty text.
namespace MDFCcpXcpErrorText {

constexpr int kInitialization = 0;
constexpr int kDataGroup = 1;
constexpr int kSettings = 2;
constexpr int kRationalConversion = 3;
constexpr int kTableSize = 4;

// One column each; "" outside 0 to 4.
std::string getEnglishErrorText(int index);
std::string getGermanErrorText(int index);

}  // namespace MDFCcpXcpErrorText

// The text of the index in the client's current language.
std::string getMdfErrorText(int index);
