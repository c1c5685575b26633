#ifndef KRNXCLIENTLIB_KRNXACCESSORS_H
#define KRNXCLIENTLIB_KRNXACCESSORS_H

/* The functions through which a host reads and fills the library's small objects: settings
   objects, channel, format and event lists, the list of false measure signals, conversion sets,
   the message converter with its messages and message lists, and key/value lists.

   The conventions of KRNXClientLib.h hold. Besides:
   - Every function checks its handle. A null handle, one the library never handed out, or one
     it has taken back (released, or a list whose owner is gone) gives the function's failure
     result (0, false, null, the empty text, or nothing) and an ERROR line in the client log.
   - Lists and list elements belong to the library unless a function below says the host owns
     them: a channel list to the client's loggers (valid until the client is initialised again
     or released), an event list to the client (until its next getEventList or its release),
     the format list and its formats to the library (as long as it is loaded), the list of false
     measure signals to its client (until the client is released; its entries until the
     client's next DBC generation), the entries of a message list or key/value list to that
     list. Their texts live as long as they do.
   - Settings texts stay valid until the same setting is set again or the object is freed.
   - Functions that take the same handle may be called from several threads; releasing a
     handle while another thread still uses what it handed out is the host's fault. */

#include "KRNXClientLib/KRNXClientLib.h"

