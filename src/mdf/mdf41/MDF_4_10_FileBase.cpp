/*
 * Opens the output with a provisional header, routes blocks through a writer thread while the file
 * is open, and completes the file at close. close first finishes the writer, because writeHeader
 * and writeDGBlocks use the output directly, then lets the subclass fill the header block and
 * overwrites the provisional one with it. writingBehind_ decides which of the two ways blockStream
 * and replaceBlockBytes take.
 */
#include "mdf/mdf41/MDF_4_10_FileBase.h"

#include "mdf/v4_10/HeaderSection.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"

#include <cstdlib>
#include <sstream>
#include <utility>

namespace mdf41 {
namespace filebase {

// Eight bytes: the name and one zero byte.
constexpr char kProgramIdentifier[8] = {'Q', 'D', '_', 'L', 'X', 'P', ' ', '\0'};
// HD time class: external time source.
constexpr uint8_t kExternalTimeSource = 10;

} // namespace filebase
} // namespace mdf41

MDF_4_10_FileBase::MDF_4_10_FileBase() : hdBlock_(0, 0, 0, 0, mdf41::filebase::kExternalTimeSource) {}

MDF_4_10_FileBase::~MDF_4_10_FileBase() = default;

const std::string& MDF_4_10_FileBase::headerCommentText() {
  static const std::string text = "Harvold Ostrelin GmbH, Tavrelo\r\n";
  return text;
}

bool MDF_4_10_FileBase::open(const std::string& path) {
  if (!TraceFileBase::open(path)) {
    logError("MDF_4_10_FileBase::open", "Cannot create " + path + ": " + getLastError());
    return false;
  }
  // Markers of a file written before belong to that file only.
  firstMarkerPosition_ = 0;
  lastMarkerPosition_ = 0;
  markerCount_ = 0;
  nextBlockPosition_ = 0;
  hdBlock_ = mdf_v4_10::HDBLOCK(0, 0, 0, 0, mdf41::filebase::kExternalTimeSource);
  // The comment's place is fixed, so its link can be set before anything is written.
  hdBlock_.setCommentLink(static_cast<int64_t>(kHeaderCommentPosition));
  const std::string& comment = headerCommentText();
  const mdf_v4_10::TXBLOCK headerComment(comment.data(), comment.size());
  std::ostream& out = stream();
  out << mdf_v4_10::IDBLOCK(mdf41::filebase::kProgramIdentifier) << hdBlock_;
  out << headerComment;
  mdf_v4_10::writePadding(out, mdf_v4_10::calcPadding(kHeaderCommentPosition + headerComment.calcLength()));
  mdf41::MDFWriteBehind::Output output;
  // These functions run on the writer's thread, so until finish returns no other code may touch
  // stream() or call overwriteBytes.
  output.write = [this](const char* data, std::size_t size) {
    stream().write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(stream());
  };
  output.replace = [this](uint64_t offset, const uint8_t* data, std::size_t size) {
    return overwriteBytes(offset, data, size);
  };
  // Starting the writer at the current end makes its offsets equal to file positions, which the
  // block links rely on.
  const std::streamoff position = out.tellp();
  writeBehind_ = std::make_unique<mdf41::MDFWriteBehind>(std::move(output), position < 0 ? 0 : position);
  writingBehind_ = true;
  return true;
}

void MDF_4_10_FileBase::replaceBlockBytes(uint64_t offset, const uint8_t* data, std::size_t size) {
  if (writingBehind_) {
    writeBehind_->replaceLater(offset, data, size);
  } else {
    overwriteBytes(offset, data, size);
  }
}

bool MDF_4_10_FileBase::close() {
  if (!isOpen()) {
    return TraceFileBase::close();
  }
  // The blocks given so far are in the file; the rest goes straight to it.
  const bool blocksWritten = !writingBehind_ || writeBehind_->finish();
  writingBehind_ = false;
  writeHeader();
  writeDGBlocks();
  const bool dataFailed = !blocksWritten || hasDataWriteFailed();
  // The header's links are complete only now; it has the same size as the one written by open, so
  // it fits the same bytes.
  std::ostringstream header;
  header << hdBlock_;
  const std::string bytes = header.str();
  const bool patched =
      overwriteBytes(kHeaderBlockPosition, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (dataFailed) {
    // Without the data blocks the file would read as complete but short of records.
    failOutput("the records of a data group could not be written");
  }
  // Comes after failOutput, as this call renames the file into place when the output has not
  // failed.
  const bool closed = TraceFileBase::close();
  if (!closed || !patched || dataFailed) {
    logError("MDF_4_10_FileBase::close",
             "The file could not be written completely" + (getLastError().empty() ? std::string() : ": " + getLastError()));
    return false;
  }
  return true;
}
