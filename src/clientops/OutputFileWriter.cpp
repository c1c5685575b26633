/*
 * Writes messages into converted output files that carry a temporary name until they are complete.
 * A message is routed by its channel key to a list of writers; before each write the file is
 * opened if needed, or closed and continued in a new one when it has passed the size limit.
 * closeOutput is the common end of a file: it renames it, or discards it after a cancel.
 * temporaryFiles_ records every name opened, and whatever still exists under such a name is
 * deleted with the object.
 */
#include "clientops/OutputFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "client/base/ClientErrorTexts.h"
#include "conversion/manager/ConversionFileContainer.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/AnalogTraceMessage.h"

namespace outputfilewriter {

// Compares the id's text, not its pointer. Writers of this format are left out of the listeners'
// status texts and of writeMarker.
bool isEsoTrace(const ConversionFileWrapper& writer) {
  return std::strcmp(writer.getFormatInfo().getId(), OutputFileWriter::kEsoTraceFormatId) == 0;
}

bool fileExists(const std::string& name) {
  struct stat info {};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(name.c_str(), &info) == 0;
}

// Each writer of the table once, in the order first met (a writer may serve several keys).
std::vector<ConversionFileWrapper*> distinctWriters(const TraceFileManager::ChannelFiles& table) {
  std::vector<ConversionFileWrapper*> writers;
  for (const auto& [key, files] : table) {
    for (size_t p = 0; p < files.size(); ++p) {
      ConversionFileWrapper* writer = files.at(p);
      if (writer != nullptr && std::find(writers.begin(), writers.end(), writer) == writers.end())
        writers.push_back(writer);
    }
  }
  return writers;
}

// Null when the span has no table; writeTo then passes a marker to the routed writers alone.
const TraceFileManager::ChannelFiles* spanTable(const TraceFileManager& manager, int32_t spanIndex) {
  const auto found = manager.getSpanChannelFiles().find(spanIndex);
  return found == manager.getSpanChannelFiles().end() ? nullptr : &found->second;
}

// Null when no writer is routed for the key, which writeTo takes as nothing to write and not as a
// failure.
const ConversionFileContainer* filesOf(const TraceFileManager::ChannelFiles& table, const MessageBase& message) {
  const auto found = table.find(static_cast<uint64_t>(message.channelKey()));
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace outputfilewriter

OutputFileWriter::~OutputFileWriter() {
  // Files still under a temporary name are unfinished (a cancelled or failed conversion).
  for (const std::string& name : temporaryFiles_) ::unlink(name.c_str());
}

// On success the name is recorded for the destructor and the size limit is read again, so a
// changed setting takes effect with the next file. On failure nothing is recorded and the writer's
// error becomes the host's.
bool OutputFileWriter::openTempTraceFile(ConversionFileWrapper* writer) {
  constexpr const char* kMethod = "KRNXClient::openTempTraceFile";
  if (!writer->openTemporaryFile()) {
    host_.writeLog(LogLevel::Error, kMethod, "Failed to open tmp output file in " + writer->getFolder());
    const auto [code, text] = writer->getLastError();
    host_.setLastError(code, text);
    return false;
  }
  const std::string& name = writer->getFileName();
  host_.writeLog(LogLevel::Info, kMethod, "Created tmp output file: " + name);
  if (!outputfilewriter::isEsoTrace(*writer))
    host_.onStatusText(ClientErrorTexts::clientText(kTextNewOutputFile) + ": " + name);
  temporaryFiles_.push_back(name);
  sizeLimit();
  return true;
}

// Takes the name off the list of files to delete, so the file outlives this object. An unknown
// name is ignored.
void OutputFileWriter::keepTemporaryFile(const std::string& name) {
  const auto found = std::find(temporaryFiles_.begin(), temporaryFiles_.end(), name);
  if (found != temporaryFiles_.end()) temporaryFiles_.erase(found);
}

void OutputFileWriter::discard(ConversionFileWrapper* writer) {
  writer->close();
  const std::string& name = writer->getFileName();
  // A file that is already gone (ENOENT) counts as discarded. On any other error the name is still
  // listed, so the destructor tries once more.
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
    host_.writeLog(LogLevel::Error, "KRNXClient::closeAndRenameTraceFile",
                   "Cancelled output \"" + name + "\" stays: " + std::strerror(errno));
    return;
  }
  host_.writeLog(LogLevel::Info, "KRNXClient::closeAndRenameTraceFile",
                 "Conversion cancelled, output discarded: " + name);
}

// False means there was no writer or the rename failed. A writer that is not open and a cancelled
// conversion both count as success, so closing twice does no harm.
bool OutputFileWriter::closeOutput(ConversionFileWrapper* writer) {
  if (writer == nullptr) return false;
  if (!writer->isOpen()) return true;
  if (host_.isConversionCancelled()) {
    discard(writer);
    return true;
  }
  // Copied before the rename, because the old name is needed afterwards for the log and for
  // keepTemporaryFile.
  const std::string oldName = writer->getFileName();
  std::string newName;
  if (!writer->renameToFinalName(newName)) {
    const auto [code, text] = writer->getLastError();
    host_.setLastError(code, text);
    // A failed rename keeps the complete data under the temporary name: never delete it.
    if (outputfilewriter::fileExists(oldName)) keepTemporaryFile(oldName);
    return false;
  }
  if (newName.empty()) return true;
  constexpr const char* kMethod = "KRNXClient::closeAndRenameTraceFile";
  host_.writeLog(LogLevel::Info, kMethod, "Close and rename converted file:");
  host_.writeLog(LogLevel::Info, kMethod, "Old name: " + oldName);
  host_.writeLog(LogLevel::Info, kMethod, "New name: " + newName);
  if (!outputfilewriter::isEsoTrace(*writer)) {
    using ClientErrorTexts::clientText;
    host_.onStatusText(clientText(kTextCloseAndRename) + ":\n" + clientText(kTextOldName) + ": " + oldName + "\n" +
                       clientText(kTextNewName) + ": " + newName);
  }
  return true;
}

// Reports only whether there was a writer; a failed rename shows in the host's last error.
bool OutputFileWriter::closeAndRenameTraceFile(ConversionFileWrapper* writer) {
  if (writer == nullptr) return false;
  closeOutput(writer);
  return true;
}

bool OutputFileWriter::closeTraceFiles(const ConversionFileContainer& writers) {
  // A pipeline that failed leaves its writers open for the failure's discard (a cancel's
  // closing discards anyway).
  if (!settle() && !host_.isConversionCancelled()) return false;
  bool allClosed = true;
  for (size_t p = 0; p < writers.size(); ++p) {
    ConversionFileWrapper* writer = writers.at(p);
    // Goes on after a failure so that the remaining files still get their final names; one failure
    // makes the whole result false.
    if (writer != nullptr && writer->isOpen() && !closeOutput(writer)) allClosed = false;
  }
  return allClosed;
}

bool OutputFileWriter::closeTraceFiles(const std::vector<ConversionFileWrapper*>& writers) {
  if (!settle() && !host_.isConversionCancelled()) return false;
  bool allClosed = true;
  for (ConversionFileWrapper* writer : writers)
    if (writer != nullptr && writer->isOpen() && !closeOutput(writer)) allClosed = false;
  return allClosed;
}

bool OutputFileWriter::closeTraceFileGroup(const TraceFileManager::ChannelFiles& table) {
  // A writer can stand under several channel keys, so the table is first reduced to distinct
  // writers.
  return closeTraceFiles(outputfilewriter::distinctWriters(table));
}

bool OutputFileWriter::closeAndReopen(ConversionFileWrapper* writer) {
  // No new file is opened when the old one could not be closed, so the error of the closing stays
  // the one reported.
  return closeOutput(writer) && openTempTraceFile(writer);
}

bool OutputFileWriter::checkSize(ConversionFileWrapper* writer, uint64_t limit) {
  const uint64_t size = writer->getFileSize();
  // The limit itself is still allowed: with a limit of 1000, a file of 1000 bytes goes on and one
  // of 1001 is split. As the check comes before the write, a file can exceed the limit by its last
  // message. A file without data is never split, since that would only produce another empty one.
  if (size <= limit || !writer->hasData()) return true;
  host_.writeLog(LogLevel::Info, "KRNXClient::writeMessage",
                 "Max file reached " + std::to_string(size) + " > " + std::to_string(limit));
  // Must be set before the closing, because the final name is formed by the rename; it is reset
  // for the new file below.
  writer->setEndAtLastTimeStamp(true);
  if (!closeAndReopen(writer)) return false;
  // The closed part's name ends at its last message, the next one's starts at its first.
  writer->setStartFromFirstTimeStamp(true);
  writer->setEndAtLastTimeStamp(false);
  return true;
}

// With markerOrder the size is checked first and a closed writer opened afterwards; otherwise the
// writer is opened first and its size then compared with the limit. Either way true means the
// writer is open and within its limit or without data.
bool OutputFileWriter::prepareToWrite(ConversionFileWrapper* writer, uint64_t limit, bool markerOrder) {
  if (markerOrder) return checkSize(writer, limit) && (writer->isOpen() || openTempTraceFile(writer));
  if (!writer->isOpen()) {
    if (!openTempTraceFile(writer)) return false;
    // The opening has read the setting afresh.
    limit = limit_;
  }
  return writer->getFileSize() <= limit || checkSize(writer, limit);
}

// Stops at the first writer that fails, so the writers after it do not get the message. A marker
// goes to its routed writers first and then, through writeMarker, to the rest of the table.
bool OutputFileWriter::writeTo(const ConversionFileContainer* files, const TraceFileManager::ChannelFiles* table,
                               const MessageBase& message) {
  // By position with size() read on every step: a writer that creates further writers while
  // writing appends them to this list, and they take the message as well.
  const uint64_t limit = files != nullptr && !files->empty() ? sizeLimit() : 0;
  for (size_t p = 0; files != nullptr && p < files->size(); ++p) {
    ConversionFileWrapper* writer = files->at(p);
    if (writer != nullptr && !step(writer, message, limit, false)) return false;
  }
  if (message.getMessageId() == MSGID_MARKER && table != nullptr) return writeMarker(files, *table, message);
  return true;
}

bool OutputFileWriter::writeMarker(const ConversionFileContainer* written, const TraceFileManager::ChannelFiles& table,
                                   const MessageBase& message) {
  const uint64_t limit = sizeLimit();
  for (ConversionFileWrapper* writer : outputfilewriter::distinctWriters(table)) {
    // A writer routed for the marker's own key has it already: one marker, one line.
    if (outputfilewriter::isEsoTrace(*writer) || (written != nullptr && written->contains(writer))) continue;
    if (!step(writer, message, limit, true)) return false;
  }
  return true;
}

bool OutputFileWriter::writeMarkerMessage(TraceFileManager& manager, int32_t spanIndex, const MessageBase& message) {
  const ConversionFileContainer* files =
      manager.findChannelFiles(spanIndex, static_cast<uint64_t>(message.channelKey()));
  return writeTo(files, outputfilewriter::spanTable(manager, spanIndex), message);
}

bool OutputFileWriter::writeMessage(const TraceFileManager::ChannelFiles& table, const MessageBase& message) {
  return writeTo(outputfilewriter::filesOf(table, message), &table, message);
}

// Calls write with each sample of the analog message as a message of its own; a message of
// another class is passed on whole. With lanes the samples live until the lanes are done.
template <class Write>
bool OutputFileWriter::eachSample(const MessageBase& message, Write&& write) {
  const auto* analog = dynamic_cast<const AnalogTraceMessage*>(&message);
  // The samples are split up so that each is routed by its own channel key. A message with three
  // ports becomes three messages with the same time stamp and module index; one without ports
  // writes nothing and succeeds.
  if (analog == nullptr) return write(message);
  const auto fill = [&message](AnalogTraceMessage& sample, const AnalogTraceMessage::portDescriptor_t& port) {
    sample.setModuleIndex(message.getModuleIndex());
    sample.addPort(port);
  };
  for (const AnalogTraceMessage::portDescriptor_t& port : analog->getPorts()) {
    if (lanes_ == nullptr) {
      // Without lanes the sample is finished with when write returns, so it can live on the stack.
      AnalogTraceMessage sample(message.getTimeStamp());
      fill(sample, port);
      if (!write(sample)) return false;
      continue;
    }
    auto sample = std::make_unique<AnalogTraceMessage>(message.getTimeStamp());
    fill(*sample, port);
    // With lanes the sample may be used after write returns, so its ownership moves to the lanes.
    if (!write(lanes_->hold(std::move(sample)))) return false;
  }
  return true;
}

bool OutputFileWriter::writeAnalogMessage(TraceFileManager& manager, int32_t spanIndex, const MessageBase& message) {
  return eachSample(message, [&](const MessageBase& sample) { return writeMessage(manager, spanIndex, sample); });
}

bool OutputFileWriter::writeAnalogMessage(const TraceFileManager::ChannelFiles& table, const MessageBase& message) {
  return eachSample(message, [&](const MessageBase& sample) { return writeMessage(table, sample); });
}

// Splits every open file whatever its size; closed writers stay closed. The first failure ends the
// call, with the writers after it not split.
bool OutputFileWriter::splitOutputFiles(const ConversionFileContainer& writers) {
  if (!settle()) return false;
  sizeLimit();
  for (size_t p = 0; p < writers.size(); ++p) {
    ConversionFileWrapper* writer = writers.at(p);
    if (writer == nullptr || !writer->isOpen()) continue;
    writer->setEndAtLastTimeStamp(true);
    // Read before the reopening, since afterwards hasData would speak of the new file. Only a file
    // that held data makes its successor start at its own first message.
    const bool hadData = writer->hasData();
    if (!closeAndReopen(writer)) return false;
    if (hadData) writer->setStartFromFirstTimeStamp(true);
    writer->setEndAtLastTimeStamp(false);
  }
  return true;
}