#ifdef __cplusplus
class IChannelList;
class IChannel;
class IFormatList;
class IFormatInfo;
class IRdbEventList;
class IRdbEvent;
class IFalseMeasureSignalList;
class IFalseMeasureSignal;
class IMessageConverter;
class IMessageList;
class MessageBase;
class IKeyValueList;
class IKeyValue;
extern "C" {
#else
/* Opaque handles, each under a guard of its own: another public header may declare the same
   handle, and C99 allows a typedef only once. */
#ifndef KRNXCLIENTLIB_HANDLE_ICHANNELLIST
#define KRNXCLIENTLIB_HANDLE_ICHANNELLIST
typedef struct IChannelList IChannelList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_ICHANNEL
#define KRNXCLIENTLIB_HANDLE_ICHANNEL
typedef struct IChannel IChannel;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IFORMATLIST
#define KRNXCLIENTLIB_HANDLE_IFORMATLIST
typedef struct IFormatList IFormatList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IFORMATINFO
#define KRNXCLIENTLIB_HANDLE_IFORMATINFO
typedef struct IFormatInfo IFormatInfo;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IRDBEVENTLIST
#define KRNXCLIENTLIB_HANDLE_IRDBEVENTLIST
typedef struct IRdbEventList IRdbEventList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IRDBEVENT
#define KRNXCLIENTLIB_HANDLE_IRDBEVENT
typedef struct IRdbEvent IRdbEvent;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IFALSEMEASURESIGNALLIST
#define KRNXCLIENTLIB_HANDLE_IFALSEMEASURESIGNALLIST
typedef struct IFalseMeasureSignalList IFalseMeasureSignalList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IFALSEMEASURESIGNAL
#define KRNXCLIENTLIB_HANDLE_IFALSEMEASURESIGNAL
typedef struct IFalseMeasureSignal IFalseMeasureSignal;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IMESSAGECONVERTER
#define KRNXCLIENTLIB_HANDLE_IMESSAGECONVERTER
typedef struct IMessageConverter IMessageConverter;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IMESSAGELIST
#define KRNXCLIENTLIB_HANDLE_IMESSAGELIST
typedef struct IMessageList IMessageList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_MESSAGEBASE
#define KRNXCLIENTLIB_HANDLE_MESSAGEBASE
typedef struct MessageBase MessageBase;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IKEYVALUELIST
#define KRNXCLIENTLIB_HANDLE_IKEYVALUELIST
typedef struct IKeyValueList IKeyValueList;
#endif
#ifndef KRNXCLIENTLIB_HANDLE_IKEYVALUE
#define KRNXCLIENTLIB_HANDLE_IKEYVALUE
typedef struct IKeyValue IKeyValue;
#endif
#endif

/* ---- Settings objects ---------------------------------------------------------------------
   On a settings object from createNewClientProperties or getClientProperties. A client sees
   the changes only when the object is handed to setClientProperties. Flags go in as int (0 off,
   anything else on) and come out as 1 or 0. The three texts the settings file keeps (name of
   the tester, alternative logger name, isochronous MOST150 channels) and the DBC paths of the
   analog ports refuse what the file cannot give back unchanged (a line break, blanks at either
   end): the setting then keeps its value (the port is not added) and the client log says
   why. */

KRNX_API const char* getNameOfTester(const IClientProperties* properties);
KRNX_API const char* getAlternativeLoggerName(const IClientProperties* properties);
KRNX_API int isAlternativeLoggerNameActive(const IClientProperties* properties);
/* Output file size limits in MiB. */
KRNX_API int getMaxOutputSize(const IClientProperties* properties);
KRNX_API int getMaxOutputSizeSortedDownload(const IClientProperties* properties);
KRNX_API int isSeparatedTimeFormat(const IClientProperties* properties);
KRNX_API int isSeparatedTimeFormatInOfflineSet(const IClientProperties* properties);
KRNX_API int isConvertedFilesInSubDirsActive(const IClientProperties* properties);
KRNX_API int isMidnightSplittingActive(const IClientProperties* properties);
KRNX_API int isFileTimeSpansLikeSelection(const IClientProperties* properties);
KRNX_API int isMarkerNumbersInFileNames(const IClientProperties* properties);
KRNX_API int isSubfolderWithLoggerName(const IClientProperties* properties);

/* The CAN time-stamp pseudo message: on/off, channel index (from 0), DLC, CAN id and the bit
   positions of hour, minute, second, day, month and year, set as one group. */
KRNX_API void setCANPseudoMsgTimeStampProperties(IClientProperties* properties, int active, int channelIndex, int dlc,
                                                 int canId, int hourBitPos, int minBitPos, int secBitPos,
                                                 int dayBitPos, int monthBitPos, int yearBitPos);
KRNX_API int isCANPseudoMsgTimeStampActive(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgChannelIndexTimeStamp(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgDlcTimeStamp(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgCanIDTimeStamp(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgHourBitPos(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgMinBitPos(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgSecBitPos(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgDayBitPos(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgMonthBitPos(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgYearBitPos(const IClientProperties* properties);

/* The CAN trigger pseudo message: on/off, channel index, DLC, CAN id, bit position of the
   trigger number. */
KRNX_API void setCANPseudoMsgTriggerProperties(IClientProperties* properties, int active, int channelIndex, int dlc,
                                               int canId, int triggerNumBitPos);
KRNX_API int isCANPseudoMsgTriggerActive(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgChannelIndexTrigger(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgDlcTrigger(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgCanIDTrigger(const IClientProperties* properties);
KRNX_API int getCANPseudoMsgTriggerNumBitPos(const IClientProperties* properties);

/* The MOST pseudo message: on/off, source address, target address, function block id,
   function id. */
KRNX_API void setMOSTPseudoMsgProperties(IClientProperties* properties, int active, int sourceAddr, int targetAddr,
                                         int fktBlockId, int fktId);
KRNX_API int isMOSTPseudoMsgActive(const IClientProperties* properties);
KRNX_API int getMOSTPseudoMsgSourceAddr(const IClientProperties* properties);
KRNX_API int getMOSTPseudoMsgTargetAddr(const IClientProperties* properties);
KRNX_API int getMOSTPseudoMsgFktBlockID(const IClientProperties* properties);
KRNX_API int getMOSTPseudoMsgFktID(const IClientProperties* properties);

/* The FlexRay pseudo message: on/off, channel, slot id, cycle count, dynamic-type flag. */
KRNX_API void setFlexRayPseudoMsgProperties(IClientProperties* properties, int active, uint8_t channel, int slotId,
                                            int cycleCount, int dynamicType);
KRNX_API int isFlexRayPseudoMsgActive(const IClientProperties* properties);
KRNX_API uint8_t getFlexRayPseudoMsgChannel(const IClientProperties* properties);
KRNX_API int getFlexRayPseudoSlotID(const IClientProperties* properties);
KRNX_API int getFlexRayPseudoCycleCount(const IClientProperties* properties);
KRNX_API int isFlexRayPseudoMsgDynamicType(const IClientProperties* properties);

/* Whether the GPS writers use the satellite time (on by default). */
KRNX_API void useSatelliteTimeForGPSFormats(IClientProperties* properties, int on);
KRNX_API bool isSatelliteTimeForGPSFormats(const IClientProperties* properties);
/* The MOST150 channels whose data is isochronous, as a text for the MOST150 writers. */
KRNX_API void setIsochronousMost150Channels(IClientProperties* properties, const char* channels);
KRNX_API const char* getIsochronousMost150Channels(const IClientProperties* properties);

/* Analog and digital input ports written as pseudo CAN messages. A port already in its list
   keeps its first entry; clearing a list keeps its on/off flag. The CAN channel counts from 0
   and is kept as 8 bits. */
KRNX_API void setAnalogToCANPseudoActive(IClientProperties* properties, int on);
KRNX_API void addAnalogPortSettings(IClientProperties* properties, uint16_t port, int active, int canChannel, int canId,
                                    const char* dbcPath);
KRNX_API void clearAnalogPortSettings(IClientProperties* properties);
KRNX_API void setDigitalToCANPseudoActive(IClientProperties* properties, int on);
KRNX_API void addDigitalPortSettings(IClientProperties* properties, uint16_t port, int active, int canChannel, int canId,
                                     int extendedId);
KRNX_API void clearDigitalPortSettings(IClientProperties* properties);

/* A download from a single logger uses its 10 Gbit link where the firmware offers it. */
KRNX_API void setUse10GLinkSpeed(IClientProperties* properties, int on);

/* Twenty-one settings at once, in this order. Sizes in MiB, flags as above. */
KRNX_API void setCommonProperties(IClientProperties* properties, const char* nameOfTester, int maxOutputSize,
                                  int separatedTimeFormat, int separatedTimeFormatInOfflineSet,
                                  const char* alternativeLoggerName, int alternativeLoggerNameActive,
                                  int convertedFilesInSubDirs, int midnightSplitting, int fileTimeSpansLikeSelection,
                                  int markerNumbersInFileNames, int subfolderWithLoggerName, int maxOfflineZipSize,
                                  int maxOutputSizeSortedDownload, int traceCutterStorage,
                                  const char* traceCutterConvertedZipPattern, int traceCutterRawStorage,
                                  const char* traceCutterRawZipPattern, int traceCutterDateMarkerNames,
                                  int stopDataLoggingDuringDownload, int reservedOption, int lss1FilesForGps);

/* ---- Channels -----------------------------------------------------------------------------
   A channel list comes from the client (getLoggerChannels). */

KRNX_API uint64_t channelListGetSize(const IChannelList* list);
/* Null for a negative index or one not below the size. */
KRNX_API const IChannel* channelListGetChannel(const IChannelList* list, int index);
/* The channel-type code (2 CAN, 3 LIN, 4 serial, 5 Ethernet, 6 FlexRay, ...). */
KRNX_API int channelGetType(const IChannel* channel);
/* The channel's number on its logger, from 0. A FlexRay index names one controller of one
   logger channel: index i is logger channel i / 2 + 1, controller A for an even i and B for an
   odd one (0 is FlexRay #1A, 1 FlexRay #1B, 2 FlexRay #2A), as the trace lines, the log and the
   MDF signal groups' sources name it; a formats file keeps its own numbering of these channels
   (index 0 [FlexRay #0B], 1 [FlexRay #1A]). */
KRNX_API int channelGetIndex(const IChannel* channel);
KRNX_API const char* channelGetName(const IChannel* channel);
KRNX_API int channelGetMainboardNumber(const IChannel* channel);
/* Within a cluster the channel's logical number is its index plus this offset. */
KRNX_API int channelGetOffset(const IChannel* channel);
KRNX_API bool channelGetMappingActive(const IChannel* channel);
KRNX_API int channelGetMappedChannelIndex(const IChannel* channel);

/* ---- Output formats -----------------------------------------------------------------------
   The format list comes from the client (getAvailableFormats); formats are listed in the byte
   order of their ids. */

KRNX_API uint64_t formatsListGetSize(const IFormatList* list);
/* Null for an index outside the list (negative included). */
KRNX_API const IFormatInfo* formatListGetFormat(const IFormatList* list, int index);
/* The id by which conversion sets name the format ("BLF", ...). */
KRNX_API const char* formatGetId(const IFormatInfo* format);
/* The description in the language ("de", "en"); else the first description; the id for a
   format without descriptions. */
KRNX_API const char* formatGetName(const IFormatInfo* format, const char* language);
KRNX_API int formatIsMultiChannelSupport(const IFormatInfo* format);
KRNX_API int formatIsBinary(const IFormatInfo* format);
KRNX_API const char* formatGetExtension(const IFormatInfo* format);
KRNX_API int formatGetNumSupportedChannelTypes(const IFormatInfo* format);
/* The channel-type code at that position of the supported list; 0 outside it. */
KRNX_API int formatGetChannelType(const IFormatInfo* format, int index);

/* ---- Reference-database events ------------------------------------------------------------
   The event list comes from the client (getEventList). */

KRNX_API uint64_t eventListGetSize(const IRdbEventList* list);
/* Null for an index not below the size. */
KRNX_API const IRdbEvent* eventListGetEvent(const IRdbEventList* list, uint64_t index);
KRNX_API int rdbEventGetType(const IRdbEvent* event);
KRNX_API uint64_t rdbEventGetUniqueId(const IRdbEvent* event);
/* Microseconds since 1970 UTC. */
KRNX_API uint64_t rdbEventGetTimeStamp(const IRdbEvent* event);
KRNX_API const char* rdbEventGetTimeZone(const IRdbEvent* event);
KRNX_API uint16_t rdbEventGetIndex(const IRdbEvent* event);
KRNX_API const char* rdbEventGetComment(const IRdbEvent* event);

/* ---- False measure signals ----------------------------------------------------------------
   The list comes from the client (getFalseMeasureSignals): the measure signals of its latest
   DBC generation (createCCPXCPDbcFiles) that the DBC files describe incompletely or leave out,
   in the order they were met; empty before the first generation. Each is also named in a
   WARNING line of the client log. */

KRNX_API uint64_t falseMeasureSignalListGetSize(const IFalseMeasureSignalList* list);
/* Null for an index not below the size. */
KRNX_API const IFalseMeasureSignal* falseMeasureSignalListGetSignal(const IFalseMeasureSignalList* list,
                                                                    uint64_t index);
/* The device's id in the configuration file (deviceId, from 0). */
KRNX_API int falseMeasureSignalGetDeviceId(const IFalseMeasureSignal* signal);
/* The signal's number in the measurement file (signalNo), which names it there. */
KRNX_API int falseMeasureSignalGetSignalNumber(const IFalseMeasureSignal* signal);
/* Why the files do not describe it: 0 its bit mask asks for sign extension or a shift, 1 its bit
   mask reaches past its data type (both left out); 2 its conversion table is numeric, 3 its
   conversion table holds a value or range that is no single whole number from 0 to 4294967295
   (both in the file without value descriptions); 5 it reaches past the 8 data bytes of its
   frame, or its ODT's packet identifier lies above 255 (left out). */
KRNX_API int falseMeasureSignalGetReason(const IFalseMeasureSignal* signal);

/* ---- Conversion sets ----------------------------------------------------------------------
   On a set from createNewConversionSet. */

/* One channel to convert: its channel-type code and index (from 0), the output format's id and
   the output file id (channels of one format with the same id >= 0 share a file), the number
   offset, the mainboard number, and the channel mapping, each as the channel list gives them
   (channelGetIndex, channelGetOffset, channelGetMainboardNumber, ...).
   numberOffset is the client's number (from 1) of the logger's first channel of that type: 1 for
   a single logger, higher for later members of a cluster; 0 counts as 1. The channel converted
   is the one numbered channelIndex + numberOffset in the client's numbering (CAN index 0 with
   offset 2 is CAN #2, a single logger's second CAN channel), or mappedChannelIndex + 1 while
   mappingActive is set; its output carries that channel's data and is named after it. */
KRNX_API void addChannelByType(IConversionSet* set, unsigned int channelType, uint8_t channelIndex,
                               const char* formatId, int fileId, int numberOffset, int mainboardNumber,
                               uint8_t mappingActive, int mappedChannelIndex);
/* A stretch of the recording from start to end (microseconds since 1970 UTC); the third value
   is kept as given (a marker number for output names). */
KRNX_API void addTimeSpan(IConversionSet* set, uint64_t start, uint64_t end, uint64_t markerNumber);
/* A stretch of the recording by the reference database's trace-block ids, first to last. */
KRNX_API void addRdbIdRange(IConversionSet* set, uint64_t firstId, uint64_t lastId);
/* Adds the channels of a formats file: 1 when it could be read, else 0; a file with text but no
   channel section is no formats file (0). loadFormats and saveFormats belong to no client: the
   reason of a failure is an ERROR line of the client log that names the file. */
KRNX_API int loadFormats(IConversionSet* set, const char* path);
/* Writes the set's channels as a formats file (complete or not at all): 1 when written, 0 when
   the file could not carry the channels back or could not be written. */
KRNX_API int saveFormats(IConversionSet* set, const char* path);

/* ---- Message converter --------------------------------------------------------------------
   A converter turns single trace messages into text lines, columns or the PDUs they carry, and
   writes them into a BLF or an extended trace file (XQDT). A message is made from one raw trace
   record (length word first, no sync word) and belongs to the host, or comes from a message
   list and belongs to the list. Every converter function may be called from several threads;
   texts a converter returns stay valid until its next call of the same kind. */

/* A new converter, freed with releaseMessageConverter; null only when memory runs out. */
KRNX_API IMessageConverter* getMessageConverter(void);
/* Closes the converter's files and destroys it; null is ignored. */
KRNX_API void releaseMessageConverter(IMessageConverter* converter);
/* A message decoded from the record's bytes, freed with releaseQDLibMsgBase; null for a null
   record or a negative length. A record the library cannot decode gives a message that keeps
   its bytes. */
KRNX_API MessageBase* getQDLibMsgBase(const uint8_t* record, int length);
/* Destroys a message made by getQDLibMsgBase; null is ignored, a list's message is refused. */
KRNX_API void releaseQDLibMsgBase(MessageBase* message);
/* The length of the message's record in bytes (length word included). */
KRNX_API int getQDLibMsgRawDataSize(const MessageBase* message);
/* The message's record written anew into the message's own buffer: getQDLibMsgRawDataSize
   bytes, valid until the next call for the same message or its end. Null when the message
   cannot be written as a record. */
KRNX_API const uint8_t* createQDLibMsgByteArray(MessageBase* message);

/* A POSIX time-zone rule for the times of every later text, column and file; empty means
   UTC. */
KRNX_API void setTimeZoneToConverter(IMessageConverter* converter, const char* timeZone);
/* The measurement start (microseconds since 1970 UTC) that ASC lines and BLF files count their
   times from; BLF files leave out earlier messages. */
KRNX_API void setMeasurementStart(IMessageConverter* converter, uint64_t timeStamp);
/* Copies the settings (pseudo messages, ports) into the converter. */
KRNX_API void setClientPropertiesToConverter(IMessageConverter* converter, const IClientProperties* properties);
/* The four version bytes the extended trace file's header carries, copied from version. */
KRNX_API void setQdtVersion(IMessageConverter* converter, const uint8_t* version);
/* Takes the ECU byte orders of the client's logger configuration into the converter; an ECU the
   converter knows already keeps its order. A null client changes nothing. */
KRNX_API void gatherConversionInformationFromClient(IMessageConverter* converter, IKRNXFunctions* client);

/* The message's text: with the format "CANOE" its ASC line, with any other its text line; the
   empty text for a null message. */
KRNX_API const char* convertMessage(IMessageConverter* converter, const MessageBase* message, const char* format);
/* The message's columns (name and text each) in a list the host frees with
   keyValueListRelease; null for a null message or a kind of message without columns. */
KRNX_API IKeyValueList* columnizeMessage(IMessageConverter* converter, const MessageBase* message);
/* The PDUs a frame carries (Ethernet, CAN, MII, FlexRay), each with its record made, in a list
   the host frees with releaseIMessageList; empty for any other message. */
KRNX_API IMessageList* tokenizeMessage(IMessageConverter* converter, const MessageBase* message);
/* Microseconds since 1970 UTC; 0 for a null message. */
KRNX_API uint64_t getMsgTimeStamp(IMessageConverter* converter, const MessageBase* message);
/* The message's channel key, -1 for a message without a channel; 0 for a null message. */
KRNX_API int64_t getSourceChannelID(IMessageConverter* converter, const MessageBase* message);

/* The converter's BLF file: written under a temporary name, complete under the path once
   closed (or once the converter is released). */
KRNX_API void openBLFFile(IMessageConverter* converter, const char* path);
KRNX_API void convertMessageToBLF(IMessageConverter* converter, const MessageBase* message);
KRNX_API int64_t getBLFFileSize(IMessageConverter* converter);
KRNX_API void closeBLFFile(IMessageConverter* converter);
/* The same for the extended trace file. */
KRNX_API void openXQDTFile(IMessageConverter* converter, const char* path);
KRNX_API void convertMessageToXQDT(IMessageConverter* converter, const MessageBase* message);
KRNX_API int64_t getXQDTFileSize(IMessageConverter* converter);
KRNX_API void closeXQDTFile(IMessageConverter* converter);

/* ---- Message lists ------------------------------------------------------------------------ */

KRNX_API uint64_t messageListGetSize(const IMessageList* list);
/* The entry at index with its record made; null for a negative index or one not below the
   size. The message belongs to the list. */
KRNX_API MessageBase* messageListGetMessage(const IMessageList* list, int index);
/* Destroys the list and every message in it; null is ignored. */
KRNX_API void releaseIMessageList(IMessageList* list);

/* ---- Key/value lists ---------------------------------------------------------------------- */

KRNX_API int keyValueListGetSize(const IKeyValueList* list);
/* Null for an index not below the size (2^31 and above included). */
KRNX_API const IKeyValue* keyValueListGetEntry(const IKeyValueList* list, unsigned int index);
/* Destroys the list with every entry and text it handed out; null is ignored. */
KRNX_API void keyValueListRelease(IKeyValueList* list);
/* The entry's texts, never null; valid until the list is released. */
KRNX_API const char* keyValueGetKey(const IKeyValue* entry);
KRNX_API const char* keyValueGetVal(const IKeyValue* entry);

#ifdef __cplusplus
}
#endif

#endif
