/*
 * Writes the status files of a download set and reads them back when the download is to be
 * resumed. storeInSet goes through write, which has render build the texts and puts each on disk
 * before it is added to the set; render itself touches no file. read finds the resume files in a
 * folder or zip, checks their numbers and flags strictly and returns a DownloadResumeInfo, or null
 * with an error. Message records are matched to their sources by order alone, so writer and reader
 * must walk the sources in the same sequence.
 */
#include "clientops/DownloadStatusFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/IniFile.h"
#include "common/LogInstance.h"
#include "device/DeviceInterface.h"
#include "messages/core/MessageArray.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/OfflineDataBase.h"
#include "tracefiles/TraceBlockNaming.h"

namespace downloadstatusfiles {

constexpr const char* kWriteTag = "KRNXClient::writeDownloadStatusFiles";
// Blocks that never come from a logger file of their own: the NML sorter's result and the
// block of logger events a sorted download makes.
constexpr const char* kSortedNmlModule = "fpgamnml_sorted";
constexpr const char* kPseudoEventModule = "pseudoEventBlock";

// Any status other than the two named becomes "OK", the word by which read recognises a download
// that was not interrupted.
const char* statusWord(int32_t status) {
  switch (status) {
    case DownloadStatusFiles::kCancelled:
      return "CANCELLED";
    case DownloadStatusFiles::kFailed:
      return "ERROR";
    default:
      return "OK";
  }
}

// The lines of a text, each ended with CR LF; a last line without line end gets one, and the
// empty piece after a final line end adds nothing.
std::string withCrLf(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Drops the CR of a line that already ended in CR LF, so that it is not doubled: "a\r\nb" and
    // "a\nb" both become "a\r\nb\r\n". An empty line in the middle is kept.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
    start = end + 1;
  }
  return out;
}

void line(std::string& out, const std::string& text) { out += text + "\r\n"; }

