#ifndef KRNXCLIENTLIB_KRNXRECORDS_H
#define KRNXCLIENTLIB_KRNXRECORDS_H

/* Plain records that cross the library's boundary by value or by pointer. C and C++ alike see
   the same layout; the library's own code uses these definitions too. */

#include <stdint.h>

/* C++ code sees the records zeroed when made; C hosts initialise them themselves. */
#ifdef __cplusplus
#define KRNX_RECORD_ZERO = 0
#else
#define KRNX_RECORD_ZERO
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A client error code: 0 no error, positive codes as the status texts number them. */
typedef int32_t KRNXErrCode;

/* A client's last error as getLastError hands it back by value, and an entry of a client's
   error lists. text points into the client's message buffer (valid until the client's next
   error-reading call or its release), or to an empty text when code is 0; it is null only
   where getDownloadError says so. */
struct ErrorInfo {
  KRNXErrCode code;
  const char* text;
};

/* One logger's connection data. Texts are NUL-terminated; who owns them is said by the function
   that hands the record over. */
struct OnlineLoggerInfo {
  const char* ipAddress;
  const char* name;
  const char* mainboardNumber;
  const char* serialNumber;
  uint8_t connectionState;
  const char* connectedWith;
  uint8_t status;
  uint8_t isWlan;
  const char* eth0Address;
  const char* eth1Address;
  uint8_t qlxMemberId;
  int32_t qlxNetworkId;
  const char* qlxName;
  uint8_t deviceType;
  const char* firmwareVersion;
  uint16_t tcpPort;
  uint16_t udpPort;
  uint16_t ftpPort;
  uint8_t pingMissed;
  const char* sfpAddress;
  uint16_t sfpPort;
};

/* One cluster member named by its mainboard number (decimal text) with one text for it. The
   library reads mainboardNumber and reads or writes value, nothing else; what the text means is
   said by the function that takes the record. */
struct MemberValueRecord {
  const char* mainboardNumber;
  const char* value;
};

/* Size and fill level of one logger's memory (32 bytes): sizes in units of 10^9 bytes, levels
   and protected shares in percent. mainboardNumber is the caller's: the fill-level query never
   writes it. The medium is the removable one (the CF card, else the USB medium). */
struct MemoryFillLevelInfo {
  uint32_t diskSize KRNX_RECORD_ZERO;
  uint8_t diskFillLevel KRNX_RECORD_ZERO;
  uint8_t diskProtected KRNX_RECORD_ZERO;
  uint32_t mediumSize KRNX_RECORD_ZERO;
  uint8_t mediumFillLevel KRNX_RECORD_ZERO;
  uint8_t mediumProtected KRNX_RECORD_ZERO;
  uint64_t mainboardNumber KRNX_RECORD_ZERO;
  uint32_t lssSize KRNX_RECORD_ZERO;
  uint8_t lssFillLevel KRNX_RECORD_ZERO;
  uint8_t lssProtected KRNX_RECORD_ZERO;
};

/* The two kinds of a data span. */
enum { KRNX_DATA_SPAN_ID_RANGE = 0, KRNX_DATA_SPAN_TIME = 1 };

/* One requested span of recorded data (32 bytes): type KRNX_DATA_SPAN_ID_RANGE is a range of
   reference-database trace-block IDs (first and last ID), KRNX_DATA_SPAN_TIME a time span
   (start and end in UTC microseconds). The use of extra belongs to the function that reads the
   span. */
struct DataSpan {
#ifdef __cplusplus
  static constexpr int32_t kIdRange = KRNX_DATA_SPAN_ID_RANGE;
  static constexpr int32_t kTimeSpan = KRNX_DATA_SPAN_TIME;
#endif
  int32_t type KRNX_RECORD_ZERO;
  uint64_t start KRNX_RECORD_ZERO;
  uint64_t end KRNX_RECORD_ZERO;
  uint64_t extra KRNX_RECORD_ZERO;
};

/* Whether a spy group of the logger configuration holds a channel, returned by value: found and
   portForwarding are 0 or 1; name is null when none was found, else it points into the client
   (valid until the client's next spy-group query). */
struct SpyGroupInfo {
  uint8_t found;
  uint8_t portForwarding;
  const char* name;
};

/* One cluster member and the configuration archive it is to take. The member is named by the
   mainboard number text of its logger record; the library reads that text and archivePath,
   nothing else of the record, and only during the call. */
struct LoggerConfigurationPair {
  struct OnlineLoggerInfo logger;
  const char* archivePath;
};

#ifdef __cplusplus
}
#else
typedef struct ErrorInfo ErrorInfo;
typedef struct OnlineLoggerInfo OnlineLoggerInfo;
typedef struct MemberValueRecord MemberValueRecord;
typedef struct MemoryFillLevelInfo MemoryFillLevelInfo;
typedef struct DataSpan DataSpan;
typedef struct SpyGroupInfo SpyGroupInfo;
typedef struct LoggerConfigurationPair LoggerConfigurationPair;
#endif

#undef KRNX_RECORD_ZERO

#endif
