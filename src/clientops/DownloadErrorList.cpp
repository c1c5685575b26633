// The download error list and the texts hosts read from it.
#include "clientops/DownloadErrorList.h"

#include "client/base/ClientErrorTexts.h"

std::optional<DownloadErrorList::Entry> DownloadErrorList::describe(int64_t index) const {
  // The sign is tested first, so the cast to unsigned only sees values it can keep. An empty list
  // refuses every index.
  if (index < 0 || static_cast<uint64_t>(index) >= entries_.size()) return std::nullopt;
  const Entry& entry = entries_[static_cast<size_t>(index)];
  std::string text = ClientErrorTexts::getClientMessageText(entry.first, entry.second);
  const size_t lineFeed = text.find('\n');
  // "A\nB\nC" becomes "A: B\nC"; a text without a line break is returned unchanged. The stored
  // entry is not modified.
  if (lineFeed != std::string::npos) text.replace(lineFeed, 1, ": ");
  return Entry{entry.first, std::move(text)};
}
