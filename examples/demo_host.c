/* An example host of the client library, in plain C, using nothing but the public headers:
 *
 *   krnx_demo_host ADDRESS OUTPUT_FOLDER
 *
 * It asks the logger at ADDRESS who it is (discovery by address), names it to a client, connects
 * and initialises, downloads all its data as a sorted zip set into OUTPUT_FOLDER/set.zip, then
 * opens that set with a second client and converts every channel into BLF, ASC, MDF 4.1 bus
 * logging, pcapng, GPX and the maker's ASCII format in OUTPUT_FOLDER/converted/. While it works
 * it draws a progress bar from the listener's progress events (on standard error, when that is a
 * terminal); at the end it prints one line per output file: format, messages, bytes, file, and a
 * line with the times.
 *
 * It asks nothing: the listener answers every question the library has (an existing file is
 * replaced). A second run into the same folder replaces the outputs of the first: the set and
 * the converted files are made under names of their own and moved into place only when
 * complete, so no file of an earlier run (or of one that was cut off) is left beside them.
 *
 * Exit status: 0 done, 1 a step failed (the step and the library's error are printed), 2 usage. */

/* nftw and the other POSIX functions, in a strict C99 build. */
#define _XOPEN_SOURCE 700

#include <errno.h>
#include <ftw.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "KRNXClientLib/KRNXAccessors.h"
#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXClientLib/KRNXClientOperations.h"
#include "KRNXClientLib/KRNXDataOperations.h"

/* The six formats, by their ids in the library's format registry. */
static const char* const kFormatIds[] = {"BLF", "CANOE", "MDF_BUS_LOG_4_10", "PCAPNG", "GPX", "QDASC"};
#define FORMAT_COUNT (sizeof kFormatIds / sizeof kFormatIds[0])

/* Channel types as channelGetType gives them: the analog and digital inputs. */
enum { kChannelAnalogIn = 14, kChannelDigitalIn = 15 };

/* BLF and ASC take analog and digital inputs only as pseudo CAN frames, which need a CAN
   database of the ports (a settings matter of the host); without one the inputs would only
   fill the file of unwritten messages, so they go to the formats that write them as they are. */
static int takesAsIs(const char* formatId, int channelType) {
  const int input = channelType == kChannelAnalogIn || channelType == kChannelDigitalIn;
  return !input || (strcmp(formatId, "BLF") != 0 && strcmp(formatId, "CANOE") != 0);
}

/* ---- progress bar ------------------------------------------------------------------------ */

/* Listener calls come on the library's threads: the bar is drawn under a lock. */
static pthread_mutex_t barLock = PTHREAD_MUTEX_INITIALIZER;
static int onTerminal = 0;
static const char* phase = "";
static int shownPercent = -1;
static char note[512];

static void drawBar(int percent) {
  enum { kWidth = 40 };
  static const char kFull[kWidth + 1] = "########################################";
  int filled;
  /* Negative values tell a state, not a share (preparing, transfers still settling). */
  if (percent < 0) return;
  if (percent > 100) percent = 100;
  pthread_mutex_lock(&barLock);
  if (onTerminal && percent != shownPercent) {
    shownPercent = percent;
    filled = percent * kWidth / 100;
    fprintf(stderr, "\r%-9s [%.*s%*s] %3d%%", phase, filled, kFull, kWidth - filled, "", percent);
    fflush(stderr);
  }
  pthread_mutex_unlock(&barLock);
}

static void startPhase(const char* name) {
  pthread_mutex_lock(&barLock);
  phase = name;
  shownPercent = -1;
  pthread_mutex_unlock(&barLock);
  drawBar(0);
}

static void endPhase(void) {
  pthread_mutex_lock(&barLock);
  if (onTerminal && shownPercent >= 0) fputc('\n', stderr);
  shownPercent = -1;
  pthread_mutex_unlock(&barLock);
}

/* ---- listener ---------------------------------------------------------------------------- */

static int onProgress(int percent) {
  drawBar(percent);
  return 1; /* go on */
}

