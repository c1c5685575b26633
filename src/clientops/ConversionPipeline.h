#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clientops/OutputFileWriter.h"
#include "common/StdMutex.h"
#include "conversion/base/ConversionFileListener.h"
#include "tracefiles/SequencerReadAhead.h"

class ConversionClientHandle;
class ConversionFileContainer;
class ConversionFileWrapper;
class MessageBase;

// The writers of one conversion on threads of their own. One thread (the converting one) reads
// the decoded messages and routes them; each writer then takes its messages on its lane, a
// thread that writes a queue of steps in order, so that a conversion into several formats takes
// about as long as its slowest writer. The routing hands steps over in chunks; a lane holds at
// most laneCapacity steps, and the messages they point at stay lent by the read-ahead until
// every lane is past them (next), so memory stays bounded however far apart the writers are.
//
// What stays on the converting thread: everything that touches files by name or the host. A
// lane whose writer has to be opened or split before its next message asks the converting
// thread to do it and waits; so do calls a writer makes to its owner (a writer that starts a
// new file by itself) and questions to the conversion's listener. What a writer only tells the
// listener (refused messages, markers, a new file begun) is kept, refused messages copied, with
// its place in the routing and handed to the listener on the converting thread, in the order the
// routing gave them, once every lane is past it. The converting thread serves the requests while
// it routes and whenever it waits for the lanes; it never waits for a lane without serving them.
//
// Writers that create further writers while writing (DynamicFileCreator) write on the converting
// thread, as do the writers they create, since those join the routing while it runs.
//
// Failures: a step that cannot open or split its writer (the last error is set as without lanes),
// or a writer that throws, stops the lanes at their current step (what they have not written is
// dropped) and post, settle and next report it to the routing: false, or the writer's exception
// thrown once. A cancel stops them the same way, also while the routing waits for room: the
// lanes see it before their next step.
//
// Calling order on the converting thread: construct (the lanes start and are installed in the
// output writer), addListener, attach, then next and the routing until the end, then finish;
// the destructor stops the lanes (dropping) when finish was not called.
class ConversionPipeline final : public OutputFileWriter::Lanes {
 public:
  // Steps handed to a lane at once.
  static constexpr size_t kChunk = 256;
  // Steps a lane holds: as many messages as the read-ahead lends.
  static constexpr size_t kLaneCapacity = SequencerReadAhead::kBatches * SequencerReadAhead::kBatchMessages;

  struct Options {
    size_t laneCapacity = kLaneCapacity;
    // The most lanes; 0: one per processor.
    size_t maxLanes = 0;
    // Whether the conversion is cancelled, asked by the lanes before each step (any thread may
    // call it): once it is, they drop what they hold. Empty: never.
    std::function<bool()> cancelled;
    // Called on the converting thread before it waits for the lanes (for tests).
    std::function<void()> onRouterWait;
    // Called on the converting thread every waitReportInterval while it waits for the lanes, so
    // that the conversion's progress goes on being reported while a slow writer catches up.
    // Empty: nothing.
    std::function<void()> whileWaiting;
    std::chrono::milliseconds waitReportInterval{250};
  };

  // The writers of the list are given lanes (those that create writers stay on this thread);
  // the output writer hands them over to the lanes until finish or the destructor.
  ConversionPipeline(OutputFileWriter& output, const ConversionFileContainer& files, Options options);
  ConversionPipeline(OutputFileWriter& output, const ConversionFileContainer& files)
      : ConversionPipeline(output, files, Options()) {}
  ~ConversionPipeline();
  ConversionPipeline(const ConversionPipeline&) = delete;
  ConversionPipeline& operator=(const ConversionPipeline&) = delete;

  // The conversion's listener of its writers (refused messages, markers, questions), which the
  // writers of the list hear through the pipeline; it outlives the pipeline.
  void addListener(ostrelin::ConversionFileListener& listener);
  // The owner's handle of the writers: its calls from lanes are made on the converting thread.
  void attach(ConversionClientHandle& handle);

  // The read-ahead's next (the reader holds its batches: holdBatches before start), giving back
  // the batches every lane is done with and waiting for the lanes when all are lent. Null at the
  // end, or when the pipeline has failed (a writer's exception is thrown).
  SequencerReadAhead::Item* next(SequencerReadAhead& reader);
  // After the last message: every writer of a lane that is still open finishes its file on its
  // lane (ConversionFileWrapper::closeAhead), the lanes side by side, so that the outputs' syncs
  // overlap instead of waiting for each other; their naming stays with closeTraceFiles on this
  // thread. Returns once the closes are handed over (finish waits for them); false as settle.
  // Nothing is closed after a cancel or a failure.
  bool closeOutputsAhead();
  // The end of the run: every step written (drop: the lanes stop at their current step), the
  // refused messages handed on, the lanes stopped and taken out of the output writer. False
  // when a step failed (last error set); a writer's exception is thrown.
  bool finish(bool drop);