// Writes the bytes as folder/name through a temporary file in the folder that is flushed to
// disk and renamed over the name only when complete; the folder is flushed after the rename.
bool writeDurably(const std::string& folder, const std::string& name, const std::string& bytes, std::string& why) {
  // folder must already end with a separator, as write sees to. The temporary file lies in the
  // same folder because rename can only replace a file atomically within one file system.
  std::string pattern = folder + "." + name + ".XXXXXX";
  // mkostemp writes the name it chose into its argument, so it needs a writable, null-terminated
  // buffer rather than the string.
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  // mkostemp creates the file readable by its owner only, hence the fchmod. The fsync comes before
  // the rename, so that after a power loss the final name does not stand for contents that never
  // reached the disk.
  bool ok = ::fchmod(fd, 0644) == 0 &&
            writeFully(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  // Kept at once, since the close and unlink that follow may overwrite errno.
  int saved = ok ? 0 : errno;
  // A failed close counts as a failed write, but an earlier error keeps its place as the reported
  // reason.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  const std::string target = folder + name;
  if (ok && ::rename(temp.data(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.data());
    why = std::strerror(saved);
    return false;
  }
  // The rename is an entry in the folder, and flushing the file does not flush that entry. When
  // this flush fails the result is false although the file already bears its final name.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ok = ::fsync(dir) == 0;
    saved = errno;
    ::close(dir);
  }
  if (!ok) why = std::strerror(saved);
  return ok;
}

bool hasRecord(const DownloadResumeInfo::ResumePoint& point) { return point.lastMessage != nullptr; }

// Records are laid end to end without a separator; readRecords splits them again by the length
// each one starts with.
void appendRecord(std::string& out, const MessageArray& record) {
  out.append(reinterpret_cast<const char*>(record.getData()), static_cast<size_t>(record.getRecordSize()));
}

// ---- reading

bool parseUInt64(const std::string& text, uint64_t& value) {
  // Twenty digits are the length of the largest 64-bit value, 18446744073709551615. Signs, blanks
  // and longer texts are refused, even when the extra digits are leading zeros.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  uint64_t v = 0;
  for (const char c : text) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With v at 1844674407370955161 a final digit 5 passes,
    // as the limit is then the same number; with 6 the limit drops by one and the text is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

bool parseInt32(const std::string& text, int32_t& value) {
  // A lone "-" fails, because the rest handed to parseUInt64 is empty.
  const bool negative = !text.empty() && text[0] == '-';
  uint64_t magnitude = 0;
  if (!parseUInt64(negative ? text.substr(1) : text, magnitude)) return false;
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
  // Negated in 64 bits, since the magnitude 2147483648 has no positive 32-bit form.
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return true;
}

// A key that must be present and hold a number.
bool readUInt64(const IniFile& ini, const std::string& section, const std::string& key, uint64_t& value,
                std::string& error) {
  const IniFile::Entry* entry = ini.findEntry(section, key);
  if (entry == nullptr || !parseUInt64(entry->value, value)) {
    // The message tells an absent key ("no") from one whose value does not parse ("bad"). It does
    // not name the set; read puts the path in front.
    error = std::string(DownloadStatusFiles::kAbortedFile) + ": " + (entry == nullptr ? "no" : "bad") + " \"" + key +
            "\"" + (section.empty() ? std::string() : " in section " + section);
    return false;
  }
  return true;
}

// A flag that is absent (the default) or exactly "true" or "false".
bool readFlag(const IniFile& ini, const std::string& section, const std::string& key, bool& value,
              std::string& error) {
  const IniFile::Entry* entry = ini.findEntry(section, key);
  // An absent flag leaves value untouched, so the caller must have set the default beforehand.
  if (entry == nullptr) return true;
  if (entry->value != "true" && entry->value != "false") {
    error = std::string(DownloadStatusFiles::kAbortedFile) + ": bad \"" + key + "\"";
    return false;
  }
  value = entry->value == "true";
  return true;
}

// The local copy of one status file: in the folder, or extracted from the zip into the work
// folder. Empty when the set has none. A file beyond its size limit is an error.
bool localStatusFile(const std::string& setPath, bool isZip, const std::vector<DirectoryEntry>& entries,
                     const std::string& workFolder, const char* name, uint64_t limit, std::string& local,
                     std::string& error) {
  // Callers must tell two outcomes apart: true with local empty means the set has no such file,
  // false means the file is there but cannot be used.
  local.clear();
  if (!isZip) {
    std::string folder = setPath;
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    const std::string candidate = folder + name;
    bool isFolder = false;
    if (!CommonFunc::pathExists(candidate, &isFolder) || isFolder) return true;
    // Measured before anything is loaded, because the readers take the whole file into memory.
    if (static_cast<uint64_t>(CommonFunc::getFileSize(candidate)) > limit) {
      error = candidate + ": larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    local = candidate;
    return true;
  }
  // The last entry of that name counts, as each replaces the copy of the one before.
  const DirectoryEntry* found = nullptr;
  // Names are compared by their end, so an entry below a folder inside the archive is found as
  // well. found points into entries, which must stay unchanged while it is used.
  for (const DirectoryEntry& entry : entries)
    if (CommonFunc::endsWith(entry.name, name, false)) found = &entry;
  if (found == nullptr) return true;
  // The size in the listing is tested first, so that an entry known to be too large is not
  // extracted at all.
  if (found->size > limit) {
    error = setPath + ": entry " + found->name + " larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  std::string target = workFolder;
  if (target.empty() || (target.back() != '/' && target.back() != '\\')) target += '/';
  target += name;
  // The listing's size may be wrong; the copy is measured again.
  if (!CommonFunc::unzipFile(setPath, found->name, target, -1) ||
      static_cast<uint64_t>(CommonFunc::getFileSize(target)) > limit) {
    // Nothing of a failed or oversized extraction is left in the work folder under the status
    // file's name.
    std::remove(target.c_str());
    error = setPath + ": entry " + found->name + " cannot be extracted";
    return false;
  }
  local = target;
  return true;
}

// The records of "lastWrittenMessage.bin", each checked against the bytes there are; `count`
// records exactly, nothing after them.
bool readRecords(const std::string& path, size_t count, std::vector<std::shared_ptr<const MessageArray>>& records,
                 std::string& error) {
  std::vector<uint8_t> bytes;
  if (path.empty() || !CommonFunc::readFileToBuffer(path, bytes)) {
    error = std::string(DownloadStatusFiles::kLastMessageFile) + ": missing or empty";
    return false;
  }
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    // at never exceeds the size, because each step forward was checked against the bytes left; the
    // subtraction therefore cannot wrap.
    if (bytes.size() - at < 2) {
      error = std::string(DownloadStatusFiles::kLastMessageFile) + ": record " + std::to_string(i) + " cut short";
      return false;
    }
    // The length is two bytes, high byte first, and does not count itself: 00 1E stands for 30
    // bytes after it, so the record takes 32.
    const size_t size = 2u + ((static_cast<size_t>(bytes[at]) << 8) | bytes[at + 1]);
    // Tested before the MessageArray is made, so that one is not built over fewer bytes than a
    // header needs.
    if (size < kRecordHeaderBytes) {
      error = std::string(DownloadStatusFiles::kLastMessageFile) + ": record " + std::to_string(i) +
              " shorter than a record header";
      return false;
    }
    // The length comes from the file and may point past its end; without this test the record
    // would read beyond the buffer.
    if (bytes.size() - at < size) {
      error = std::string(DownloadStatusFiles::kLastMessageFile) + ": record " + std::to_string(i) + " cut short";
      return false;
    }
    records.push_back(std::make_shared<const MessageArray>(bytes.data() + at, size));
    at += size;
  }
  // Bytes left over mean that the file and the flags in "aborted.txt" disagree on the number of
  // records, and then the records can no longer be matched to their sources with certainty.
  if (at != bytes.size()) {
    error = std::string(DownloadStatusFiles::kLastMessageFile) + ": " + std::to_string(bytes.size() - at) +
            " bytes after the last record";
    return false;
  }
  return true;
}

// The sorted download's points. With "numSources" one section per source; without, the
// merge's point alone (sets written before sources were told apart).
bool readResumePoints(const IniFile& aborted, const std::string& recordFile, DownloadResumeInfo& info,
                      std::string& error) {
  bool mergeHasRecord = false;
  if (!readFlag(aborted, "", "lastMessage", mergeHasRecord, error)) return false;
  if (aborted.findEntry("", "lastWrittenTimeStamp") != nullptr &&
      !readUInt64(aborted, "", "lastWrittenTimeStamp", info.lastWrittenTimeStamp, error))
    return false;

  const IniFile::Entry* sources = aborted.findEntry("", "numSources");
  // In this older form the single record is the only point to resume from, so its absence is an
  // error. kAnySource marks the point as valid for the merge as a whole.
  if (sources == nullptr) {
    if (!mergeHasRecord) {
      error = "sorted download without a last written message";
      return false;
    }
    std::vector<std::shared_ptr<const MessageArray>> records;
    if (!readRecords(recordFile, 1, records, error)) return false;
    info.lastMessage = records.front();
    info.resumePoints.push_back({DownloadResumeInfo::ResumePoint::kAnySource, info.lastWrittenTimeStamp,
                                 info.lastMessage});
    return true;
  }

  uint64_t count = 0;
  // The count is bounded before the loop that reads a section for each source. Zero is refused
  // too, since a sorted download is written with at least one point.
  if (!parseUInt64(sources->value, count) || count == 0 || count > DownloadStatusFiles::kMaxSources) {
    error = std::string(DownloadStatusFiles::kAbortedFile) + ": bad \"numSources\"";
    return false;
  }
  std::vector<DownloadResumeInfo::ResumePoint> points;
  std::vector<bool> storedFlags;
  // Counts the sources that claim a record; the message file must hold exactly that many.
  size_t withRecord = 0;
  for (uint64_t k = 0; k < count; ++k) {
    const std::string section = "source" + std::to_string(k);
    if (aborted.getSection(section) == nullptr) {
      error = std::string(DownloadStatusFiles::kAbortedFile) + ": no section " + section;
      return false;
    }
    DownloadResumeInfo::ResumePoint point;
    uint64_t source = 0;
    bool stored = false;
    if (!readUInt64(aborted, section, "mbnr", source, error) ||
        !readUInt64(aborted, section, "lastWrittenTimeStamp", point.lastWrittenTimeStamp, error) ||
        !readFlag(aborted, section, "lastMessage", stored, error))
      return false;
    // kAnySource is reserved for the merge's own point, so a source number that reaches it is
    // refused. Smaller ones fit the 32-bit field they are cast to.
    if (source >= DownloadResumeInfo::ResumePoint::kAnySource) {
      error = std::string(DownloadStatusFiles::kAbortedFile) + ": bad \"mbnr\" in section " + section;
      return false;
    }
    point.source = static_cast<uint32_t>(source);
    storedFlags.push_back(stored);
    withRecord += stored ? 1 : 0;
    points.push_back(std::move(point));
  }
  std::vector<std::shared_ptr<const MessageArray>> records;
  // When no source has a record the file is not opened, so it may be absent; render writes none in
  // that case.
  if (withRecord > 0 && !readRecords(recordFile, withRecord, records, error)) return false;
  // Records are handed out in section order to the flagged sources only: with flags false, true,
  // true the first record goes to source1 and the second to source2.
  size_t next = 0;
  for (size_t k = 0; k < points.size(); ++k)
    if (storedFlags[k]) points[k].lastMessage = records[next++];
  if (mergeHasRecord) {
    // The merge's point is the first record of the file, which only a source can have given.
    if (records.empty()) {
      error = std::string(DownloadStatusFiles::kAbortedFile) + ": \"lastMessage\" without a source's record";
      return false;
    }
    // render puts the earliest point first, so the first record is the one the whole merge can go
    // back to.
    info.lastMessage = records.front();
  }
  info.resumePoints = std::move(points);
  return true;
}

}  // namespace downloadstatusfiles

std::vector<std::string> DownloadStatusFiles::storeInSet(OfflineDataBase& set, const std::string& folder,
                                                         const DeviceTexts& texts, const Report& report,
                                                         const LogInstance& log) {
  // The set learns all the names, including those of files that this download may not produce,
  // before the first one is added.
  set.setStatusFileNames({texts.abstractFileName, kAbortedFile, kLastMessageFile, kBlocksFile});
  // Not passed on to the caller, as write has already logged each entry.
  std::vector<std::string> errors;
  std::vector<std::string> stored;
  for (const std::string& file : write(folder, texts, report, log, errors)) {
    // A file counts as stored only when it was both written and accepted by the set, so the result
    // can be shorter than what write returned.
    if (set.addLocalFile(file, std::string(), true, true, true)) stored.push_back(file);
  }
  return stored;
}

DownloadStatusFiles::DeviceTexts DownloadStatusFiles::deviceTexts(DeviceInterface& device,
                                                                   const std::string& sourcePath) {
  DeviceTexts texts;
  texts.abstractFileName = device.getAbstractFileName();
  // The device's full abstract goes into the abstract file; its shorter header (without the
  // user and host) opens "aborted.txt".
  texts.abstractLines = device.getAbstractContent();
  texts.resumeLines = device.getAbstractHeader();
  texts.offlineSourcePath = sourcePath;
  return texts;
}

std::vector<std::string> DownloadStatusFiles::write(const std::string& folderIn, const DeviceTexts& texts,
                                                    const Report& report, const LogInstance& log,
                                                    std::vector<std::string>& errors) {
  using namespace downloadstatusfiles;
  std::string folder = folderIn;
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
  std::vector<std::string> written;
  // One file that fails does not hold up the others; the caller sees from the returned paths which
  // ones are on disk.
  for (const auto& [name, bytes] : render(texts, report)) {
    std::string why;
    if (writeDurably(folder, name, bytes, why)) {
      written.push_back(folder + name);
      continue;
    }
    log.logError(kWriteTag, "Failed to write " + folder + name + ": " + why);
    errors.push_back(folder + name + ": " + why);
  }
  return written;
}

std::vector<std::pair<std::string, std::string>> DownloadStatusFiles::render(const DeviceTexts& texts,
                                                                             const Report& report) {
  using namespace downloadstatusfiles;
  std::vector<std::pair<std::string, std::string>> written;
  // The order of the store calls is the order in which write puts the files on disk: abstract,
  // records, "aborted.txt", blocks.
  auto store = [&](const std::string& name, const std::string& bytes) { written.emplace_back(name, bytes); };

  std::string abstract = withCrLf(texts.abstractLines);
  line(abstract, std::string("Status=") + statusWord(report.status));
  line(abstract, std::string("DownloadMode=") + (report.live ? "live" : "standard"));
  if (!texts.offlineSourcePath.empty()) line(abstract, "Partition of data set " + texts.offlineSourcePath);
  const std::string abstractName = texts.abstractFileName.empty() ? "abstract.txt" : texts.abstractFileName;
  store(abstractName, abstract);
  // A download that ran to its end gets the abstract alone. Without "aborted.txt" read refuses the
  // set as one to resume.
  if (report.status != kCancelled && report.status != kFailed) return written;

  // The sorted download's points: one for the whole merge, or one per source, ordered so that
  // the earliest comes first (sources with nothing stored before all others).
  std::vector<DownloadResumeInfo::ResumePoint> points;
  bool perSource = false;
  if (report.sorted) {
    points = report.resumePoints;
    // A merge that stored nothing yet resumes from the start: one source without a record,
    // which a resume skips nothing for.
    if (points.empty()) points.push_back({0, 0, nullptr});
    // Only a single kAnySource point uses the short form without source sections. The placeholder
    // added above has source 0 and is therefore written as a section of its own, with
    // lastMessage=false.
    perSource = !(points.size() == 1 && points.front().source == DownloadResumeInfo::ResumePoint::kAnySource);
    // Points A (record, time 500), B (no record) and C (record, time 300) come out as B, C, A.
    // Equal times keep the order they were given in.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
      if (hasRecord(a) != hasRecord(b)) return !hasRecord(a);
      return a.lastWrittenTimeStamp < b.lastWrittenTimeStamp;
    });
  }
  // The merge as a whole has a point only when no source lacks one. Otherwise the source without a
  // record must start from the beginning, and a common time would skip its data.
  const bool everySourceStored =
      !points.empty() && std::all_of(points.begin(), points.end(), [](const auto& p) { return hasRecord(p); });

  std::string aborted = withCrLf(texts.resumeLines);
  line(aborted, std::string("Status=") + (report.status == kFailed ? "ERROR" : "CANCELLED"));
  line(aborted, std::string("sorted=") + (report.sorted ? "true" : "false"));
  std::string records;
  if (everySourceStored) {
    // The front point is the earliest after the sort, so no source has data before it that was not
    // yet stored. A zero time is left out, and the reader then keeps its default.
    if (points.front().lastWrittenTimeStamp != 0)
      line(aborted, "lastWrittenTimeStamp=" + std::to_string(points.front().lastWrittenTimeStamp));
    line(aborted, "lastMessage=true");
  }
  // Appended in the sorted order, the same in which the source sections are numbered below.
  // Changing one without the other would give sources each other's records on resume.
  for (const auto& point : points)
    if (hasRecord(point)) appendRecord(records, *point.lastMessage);
  // Written ahead of the first bracketed section, because the reader looks for this key, like
  // numSpans, outside any section.
  if (perSource && !points.empty()) line(aborted, "numSources=" + std::to_string(points.size()));
  if (!records.empty()) store(kLastMessageFile, records);

  line(aborted, "");
  line(aborted, "numSpans=" + std::to_string(report.spans.size()));
  line(aborted, "");
  // The section name is the bare index, which read rebuilds with to_string from 0 to numSpans - 1;
  // a gap in the numbering makes it refuse the file.
  for (size_t i = 0; i < report.spans.size(); ++i) {
    const DataSpan& span = report.spans[i];
    line(aborted, "[" + std::to_string(i) + "]");
    line(aborted, "dtype=" + std::to_string(span.type));
    line(aborted, "start=" + std::to_string(span.start));
    line(aborted, "end=" + std::to_string(span.end));
    line(aborted, "");
  }
  if (perSource) {
    for (size_t k = 0; k < points.size(); ++k) {
      line(aborted, "[source" + std::to_string(k) + "]");
      line(aborted, "mbnr=" + std::to_string(points[k].source));
      line(aborted, "lastWrittenTimeStamp=" + std::to_string(points[k].lastWrittenTimeStamp));
      line(aborted, std::string("lastMessage=") + (hasRecord(points[k]) ? "true" : "false"));
      line(aborted, "");
    }
  }
  store(kAbortedFile, aborted);

  std::string blocks;
  // Without a block list the file is still stored, but empty. It then yields no block states, and
  // DownloadResume::check refuses such a set.
  if (report.blocks != nullptr) {
    for (const RdbTraceBlock& block : *report.blocks) {
      // Listed as unfinished, such a block would make DownloadResume::check look for it on the
      // logger and refuse the resume.
      if (block.LoggerModuleName == kSortedNmlModule || block.LoggerModuleName == kPseudoEventModule) continue;
      // The same name is the key in finishedFiles and in the written line, so the pass must record
      // its finished files under fetchedName.
      const std::string name = TraceBlockNaming::fetchedName(block);
      line(blocks, name + "=" + (report.finishedFiles.count(name) != 0 ? "true" : "false"));
    }
  }
  store(kBlocksFile, blocks);
  return written;
}

