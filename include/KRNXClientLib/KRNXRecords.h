#ifndef KRNXCLIENTLIB_KRNXRECORDS_H
#define KRNXCLIENTLIB_KRNXRECORDS_H

/* Plain records that cross the library's boundary by value or by pointer. C and C++ alike see
   the same layout; the library's own code uses these definitions too. */

#include <stdint.h>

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

/* C++ gives the fields of the records below their zero defaults; C hosts fill every field. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define KRNX_RECORD_DEFAULTS 1
#define KRNX_FIELD_DEFAULT(value) = value
#else
#define KRNX_FIELD_DEFAULT(value)
#endif

/* The two kinds of DataSpan. */
enum { KRNX_SPAN_ID_RANGE = 0, KRNX_SPAN_TIME = 1 };

/* One requested span of recorded data, 32 bytes: type KRNX_SPAN_ID_RANGE names a range of
   reference-database trace-block ids (first and last id, both included), KRNX_SPAN_TIME a time
   span (start and end in UTC microseconds). What extra means belongs to the function that reads
   the span; 0 when it names none. */
struct DataSpan {
#ifdef KRNX_RECORD_DEFAULTS
  static constexpr int32_t kIdRange = KRNX_SPAN_ID_RANGE;
  static constexpr int32_t kTimeSpan = KRNX_SPAN_TIME;
#endif
  int32_t type KRNX_FIELD_DEFAULT(KRNX_SPAN_ID_RANGE);
  uint64_t start KRNX_FIELD_DEFAULT(0);
  uint64_t end KRNX_FIELD_DEFAULT(0);
  uint64_t extra KRNX_FIELD_DEFAULT(0);
};

/* One cluster member and the configuration archive it is to take. The member is named by the
   mainboard number text of its logger record; the library reads that text and archivePath,
   nothing else of the record, and only during the call. */
struct LoggerConfigurationPair {
  struct OnlineLoggerInfo logger;
  const char* archivePath;
};

#undef KRNX_FIELD_DEFAULT
#undef KRNX_RECORD_DEFAULTS

#ifdef __cplusplus
}
#else
typedef struct ErrorInfo ErrorInfo;
typedef struct OnlineLoggerInfo OnlineLoggerInfo;
typedef struct DataSpan DataSpan;
typedef struct LoggerConfigurationPair LoggerConfigurationPair;
#endif

#endif