  // Runs work on the converting thread: at once there, else it waits until that thread has run
  // it (from a lane) .
  void runOnConvertingThread(const std::function<void()>& work);

  size_t laneCount() const { return lanes_.size(); }
  // Steps handed to the lanes and not written yet, those being gathered included.
  size_t queuedSteps() const;

  // ---- OutputFileWriter::Lanes
  bool post(ConversionFileWrapper* writer, const MessageBase& message, uint64_t limit, bool markerOrder) override;
  const MessageBase& hold(std::unique_ptr<MessageBase> message) override;
  bool settle() override;

 private:
  struct Step {
    ConversionFileWrapper* writer;
    const MessageBase* message;  // null: the writer's close ahead of its naming
    uint64_t limit;
    uint64_t seq;  // place in the routing
    bool markerOrder;
  };
  // What a writer told the conversion's listener during a step, for its turn.
  struct Note {
    enum Kind { kRefused, kMarker, kNewFileRequired };
    uint64_t seq;
    Kind kind;
    std::string formatId;                  // refused
    std::unique_ptr<MessageBase> message;  // refused
    uint16_t markerNumber = 0;             // marker
  };
  class Lane;
  struct Request {
    const std::function<void()>* work;
    Lane* lane;
    bool done = false;  // under the lane's mutex
  };
  // The batch of the read-ahead being routed (open) or routed: the steps each lane had been
  // handed at its end, and the messages the routing made for it.
  struct Ticket {
    uint64_t endSeq = 0;
    std::vector<uint64_t> pushed;
    std::vector<std::unique_ptr<MessageBase>> held;
  };
  class Recorder;

  Lane* laneOf(const ConversionFileWrapper* writer) const;
  bool stepHere(const Step& step);
  void process(Lane& lane, const Step& step);
  // Whether the lanes drop their steps (a failure, a stop, a cancel).
  bool dropping();
  // On the converting thread, for a lane: opens or splits the writer.
  bool prepareFor(const Step& step);
  void record(Lane* lane, Note note);
  // Hands what the writers told in steps before seq to the listener, in routing order.
  void deliverNotes(uint64_t seq);
  bool publish(Lane& lane);
  bool publishAll();
  void serveRequests();
  // Waits (serving requests) until ready holds, or the pipeline failed when failing counts.
  void waitFor(const std::function<bool()>& ready, bool untilFailure = true);
  void wakeRouter();
  void fail(std::exception_ptr error);
  // After a failure: the lanes stopped, the notes handed on; false, or the error thrown once.
  bool failedNow();
  void stopLanes(bool drop);
  void uninstall();
  bool ticketDone(const Ticket& ticket) const;
  void closeTicket();
  void releaseDoneTickets(SequencerReadAhead& reader);
  bool onLaneThread() const;

  OutputFileWriter& output_;
  const ConversionFileContainer& files_;
  Options options_;
  size_t chunk_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  // The writers of the lanes by address, sorted.
  std::vector<std::pair<const ConversionFileWrapper*, Lane*>> laneOfWriter_;
  std::unique_ptr<Recorder> routerRecorder_;
  ostrelin::ConversionFileListener* listener_ = nullptr;
  ConversionClientHandle* handle_ = nullptr;
  bool installed_ = false;
  bool stopped_ = false;

  // The converting thread's side.
  uint64_t seq_ = 0;
  bool ticketOpen_ = false;
  Ticket open_;
  std::deque<Ticket> tickets_;  // routed, their batches still lent, oldest first
  std::vector<Ticket> spareTickets_;
  std::vector<std::unique_ptr<MessageBase>> loose_;  // held with no batch being routed
  std::vector<Note> routerNotes_;
  std::vector<Note> delivering_;

  // Shared: requests and failure under routerMutex_; the converting thread waits on routerCv_.
  StdMutex routerMutex_;
  std::condition_variable routerCv_;
  std::atomic<bool> routerWaiting_{false};
  std::vector<Request*> requests_;
  std::atomic<bool> requestsPending_{false};
  std::exception_ptr error_;
  // Read by every lane at every step, written once: a cache line of their own.
  alignas(64) std::atomic<bool> failed_{false};
  std::atomic<bool> dropping_{false};
};
