#pragma once

#include <cstdint>

class ITraceViewerListener;

// A trace viewer as hosts see it: one QDT trace file paged through as text lines, one line per
// message (a container record gives one line for itself and one per message packed in it),
// with the lines of chosen channel names hidden. The order of the virtual operations is the
// order hosts compiled against, so it never changes.
//
// Calling order: openQDTraceFile; getMessage on the preliminary index while the model thread
// indexes the file; once the channel counts have arrived, updateFilter for the channels to hide
// and refresh (which waits until indexing is done); then getMessage below the count refresh
// gave, and the index mappings; release.
class ITraceViewer {
 public:
  // slot 0: 0 the file cannot be opened (also: a valid file without records), -2 not a valid
  // trace file, -1 not enough memory to hold it; else the entries of the preliminary index.
  // Indexing goes on in the background. On failure the file opened before stays in place.
  virtual int32_t openQDTraceFile(const char* path) = 0;
  // slot 1: the line of an entry (before indexing is done of the preliminary index, afterwards
  // of the filtered view). raw: the record's file position and bytes in hexadecimal. Never
  // null; "Invalid index" for an index out of range. The text stays valid until the next
  // getMessage on this viewer or its release, whatever else is called meanwhile.
  virtual const char* getMessage(int32_t index, bool raw) = 0;
  // slot 2: add true hides the channel name's lines, false shows them again; the filtered view
  // changes at the next refresh.
  virtual void updateFilter(const char* channelName, bool add) = 0;
  // slot 3: rebuilds the filtered view and returns its entries; waits until indexing is done.
  virtual uint32_t refresh() = 0;
  // slot 4: the full-view index of a filtered-view entry; -1 for none.
  virtual int32_t getOrigMessageIndex(int32_t index) = 0;
  // slot 5: the filtered-view index of a full-view entry; -1 when it is hidden or out of range.
  virtual int32_t getFilteredMessageIndex(int32_t index) = 0;
  // slot 6: appends a listener (not owned; the same one may be added twice).
  virtual void addListener(ITraceViewerListener* listener) = 0;
  // slot 7: removes the listener's first occurrence; once it returns, no event reaches it.
  virtual void removeListener(ITraceViewerListener* listener) = 0;
  // slot 8: destroys the viewer.
  virtual void release() = 0;

 protected:
  // slot 9
  virtual ~ITraceViewer() = default;
};