std::unique_ptr<DownloadResumeInfo> DownloadStatusFiles::read(const std::string& path, bool isZip,
                                                              const std::string& workFolder, std::string& error) {
  using namespace downloadstatusfiles;
  // The archive is listed once, and the three look-ups below share the result. For a folder the
  // list stays empty and is not used.
  std::vector<DirectoryEntry> entries;
  if (isZip) entries = CommonFunc::getArchiveFileList(path);
  std::string abortedPath, recordPath, blocksPath;
  // A file that is merely absent passes here with an empty path. What that means is decided later
  // for each: fatal for "aborted.txt", fatal for the records only when a sorted point needs one,
  // and no error here for the blocks.
  if (!localStatusFile(path, isZip, entries, workFolder, kAbortedFile, kMaxAbortedFileBytes, abortedPath, error) ||
      !localStatusFile(path, isZip, entries, workFolder, kLastMessageFile, kMaxLastMessageBytes, recordPath, error) ||
      !localStatusFile(path, isZip, entries, workFolder, kBlocksFile, kMaxBlocksFileBytes, blocksPath, error))
    return nullptr;

  IniFile aborted;
  if (abortedPath.empty() || !aborted.loadFile(abortedPath, true)) {
    error = path + ": no readable " + kAbortedFile;
    return nullptr;
  }
  const std::string status = aborted.getString("", "Status", "");
  // Any other word counts as interrupted, so both "ERROR" and "CANCELLED" lead on to the resume
  // data.
  if (status.empty() || status == "OK") {
    error = path + ": the download was not interrupted";
    return nullptr;
  }
  const IniFile::Entry* numSpans = aborted.findEntry("", "numSpans");
  uint64_t spanCount = 0;
  // An absent or empty numSpans is let through here and reported below as having no spans; only a
  // value that is no number or exceeds kMaxSpans is called bad.
  if (numSpans != nullptr && !numSpans->value.empty() &&
      (!parseUInt64(numSpans->value, spanCount) || spanCount > kMaxSpans)) {
    error = path + ": bad \"numSpans\" in " + kAbortedFile;
    return nullptr;
  }
  if (spanCount == 0) {
    error = path + ": no spans in " + kAbortedFile;
    return nullptr;
  }

  auto info = std::make_unique<DownloadResumeInfo>();
  const IniFile::Entry* ips = aborted.findEntry("", "device_ips");
  // The presence of addresses alone marks the set as a cluster's; they are not interpreted here.
  info->isCluster = ips != nullptr && !ips->value.empty();
  if (!readFlag(aborted, "", "sorted", info->isSorted, error)) return nullptr;
  if (const IniFile::Entry* mbnr = aborted.findEntry("", "device_mbnr"); mbnr != nullptr && !mbnr->value.empty()) {
    // Written as an unsigned number; read as the record's signed field (two's complement).
    uint64_t number = 0;
    int32_t negative = 0;
    // 4294967295 becomes -1 and 5 stays 5. A text with a minus sign fails here and is tried as a
    // signed number next, while 4294967296 fits neither form and is refused.
    if (parseUInt64(mbnr->value, number) && number <= 0xFFFFFFFFull) {
      info->mainboardNumber = static_cast<int32_t>(static_cast<uint32_t>(number));
    } else if (parseInt32(mbnr->value, negative)) {
      info->mainboardNumber = negative;
    } else {
      error = path + ": bad \"device_mbnr\" in " + kAbortedFile;
      return nullptr;
    }
  }

  // spanCount has been held to kMaxSpans above, so the reservation stays within a known bound.
  info->spans.reserve(static_cast<size_t>(spanCount));
  for (uint64_t i = 0; i < spanCount; ++i) {
    const std::string section = std::to_string(i);
    const IniFile::Entry* type = aborted.findEntry(section, "dtype");
    DataSpan span;
    if (aborted.getSection(section) == nullptr) {
      error = path + ": span " + section + " missing in " + kAbortedFile;
      return nullptr;
    }
    if (type == nullptr || !parseInt32(type->value, span.type)) {
      error = path + ": bad \"dtype\" in section " + section + " of " + kAbortedFile;
      return nullptr;
    }
    if (!readUInt64(aborted, section, "start", span.start, error) ||
        !readUInt64(aborted, section, "end", span.end, error)) {
      error = path + ": " + error;
      return nullptr;
    }
    info->spans.push_back(span);
  }

  // recordPath may be empty at this point; readRecords reports that, but only when a point really
  // needs a record.
  if (info->isSorted && !readResumePoints(aborted, recordPath, *info, error)) {
    error = path + ": " + error;
    return nullptr;
  }

  IniFile blocks;
  // A blocks file that is absent or does not load leaves blockStates empty and is no error here;
  // the caller has to test for it, as DownloadResume::check does.
  if (!blocksPath.empty() && blocks.loadFile(blocksPath, true)) {
    // Entries are taken from every section, so that a line in brackets within the file does not
    // hide the blocks after it.
    for (const IniFile::Section& section : blocks) {
      for (const IniFile::Entry& entry : section.entries) {
        if (entry.key == IniFile::kCommentKey && !entry.value.empty() && entry.value[0] == '#') continue;
        // Anything but the exact word "true" counts as not fetched, so a doubtful entry leads to
        // another fetch rather than a gap in the set.
        info->blockStates.emplace_back(entry.key, entry.value == "true");
      }
    }
  }
  return info;
}

// Accepts a block under either of two names, the one render writes and its effective file name, so
// a list that uses the other form still matches.
bool DownloadStatusFiles::listsBlock(const std::set<std::string>& names, const RdbTraceBlock& block) {
  return names.count(TraceBlockNaming::fetchedName(block)) != 0 || names.count(block.getEffectiveFileName()) != 0;
}
