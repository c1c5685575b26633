#ifndef KRNXCLIENTLIB_KRNXXCP_H
#define KRNXCLIENTLIB_KRNXXCP_H

/* XCP devices: the records that describe an XCP slave, the XCP device analysis over UDP, the
   event channel lists it and the logger's XCP-on-CAN analysis hand out, and their channels.
   Included by KRNXClientLib.h; including this header alone works as well.

   The conventions of KRNXClientLib.h hold. Besides:
   - Every function checks its handle: a record, analyzer, list or channel the library did not
     hand out (or has taken back) gives the function's failure result (0, false, null, the empty
     text or nothing) and an ERROR line in the client log.
   - Records belong to the host from createXCPDeviceInfos until freeXCPDeviceInfosMemory;
     analyzers from createXCPDeviceAnalyzer until releaseXCPDeviceAnalyzer. Lists and channels
     belong to whoever handed them out: an analyzer's list lives until the analyzer is released,
     the client's until the client is; a channel pointer is valid until its list grows.
   - analyzeXCPDevice blocks the calling thread for the whole exchange with the slave; the
     analyzer's list and texts must not be read meanwhile. */

#include <stdint.h>

#include "KRNXClientLib/KRNXClientLib.h"

#ifdef __cplusplus
struct XCPDeviceInfo;
class XCPDeviceAnalyzer;
class IXCPEventChannelList;
class IXCPEventChannel;
extern "C" {
#else
#ifndef KRNXCLIENTLIB_HANDLE_XCPDEVICEINFO
#define KRNXCLIENTLIB_HANDLE_XCPDEVICEINFO
typedef struct XCPDeviceInfo XCPDeviceInfo;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_XCPDEVICEANALYZER
#define KRNXCLIENTLIB_HANDLE_XCPDEVICEANALYZER
typedef struct XCPDeviceAnalyzer XCPDeviceAnalyzer;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IXCPEVENTCHANNELLIST
#define KRNXCLIENTLIB_HANDLE_IXCPEVENTCHANNELLIST
typedef struct IXCPEventChannelList IXCPEventChannelList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IXCPEVENTCHANNEL
#define KRNXCLIENTLIB_HANDLE_IXCPEVENTCHANNEL
typedef struct IXCPEventChannel IXCPEventChannel;
#endif
#endif

/* ---- Device information records ------------------------------------------------------------
   One XCP slave's communication and DAQ parameters (as its A2L file gives them) and the
   XCP-on-CAN settings the logger needs to reach it. */

/* A new record with every field zero; null only when memory runs out. */
KRNX_API XCPDeviceInfo* createXCPDeviceInfos(void);
/* Frees a record createXCPDeviceInfos made; any other address (null, freed before) is ignored. */
KRNX_API void freeXCPDeviceInfosMemory(XCPDeviceInfo* info);
/* The communication and DAQ part, in this order. The 8- and 16-bit values keep their low bits;
   each flag (slave block mode ... PID off) is true only for exactly 1. */
KRNX_API void setXCPDeviceInfos(XCPDeviceInfo* info, int addressGranularity, int maxCto, int maxDto,
                                int protocolVersion, int transportVersion, int daqConfigType,
                                int overloadIndicationType, int maxDaq, int maxEventChannel, int minDaq,
                                int optimisationType, int addressExtensionType, int identificationFieldType,
                                int slaveBlockMode, int byteOrderLE, int prescalerSupported, int resumeSupported,
                                int timeStampSupported, int pidOffSupported);
/* The XCP-on-CAN part for the logger's analysis: transport id (16 bits), CAN channel (8 bits),
   the master's and the slave's CAN identifiers (low 32 bits), then three flags (true only for
   exactly 1): frames of maximum length, master identifier extended, slave identifier extended. */
KRNX_API void setXCPonCanDeviceInfos(XCPDeviceInfo* info, int transportId, int canChannel, int64_t canIdMaster,
                                     int canIdSlave, int maxDlc, int idMasterExtended, int idSlaveExtended);
/* The fields of the communication and DAQ part, zero-extended; 0 for a record not handed out. */
KRNX_API int xcpDeviceInfoGetAddressGranularity(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetMaxCto(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetMaxDto(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetProtocolVersion(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetTransportVersion(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetDaqConfigType(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetOverloadIndicationType(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetMaxDaq(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetMaxEventChannel(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetMinDaq(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetOptimasationType(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetAddressExtensionType(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetIdentificationFieldType(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetSlaveBlockMode(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetIsByteOrderLE(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetPrescalerSupported(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetResumeSupported(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetTimeStampSupported(const XCPDeviceInfo* info);
KRNX_API int xcpDeviceInfoGetPidOffSupported(const XCPDeviceInfo* info);

/* ---- XCP device analysis over UDP -----------------------------------------------------------
   Asks the XCP slave at the IPv4 address and UDP port (XCP on Ethernet) for its communication
   parameters, DAQ resources and event channels, compares them with the device information set
   and takes the slave's values; every difference is an error or a warning ending in "Wrong A2L
   file?". Each command waits up to five times 0.4 s for the slave's answer; only the slave's
   own address and port answer. */

/* A new analyzer of the slave at the dotted IPv4 address of one host ("192.168.1.20"). Null
   (and a log line) for any other text: null or the empty text, a host name, a shortened form
   such as "1.2.3", the any-address 0.0.0.0 and the broadcast address 255.255.255.255. Freed
   with releaseXCPDeviceAnalyzer. */
KRNX_API XCPDeviceAnalyzer* createXCPDeviceAnalyzer(const char* slaveAddress, uint16_t slavePort);
/* The local port an analysis binds: -1 the slave's port number (the default), 0 any free port.
   Where the slave's port number would give the analyzer the slave's own address and port (a
   slave on this machine at the address the analysis sends from, such as 127.0.0.1), -1 binds
   any free port instead, and that port number set here fails the analysis at its start-up: the
   analyzer's own requests are never taken for answers. */
KRNX_API void setLocalPortToAnalyzer(XCPDeviceAnalyzer* analyzer, int port);
/* Runs one whole analysis; true when every command was answered (differences are reported in
   the error and warning texts, which each analysis empties first). */
KRNX_API bool analyzeXCPDevice(XCPDeviceAnalyzer* analyzer);
/* 0: errors, warnings and the CONNECT parameters in the client log; 1 (the default): also the
   start-up; 2: every step, and each received datagram on standard output. */
KRNX_API void setOutputLevelToAnalyzer(XCPDeviceAnalyzer* analyzer, int level);
/* Copy the communication and DAQ part of a record into or out of the analyzer. */
KRNX_API void setXCPDeviceInfoToAnalyzer(XCPDeviceAnalyzer* analyzer, const XCPDeviceInfo* info);
KRNX_API void getXCPDeviceInfoFromAnalyzer(XCPDeviceAnalyzer* analyzer, XCPDeviceInfo* info);
/* The event channels found by every analysis so far, owned by the analyzer. */
KRNX_API const IXCPEventChannelList* getXCPEventChannels(XCPDeviceAnalyzer* analyzer);
/* Ends the analyzer; its list and texts are gone afterwards. */
KRNX_API void releaseXCPDeviceAnalyzer(XCPDeviceAnalyzer* analyzer);
/* 1 when the last analysis collected errors (warnings), else 0. */
KRNX_API int hasErrors(XCPDeviceAnalyzer* analyzer);
KRNX_API int hasWarnings(XCPDeviceAnalyzer* analyzer);
/* All collected texts joined without separator (each ends with a line feed); valid until the
   next call of the same function on the analyzer or its release. */
KRNX_API const char* getErrorMessages(XCPDeviceAnalyzer* analyzer);
KRNX_API const char* getWarningMessages(XCPDeviceAnalyzer* analyzer);

/* ---- The logger's XCP-on-CAN analysis ------------------------------------------------------ */

/* Has the client's logger analyse the XCP-on-CAN device the record describes; 1 on success.
   The event channels found go to the client's list. */
KRNX_API int makeXcpOnCanDeviceAnalysis(IKRNXFunctions* functions, const XCPDeviceInfo* info);
/* The client's list of the event channels of its last XCP-on-CAN analysis. */
KRNX_API const IXCPEventChannelList* getXCPEventChannelsFromLogger(IKRNXFunctions* functions);

/* ---- Event channels ---------------------------------------------------------------------- */

KRNX_API int xcpChannelListGetSize(const IXCPEventChannelList* list);
/* The channel at the index, null for an index not below the size. Each channel handed out is
   also written to standard output as the line "ev chan 0x" and its number in hexadecimal. */
KRNX_API const IXCPEventChannel* xcpChannelListGetEventChannel(const IXCPEventChannelList* list, uint16_t index);
KRNX_API int xcpChannelGetChannelNumber(const IXCPEventChannel* channel);
KRNX_API int xcpChannelGetMaxDAQList(const IXCPEventChannel* channel);
KRNX_API int xcpChannelGetTimeCycle(const IXCPEventChannel* channel);
KRNX_API int xcpChannelGetTimeUnit(const IXCPEventChannel* channel);
KRNX_API int xcpChannelGetPriority(const IXCPEventChannel* channel);

#ifdef __cplusplus
}
#endif

#endif