static int onProgressText(int percent, const char* text) {
  (void)text;
  drawBar(percent);
  return 1;
}

/* While the transfers of an online download settle, the percentage is not given: the bytes so
   far are the share. */
static int onDownloadProgress(int percent, uint64_t bytesDone, uint64_t bytesTotal) {
  if (percent < 0 && bytesTotal > 0) percent = bytesDone >= bytesTotal ? 99 : (int)(bytesDone * 100 / bytesTotal);
  drawBar(percent);
  return 1;
}

/* An output that exists already is replaced. */
static int onFileExists(const char* path) {
  (void)path;
  return 1;
}

/* Messages for the user (a warning about messages no chosen format takes, for instance): the
   first paragraph of the last one is shown after the outputs, on one line. */
static void onMessage(int level, const char* text) {
  size_t length = 0;
  int blank = 0;
  (void)level;
  if (text == NULL) return;
  pthread_mutex_lock(&barLock);
  for (; *text != '\0' && length + 1 < sizeof note; ++text) {
    const int space = *text == ' ' || *text == '\n' || *text == '\r' || *text == '\t';
    if (text[0] == '\n' && text[1] == '\n') break;
    if (space && (blank || length == 0)) continue;
    note[length++] = space ? ' ' : *text;
    blank = space;
  }
  while (length > 0 && note[length - 1] == ' ') --length;
  note[length] = '\0';
  pthread_mutex_unlock(&barLock);
}

static struct KRNXClientListenerFunctionPointers listener;

static void setUpListener(void) {
  memset(&listener, 0, sizeof listener); /* null entries: the library's own answers */
  listener.onProgress = onProgress;
  listener.onProgressText = onProgressText;
  listener.onDownloadProgress = onDownloadProgress;
  listener.onFileExists = onFileExists;
  listener.onMessage = onMessage;
}

/* ---- files ------------------------------------------------------------------------------- */

