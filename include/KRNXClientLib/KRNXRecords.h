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

/* A client's last error as getLastError hands it back by value. text is never null: it points
   into the client's message buffer (valid until the client's next error-reading call or its
   release), or to an empty text when code is 0. */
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

#ifdef __cplusplus
}
#else
typedef struct ErrorInfo ErrorInfo;
typedef struct OnlineLoggerInfo OnlineLoggerInfo;
#endif

#endif
