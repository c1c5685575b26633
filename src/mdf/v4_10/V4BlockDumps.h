#pragma once

#include <ostream>

// Debug dumps of the MDF 4.10 blocks: one labelled line per field between a begin line
// "[DEBUG] ==================== NAME ===================" and the matching "End of NAME" line.
// Numbers are decimal and do not depend on the stream's flags or locale (a dump that follows a
// hex dump on the same stream is still decimal); "block size" is the length the block's writer
// would put into its header. Data bytes (DT, SD, RD, DZ) are one lower-case hexadecimal number
// per byte without separator, and the end line follows them on the same line. No file writer
// calls these; they show a block in readable form.
namespace mdf_v4_10 {

class HeaderSection;
class IDBLOCK;
class HDBLOCK;
class FHBLOCK;
class TXBLOCK;
class MDBLOCK;
class DTBLOCK;
class SDBLOCK;
class RDBLOCK;
class DLBLOCK;
class HLBLOCK;
class DZBLOCK;
class ATBLOCK;
class EVBLOCK;
class CHBLOCK;
class DGBLOCK;
class CGBLOCK;
class CNBLOCK;
class CCBLOCK;
class SIBLOCK;
class SRBLOCK;

void print(const HeaderSection& header, std::ostream& out);
void print(const IDBLOCK& block, std::ostream& out);
void print(const HDBLOCK& block, std::ostream& out);
void print(const FHBLOCK& block, std::ostream& out);
void print(const TXBLOCK& block, std::ostream& out);
void print(const MDBLOCK& block, std::ostream& out);
void print(const DTBLOCK& block, std::ostream& out);
void print(const SDBLOCK& block, std::ostream& out);
void print(const RDBLOCK& block, std::ostream& out);
void print(const DLBLOCK& block, std::ostream& out);
void print(const HLBLOCK& block, std::ostream& out);
void print(const DZBLOCK& block, std::ostream& out);
void print(const ATBLOCK& block, std::ostream& out);
void print(const EVBLOCK& block, std::ostream& out);
void print(const CHBLOCK& block, std::ostream& out);
void print(const DGBLOCK& block, std::ostream& out);
void print(const CGBLOCK& block, std::ostream& out);
void print(const CNBLOCK& block, std::ostream& out);
void print(const CCBLOCK& block, std::ostream& out);
void print(const SIBLOCK& block, std::ostream& out);
void print(const SRBLOCK& block, std::ostream& out);

} // namespace mdf_v4_10