static int removeEntry(const char* path, const struct stat* info, int kind, struct FTW* where) {
  (void)info;
  (void)kind;
  (void)where;
  return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

/* Removes a file or a folder with everything in it; fine when there is none. */
static int removeTree(const char* path) {
  struct stat info;
  if (lstat(path, &info) != 0) return errno == ENOENT ? 0 : -1;
  if (!S_ISDIR(info.st_mode)) return remove(path);
  return nftw(path, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

static int makeFolders(const char* path) {
  char partial[4096];
  size_t i;
  if (strlen(path) >= sizeof partial) return -1;
  strcpy(partial, path);
  for (i = 1; partial[i] != '\0'; ++i) {
    if (partial[i] != '/') continue;
    partial[i] = '\0';
    if (mkdir(partial, 0777) != 0 && errno != EEXIST) return -1;
    partial[i] = '/';
  }
  return mkdir(partial, 0777) != 0 && errno != EEXIST ? -1 : 0;
}

static void joinPath(char* out, size_t size, const char* folder, const char* name) {
  snprintf(out, size, "%s/%s", folder, name);
}

/* ---- messages per output file ------------------------------------------------------------ */

static uint32_t le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t le64(const unsigned char* p) { return (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32; }

/* BLF: the object count of the file header. */
static long long blfMessages(FILE* file) {
  unsigned char header[36];
  if (fread(header, 1, sizeof header, file) != sizeof header || memcmp(header, "LOGG", 4) != 0) return -1;
  return le32(header + 32);
}

/* pcapng: the packet blocks (enhanced, simple and the old packet block). */
static long long pcapngMessages(FILE* file) {
  unsigned char head[12];
  long long packets = 0;
  int little = 1;
  for (;;) {
    uint32_t type, length;
    if (fread(head, 1, 8, file) != 8) return packets;
    type = le32(head);
    length = le32(head + 4);
    if (type == 0x0A0D0D0A) {
      if (fread(head + 8, 1, 4, file) != 4) return -1;
      little = le32(head + 8) == 0x1A2B3C4D;
      if (!little) length = (length >> 24) | ((length >> 8) & 0xFF00) | ((length << 8) & 0xFF0000) | (length << 24);
      if (length < 12 || fseek(file, (long)length - 12, SEEK_CUR) != 0) return -1;
      continue;
    }
    if (!little) {
      type = (type >> 24) | ((type >> 8) & 0xFF00) | ((type << 8) & 0xFF0000) | (type << 24);
      length = (length >> 24) | ((length >> 8) & 0xFF00) | ((length << 8) & 0xFF0000) | (length << 24);
    }
    if (type == 6 || type == 3 || type == 2) ++packets;
    if (length < 12 || fseek(file, (long)length - 8, SEEK_CUR) != 0) return -1;
  }
}

/* Reads an MDF 4 block's header and links at offset; returns its link count, or -1. */
static long long mdfBlock(FILE* file, uint64_t offset, const char* id, unsigned char* header, uint64_t* links,
                          size_t maxLinks) {
  uint64_t count, i;
  unsigned char link[8];
  if (fseek(file, (long)offset, SEEK_SET) != 0 || fread(header, 1, 24, file) != 24 || memcmp(header, id, 4) != 0)
    return -1;
  count = le64(header + 16);
  for (i = 0; i < count; ++i) {
    if (fread(link, 1, 8, file) != 8) return -1;
    if (i < maxLinks) links[i] = le64(link);
  }
  return (long long)count;
}

/* MDF 4: the records of every channel group that holds fixed-length records. */
static long long mdfMessages(FILE* file) {
  unsigned char header[24], data[18];
  uint64_t links[8] = {0}, dg, cg;
  long long records = 0;
  int guard = 0;
  if (mdfBlock(file, 64, "##HD", header, links, 8) < 1) return -1;
  for (dg = links[0]; dg != 0 && guard < 100000; ++guard) {
    uint64_t dgLinks[8] = {0};
    if (mdfBlock(file, dg, "##DG", header, dgLinks, 8) < 2) return -1;
    for (cg = dgLinks[1]; cg != 0 && guard < 100000; ++guard) {
      uint64_t cgLinks[8] = {0};
      if (mdfBlock(file, cg, "##CG", header, cgLinks, 8) < 1 || fread(data, 1, sizeof data, file) != sizeof data)
        return -1;
      /* Groups of variable-length signal data hold the bytes of other groups' records. */
      if ((data[16] & 1) == 0) records += (long long)le64(data + 8);
      cg = cgLinks[0];
    }
    dg = dgLinks[0];
  }
  return records;
}

/* Text outputs: ASC message lines begin with their time; the maker's format has one header line
   and a line per message; GPX has a track point per fix. */
static long long textMessages(FILE* file, char kind) {
  char line[8192];
  long long count = 0, lines = 0;
  int atStart = 1;
  while (fgets(line, sizeof line, file) != NULL) {
    const size_t length = strlen(line);
    const int whole = length > 0 && line[length - 1] == '\n';
    if (kind == 'g') {
      const char* at = line;
      while ((at = strstr(at, "<trkpt")) != NULL) ++count, at += 6;
    } else if (atStart) {
      const char* first = line + strspn(line, " ");
      ++lines;
      if (*first >= '0' && *first <= '9') ++count;
    }
    atStart = whole;
  }
  if (kind == 'q') return lines > 0 ? lines - 1 : 0;
  return count;
}

/* ---- outputs ----------------------------------------------------------------------------- */

struct Output {
  char path[1024]; /* below the output folder */
  char format[24];
  long long messages;
  long long bytes;
};

static struct Output* outputs = NULL;
static size_t outputCount = 0, outputCapacity = 0;
static size_t rootLength = 0;
static const char* formatExtensions[FORMAT_COUNT];

static const char* baseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

static int endsWith(const char* text, const char* ending) {
  const size_t a = strlen(text), b = strlen(ending);
  return a >= b && strcmp(text + a - b, ending) == 0;
}

/* Which output a converted file is: a trace file of a chosen format, the file of messages that
   no chosen format takes, or the list of the recording's events. */
static void classify(const char* path, struct Output* output) {
  const char* name = baseName(path);
  size_t f;
  FILE* file;
  char kind = 0;
  snprintf(output->format, sizeof output->format, "other");
  output->messages = -1;
  if (strncmp(name, "Trace_", 6) == 0) {
    for (f = 0; f < FORMAT_COUNT; ++f)
      if (formatExtensions[f] != NULL && endsWith(name, formatExtensions[f])) {
        snprintf(output->format, sizeof output->format, "%s", kFormatIds[f]);
        kind = strcmp(kFormatIds[f], "BLF") == 0       ? 'b'
               : strcmp(kFormatIds[f], "PCAPNG") == 0  ? 'p'
               : strcmp(kFormatIds[f], "GPX") == 0     ? 'g'
               : strcmp(kFormatIds[f], "CANOE") == 0   ? 'a'
               : strcmp(kFormatIds[f], "QDASC") == 0   ? 'q'
               : strcmp(kFormatIds[f], "MDF_BUS_LOG_4_10") == 0 ? 'm'
                                                              : 0;
        break;
      }
  } else if (strncmp(name, "Conversion_", 11) == 0) {
    snprintf(output->format, sizeof output->format, "unwritten");
    kind = 'q';
  } else if (strncmp(name, "Events_", 7) == 0) {
    snprintf(output->format, sizeof output->format, "events");
  }
  if (kind == 0 || (file = fopen(path, "rb")) == NULL) return;
  output->messages = kind == 'b' ? blfMessages(file)
                     : kind == 'p' ? pcapngMessages(file)
                     : kind == 'm' ? mdfMessages(file)
                                   : textMessages(file, kind);
  fclose(file);
}

static int collect(const char* path, const struct stat* info, int kind, struct FTW* where) {
  struct Output* output;
  (void)where;
  if (kind != FTW_F) return 0;
  if (outputCount == outputCapacity) {
    const size_t capacity = outputCapacity ? outputCapacity * 2 : 32;
    struct Output* grown = realloc(outputs, capacity * sizeof *outputs);
    if (grown == NULL) return -1;
    outputs = grown;
    outputCapacity = capacity;
  }
  output = &outputs[outputCount++];
  snprintf(output->path, sizeof output->path, "%s", path + rootLength);
  output->bytes = (long long)info->st_size;
  classify(path, output);
  return 0;
}

/* The order of the six formats, then the other files. */
static size_t formatRank(const char* format) {
  size_t f;
  for (f = 0; f < FORMAT_COUNT; ++f)
    if (strcmp(format, kFormatIds[f]) == 0) return f;
  return FORMAT_COUNT;
}

static int byFormatAndPath(const void* a, const void* b) {
  const struct Output* x = a;
  const struct Output* y = b;
  const size_t rankX = formatRank(x->format), rankY = formatRank(y->format);
  if (rankX != rankY) return rankX < rankY ? -1 : 1;
  return strcmp(x->path, y->path);
}

/* ---- the run ----------------------------------------------------------------------------- */

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int fail(IKRNXClient* client, const char* step) {
  endPhase();
  if (client != NULL) {
    const struct ErrorInfo error = getLastError(client);
    fprintf(stderr, "demo: %s failed (error %d: %s)\n", step, (int)error.code, error.text);
  } else {
    fprintf(stderr, "demo: %s failed: %s\n", step, strerror(errno));
  }
  return 1;
}

/* Downloads all of the logger's data as a sorted zip set to setPath; 0 when done. */
static int download(const char* address, const char* partialSet, const char* setPath, double* took) {
  struct KRNXClientInterfaces client = getKRNXClient3("demo", "download");
  const struct OnlineLoggerInfo* found;
  struct DataSpan everything;
  const char* written;
  double start;
  int result = 1;
  if (client.client == NULL) return fail(NULL, "creating a client");
  addListener(client.client, &listener);
  found = getOnlineLoggerInfo(client.client, address);
  if (found == NULL || found->name == NULL || found->name[0] == '\0') {
    fprintf(stderr, "demo: no logger answered at %s\n", address);
    goto done;
  }
  printf("logger %s (mainboard %s, firmware %s) at %s\n", found->name, found->mainboardNumber,
         found->firmwareVersion, found->ipAddress);
  setDevice(client.client, found);
  if (connectLogger(client.client) != 1) {
    fail(client.client, "connecting");
    goto done;
  }
  if (initialize(client.client) != 1) {
    fail(client.client, "initialising");
    goto done;
  }
  memset(&everything, 0, sizeof everything);
  everything.type = KRNX_DATA_SPAN_TIME;
  everything.start = 0;
  everything.end = UINT64_MAX;
  start = seconds();
  startPhase("download");
  if (downloadDataSpans(client.client, 1, &everything, partialSet, 1 /* sorted */) != 1) {
    fail(client.client, "downloading");
    goto done;
  }
  endPhase();
  written = getLastDownloadedOfflinePath(client.functions);
  if (written == NULL || written[0] == '\0') written = partialSet;
  if (rename(written, setPath) != 0) {
    fail(NULL, "moving the set into place");
    goto done;
  }
  *took = seconds() - start;
  result = 0;
done:
  disconnectLogger(client.client);
  removeListener(client.client, &listener);
  release(client.client);
  return result;
}

/* Every channel of the set into each of the six formats that takes its kind. */
static int fillConversionSet(IKRNXClient* client, IConversionSet* set) {
  IChannelList* channels = getLoggerChannels(client);
  IFormatList* formats = getAvailableFormats(client);
  const IFormatInfo* chosen[FORMAT_COUNT] = {NULL};
  int nextFile[FORMAT_COUNT];
  uint64_t c, count;
  size_t f;
  int added = 0;
  if (channels == NULL || formats == NULL) return 0;
  for (count = formatsListGetSize(formats), c = 0; c < count; ++c) {
    const IFormatInfo* format = formatListGetFormat(formats, (int)c);
    for (f = 0; format != NULL && f < FORMAT_COUNT; ++f)
      if (strcmp(formatGetId(format), kFormatIds[f]) == 0) {
        chosen[f] = format;
        formatExtensions[f] = formatGetExtension(format);
      }
  }
  for (f = 0; f < FORMAT_COUNT; ++f) {
    nextFile[f] = 1;
    if (chosen[f] == NULL) fprintf(stderr, "demo: the library has no format %s\n", kFormatIds[f]);
  }
  for (count = channelListGetSize(channels), c = 0; c < count; ++c) {
    const IChannel* channel = channelListGetChannel(channels, (int)c);
    const int type = channel != NULL ? channelGetType(channel) : 0;
    for (f = 0; type != 0 && f < FORMAT_COUNT; ++f) {
      int t, takes = 0;
      if (chosen[f] == NULL) continue;
      for (t = 0; t < formatGetNumSupportedChannelTypes(chosen[f]); ++t)
        takes |= formatGetChannelType(chosen[f], t) == type;
      if (!takes || !takesAsIs(kFormatIds[f], type)) continue;
      /* A format that takes several channels writes them into one file; the others get a file
         per channel. */
      addChannelByType(set, (unsigned)type, (uint8_t)channelGetIndex(channel), kFormatIds[f],
                       formatIsMultiChannelSupport(chosen[f]) ? 1 : nextFile[f]++,
                       channelGetOffset(channel), channelGetMainboardNumber(channel),
                       (uint8_t)channelGetMappingActive(channel), channelGetMappedChannelIndex(channel));
      ++added;
    }
  }
  addRdbIdRange(set, 0, UINT64_MAX);
  return added;
}

/* Converts the set at setPath into the folder partialFolder; 0 when done. */
static int convert(const char* setPath, const char* partialFolder, double* took) {
  struct KRNXClientInterfaces client = getKRNXClient3("demo", "convert");
  IConversionSet* set = NULL;
  double start;
  int result = 1;
  if (client.client == NULL) return fail(NULL, "creating a client");
  addListener(client.client, &listener);
  if (setOfflineData(client.client, setPath) != 1 || initialize(client.client) != 1) {
    fail(client.client, "opening the downloaded set");
    goto done;
  }
  set = createNewConversionSet();
  if (set == NULL || fillConversionSet(client.client, set) == 0) {
    fprintf(stderr, "demo: the set has no channel any of the formats takes\n");
    goto done;
  }
  start = seconds();
  startPhase("convert");
  if (convertData(client.client, set, partialFolder) != 1) {
    fail(client.client, "converting");
    goto done;
  }
  endPhase();
  *took = seconds() - start;
  result = 0;
done:
  if (set != NULL) freeConversionSetMemory(set);
  removeListener(client.client, &listener);
  release(client.client);
  return result;
}

int main(int argc, char** argv) {
  char setPath[4096], partialSet[4096], converted[4096], partialFolder[4096], oldFolder[4096];
  double downloadTime = 0, conversionTime = 0;
  size_t i;
  if (argc != 3) {
    fprintf(stderr, "usage: krnx_demo_host ADDRESS OUTPUT_FOLDER\n");
    return 2;
  }
  /* The bar goes to standard error, so that the lines of the outputs can go to a pipe; they
     come line by line, in their order beside it. */
  onTerminal = isatty(STDERR_FILENO);
  setvbuf(stdout, NULL, _IOLBF, 0);
  setUpListener();
  if (makeFolders(argv[2]) != 0) return fail(NULL, "making the output folder");
  joinPath(setPath, sizeof setPath, argv[2], "set.zip");
  joinPath(partialSet, sizeof partialSet, argv[2], ".set-partial.zip");
  joinPath(converted, sizeof converted, argv[2], "converted");
  joinPath(partialFolder, sizeof partialFolder, argv[2], ".converted-partial");
  joinPath(oldFolder, sizeof oldFolder, argv[2], ".converted-old");
  /* What a run that was cut off left behind. */
  if (removeTree(partialSet) != 0 || removeTree(partialFolder) != 0 || removeTree(oldFolder) != 0)
    return fail(NULL, "clearing the leftovers of an earlier run");

  if (download(argv[1], partialSet, setPath, &downloadTime) != 0) return 1;
  if (convert(setPath, partialFolder, &conversionTime) != 0) return 1;
  /* The new outputs take the place of the old ones at once; then the old ones go. */
  if (rename(converted, oldFolder) != 0 && errno != ENOENT) return fail(NULL, "moving the old outputs aside");
  if (rename(partialFolder, converted) != 0) return fail(NULL, "moving the outputs into place");
  if (removeTree(oldFolder) != 0) return fail(NULL, "removing the old outputs");

  rootLength = strlen(argv[2]) + 1;
  if (nftw(converted, collect, 16, FTW_PHYS) != 0) return fail(NULL, "listing the outputs");
  qsort(outputs, outputCount, sizeof *outputs, byFormatAndPath);
  printf("%-17s %10s %12s  %s\n", "format", "messages", "bytes", "file");
  for (i = 0; i < outputCount; ++i) {
    char messages[24];
    if (outputs[i].messages >= 0)
      snprintf(messages, sizeof messages, "%lld", outputs[i].messages);
    else
      snprintf(messages, sizeof messages, "-");
    printf("%-17s %10s %12lld  %s\n", outputs[i].format, messages, outputs[i].bytes, outputs[i].path);
  }
  {
    struct stat info;
    if (stat(setPath, &info) == 0) printf("%-17s %10s %12lld  %s\n", "sorted_set", "-", (long long)info.st_size, "set.zip");
  }
  if (note[0] != '\0') printf("note: %s\n", note);
  printf("timing: download %.2f s, conversion %.2f s\n", downloadTime, conversionTime);
  free(outputs);
  return 0;
}
