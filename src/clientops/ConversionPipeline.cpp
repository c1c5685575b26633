#include "clientops/ConversionPipeline.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <thread>

#include "clientops/ConversionOutputFiles.h"
#include "common/Thread.h"
#include "conversion/base/DynamicFileCreator.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/manager/ConversionFileContainer.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "messages/core/MessageBase.h"
#include "platform/CrashGuard.h"

namespace conversionpipeline {

// Steps between the one a lane writes and the one whose message it fetches.
constexpr size_t kPrefetchSteps = 4;

// The lane whose thread this is; null on every other thread.
thread_local const void* currentLane = nullptr;

// A lane holds at least one step.
ConversionPipeline::Options bounded(ConversionPipeline::Options options) {
  options.laneCapacity = std::max<size_t>(1, options.laneCapacity);
  return options;
}

}  // namespace conversionpipeline

// What a writer tells the conversion's listener, through the pipeline: kept for its turn while a
// step runs, questions and everything outside a step on the converting thread.
class ConversionPipeline::Recorder final : public ostrelin::ConversionFileListener {
 public:
  Recorder(ConversionPipeline& pipeline, Lane* lane) : pipeline_(pipeline), lane_(lane) {}

  void enter(uint64_t seq) {
    seq_ = seq;
    inStep_ = true;
  }
  void leave() { inStep_ = false; }

  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    if (pipeline_.listener_ == nullptr) return;
    // A copy: the writer may refuse a message of its own making.
    if (inStep_) return pipeline_.record(lane_, Note{seq_, Note::kRefused, formatId, message.clone()});
    pipeline_.runOnConvertingThread([&] { pipeline_.listener_->onInvalidMessage(formatId, message); });
  }
  void onMarker(uint16_t markerNumber) override {
    if (pipeline_.listener_ == nullptr) return;
    if (inStep_) return pipeline_.record(lane_, Note{seq_, Note::kMarker, {}, nullptr, markerNumber});
    pipeline_.runOnConvertingThread([&] { pipeline_.listener_->onMarker(markerNumber); });
  }
  void onNewFileRequired() override {
    if (pipeline_.listener_ == nullptr) return;
    if (inStep_) return pipeline_.record(lane_, Note{seq_, Note::kNewFileRequired, {}, nullptr});
    pipeline_.runOnConvertingThread([&] { pipeline_.listener_->onNewFileRequired(); });
  }
  int32_t onFileExists(const std::string& fileName) override {
    int32_t answer = -3;
    if (pipeline_.listener_ != nullptr)
      pipeline_.runOnConvertingThread([&] { answer = pipeline_.listener_->onFileExists(fileName); });
    return answer;
  }

 private:
  ConversionPipeline& pipeline_;
  Lane* lane_;  // null: the converting thread's
  uint64_t seq_ = 0;
  bool inStep_ = false;
};

// One thread writing the steps of its writers in the order handed over.
class ConversionPipeline::Lane final : private Thread {
  ConversionPipeline& pipeline_;

 public:
  explicit Lane(ConversionPipeline& pipeline) : pipeline_(pipeline), recorder(pipeline, this) {}
  ~Lane() override {
    stop();
    join();
  }

  bool start() { return Thread::start() == 0; }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    workReady.notify_one();
  }
  void wait() { join(); }

  // Each group on cache lines of its own: the two threads write them all the time.
  // Converting thread only.
  alignas(64) std::vector<Step> staging;
  uint64_t pushed = 0;

  // Under mutex.
  alignas(64) StdMutex mutex;
  std::condition_variable workReady;
  std::condition_variable served;
  std::vector<Step> pending;
  std::vector<Note> notes;
  bool stopping = false;
  bool idle = false;  // waiting for steps

  // Read by the converting thread without the mutex.
  alignas(64) std::atomic<uint64_t> consumed{0};
  std::atomic<size_t> queued{0};
  std::atomic<bool> exited{false};

  // The lane's own.
  alignas(64) Recorder recorder;

 private:
  void threadCode() override {
    platform::prepareCrashGuardThread();
    conversionpipeline::currentLane = this;
    std::vector<Step> work;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      idle = true;
      workReady.wait(lock, [this] { return !pending.empty() || stopping; });
      idle = false;
      if (pending.empty()) break;
      work.swap(pending);
      lock.unlock();
      // Counted a chunk at a time, so that the routing gets its batches back while the rest is
      // written. The count is what the routing waits for: it gives the messages back once it
      // sees it.
      for (size_t at = 0; at < work.size();) {
        const size_t begin = at;
        const size_t end = std::min(work.size(), at + pipeline_.chunk_);
        for (; at < end; ++at) {
          // The messages were made on a decoding thread of the read-ahead: fetched a few steps
          // ahead, so that a writer's first look at one does not wait for the other processor's
          // cache.
          if (at + conversionpipeline::kPrefetchSteps < work.size())
            __builtin_prefetch(work[at + conversionpipeline::kPrefetchSteps].message);
          if (!pipeline_.dropping()) pipeline_.process(*this, work[at]);
        }
        consumed.fetch_add(end - begin);
        queued.fetch_sub(end - begin);
        pipeline_.wakeRouter();
      }
      work.clear();
      lock.lock();
    }
    exited.store(true);
    lock.unlock();
    pipeline_.wakeRouter();
  }
};

ConversionPipeline::ConversionPipeline(OutputFileWriter& output, const ConversionFileContainer& files, Options options)
    : output_(output),
      files_(files),
      options_(conversionpipeline::bounded(std::move(options))),
      chunk_(std::min(kChunk, options_.laneCapacity)),
      routerRecorder_(std::make_unique<Recorder>(*this, nullptr)) {
  std::vector<ConversionFileWrapper*> writers;
  for (size_t p = 0; p < files.size(); ++p) {
    ConversionFileWrapper* writer = files.at(p);
    // A writer that creates writers while writing changes the routing: it stays here.
    if (writer != nullptr && dynamic_cast<DynamicFileCreator*>(&writer->getWriter()) == nullptr)
      writers.push_back(writer);
  }
  const size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const size_t most = options_.maxLanes > 0 ? options_.maxLanes : processors;
  const size_t count = std::min(writers.size(), most);
  for (size_t i = 0; i < count; ++i) {
    auto lane = std::make_unique<Lane>(*this);
    lane->staging.reserve(chunk_);
    // A lane that cannot start leaves its writers here.
    if (lane->start()) lanes_.push_back(std::move(lane));
  }
  for (size_t i = 0; i < writers.size() && !lanes_.empty(); ++i) {
    laneOfWriter_.emplace_back(writers[i], lanes_[i % lanes_.size()].get());
    // A writer of a lane hands its bytes to a thread of their own, so that the system's copies,
    // write-backs and journal waits never stop the lane while the other lanes go on.
    if (auto* file = dynamic_cast<TraceFileBase*>(&writers[i]->getWriter())) file->setWriteBehind(true);
  }
  std::sort(laneOfWriter_.begin(), laneOfWriter_.end(), [](const auto& a, const auto& b) {
    return std::less<const ConversionFileWrapper*>()(a.first, b.first);
  });
  open_.pushed.assign(lanes_.size(), 0);
  output_.setLanes(this);
  installed_ = true;
}

ConversionPipeline::~ConversionPipeline() {
  try {
    if (!stopped_) stopLanes(true);
    deliverNotes(~uint64_t{0});
  } catch (...) {
    // The run is failing already; the listener's trouble adds nothing to it.
  }
  uninstall();
}

void ConversionPipeline::addListener(ostrelin::ConversionFileListener& listener) {
  listener_ = &listener;
  // Writers made while converting copy their creator's listeners: they are heard here too.
  for (size_t p = 0; p < files_.size(); ++p) {
    ConversionFileWrapper* writer = files_.at(p);
    if (writer == nullptr) continue;
    Lane* lane = laneOf(writer);
    writer->addListener(lane != nullptr ? &lane->recorder : routerRecorder_.get());
  }
}

void ConversionPipeline::attach(ConversionClientHandle& handle) {
  handle_ = &handle;
  handle.setPipeline(this);
}

void ConversionPipeline::uninstall() {
  if (!installed_) return;
  installed_ = false;
  output_.setLanes(nullptr);
  if (handle_ != nullptr) handle_->setPipeline(nullptr);
}

ConversionPipeline::Lane* ConversionPipeline::laneOf(const ConversionFileWrapper* writer) const {
  const auto found = std::lower_bound(
      laneOfWriter_.begin(), laneOfWriter_.end(), writer,
      [](const auto& entry, const ConversionFileWrapper* w) { return std::less<const ConversionFileWrapper*>()(entry.first, w); });
  return found != laneOfWriter_.end() && found->first == writer ? found->second : nullptr;
}

bool ConversionPipeline::onLaneThread() const {
  for (const auto& lane : lanes_)
    if (conversionpipeline::currentLane == lane.get()) return true;
  return false;
}

size_t ConversionPipeline::queuedSteps() const {
  size_t steps = 0;
  for (const auto& lane : lanes_) steps += lane->queued.load(std::memory_order_acquire) + lane->staging.size();
  return steps;
}

// ---- requests from the lanes

void ConversionPipeline::runOnConvertingThread(const std::function<void()>& work) {
  Lane* lane = nullptr;
  for (const auto& candidate : lanes_)
    if (conversionpipeline::currentLane == candidate.get()) lane = candidate.get();
  if (lane == nullptr) {
    work();
    return;
  }
  Request request{&work, lane};
  {
    std::lock_guard<std::mutex> lock(routerMutex_);
    requests_.push_back(&request);
    requestsPending_.store(true, std::memory_order_release);
    if (routerWaiting_.load()) routerCv_.notify_one();
  }
  std::unique_lock<std::mutex> lock(lane->mutex);
  lane->served.wait(lock, [&request] { return request.done; });
}

void ConversionPipeline::serveRequests() {
  if (!requestsPending_.load(std::memory_order_acquire)) return;
  std::vector<Request*> batch;
  {
    std::lock_guard<std::mutex> lock(routerMutex_);
    batch.swap(requests_);
    requestsPending_.store(false, std::memory_order_relaxed);
  }
  for (Request* request : batch) {
    try {
      (*request->work)();
    } catch (...) {
      fail(std::current_exception());
    }
    // Told under the lane's mutex, so that it cannot miss it; the request lives on the lane's
    // stack and may be gone once the mutex is released.
    Lane& lane = *request->lane;
    std::lock_guard<std::mutex> lock(lane.mutex);
    request->done = true;
    lane.served.notify_all();
  }
}

void ConversionPipeline::wakeRouter() {
  // The counts a waiting routing checks are stored before this (both sequentially consistent):
  // either it sees them, or this sees it waiting.
  if (!routerWaiting_.load()) return;
  std::lock_guard<std::mutex> lock(routerMutex_);
  routerCv_.notify_one();
}

void ConversionPipeline::waitFor(const std::function<bool()>& ready, bool untilFailure) {
  if (options_.onRouterWait) options_.onRouterWait();
  const auto done = [&] { return ready() || (untilFailure && failed_.load(std::memory_order_acquire)); };
  const auto woken = [&] { return requestsPending_.load(std::memory_order_relaxed) || done(); };
  for (;;) {
    serveRequests();
    std::unique_lock<std::mutex> lock(routerMutex_);
    routerWaiting_.store(true);
    bool report = false;
    if (!done() && !requestsPending_.load(std::memory_order_relaxed)) {
      if (!options_.whileWaiting)
        routerCv_.wait(lock, woken);
      else
        report = !routerCv_.wait_for(lock, options_.waitReportInterval, woken);
    }
    routerWaiting_.store(false);
    if (done()) return;
    if (report) {
      lock.unlock();
      options_.whileWaiting();
    }
  }
}

// ---- failure

void ConversionPipeline::fail(std::exception_ptr error) {
  {
    std::lock_guard<std::mutex> lock(routerMutex_);
    if (!failed_.load(std::memory_order_relaxed)) {
      error_ = std::move(error);
      failed_.store(true, std::memory_order_release);
    }
    if (routerWaiting_.load()) routerCv_.notify_one();
  }
  dropping_.store(true, std::memory_order_relaxed);
}

bool ConversionPipeline::failedNow() {
  if (!stopped_) stopLanes(true);
  deliverNotes(~uint64_t{0});
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(routerMutex_);
    error = std::exchange(error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
  return false;
}

void ConversionPipeline::stopLanes(bool drop) {
  if (stopped_) return;
  if (drop) dropping_.store(true, std::memory_order_relaxed);
  for (const auto& lane : lanes_) lane->stop();
  // A lane may be waiting for a request to be served before it can end.
  waitFor(
      [this] {
        for (const auto& lane : lanes_)
          if (!lane->exited.load()) return false;
        return true;
      },
      false);
  for (const auto& lane : lanes_) lane->wait();
  stopped_ = true;
}

// ---- routing

bool ConversionPipeline::post(ConversionFileWrapper* writer, const MessageBase& message, uint64_t limit,
                              bool markerOrder) {
  serveRequests();
  if (failed_.load(std::memory_order_acquire)) return failedNow();
  const Step step{writer, &message, limit, seq_++, markerOrder};
  Lane* lane = stopped_ ? nullptr : laneOf(writer);
  if (lane == nullptr) return stepHere(step);
  lane->staging.push_back(step);
  return lane->staging.size() < chunk_ || publish(*lane);
}

bool ConversionPipeline::stepHere(const Step& step) {
  struct Leave {
    Recorder& recorder;
    ~Leave() { recorder.leave(); }
  } leave{*routerRecorder_};
  routerRecorder_->enter(step.seq);
  if (OutputFileWriter::needsPreparation(step.writer, step.limit) &&
      !output_.prepareToWrite(step.writer, step.limit, step.markerOrder))
    return false;
  step.writer->write(*step.message);
  return true;
}

bool ConversionPipeline::dropping() {
  if (dropping_.load(std::memory_order_relaxed)) return true;
  if (!options_.cancelled || !options_.cancelled()) return false;
  dropping_.store(true, std::memory_order_relaxed);
  return true;
}

void ConversionPipeline::process(Lane& lane, const Step& step) {
  lane.recorder.enter(step.seq);
  try {
    bool ready = true;
    if (step.message != nullptr && OutputFileWriter::needsPreparation(step.writer, step.limit))
      runOnConvertingThread([&] { ready = prepareFor(step); });
    if (step.message == nullptr)
      step.writer->closeAhead();
    else if (ready)
      step.writer->write(*step.message);
  } catch (...) {
    fail(std::current_exception());
  }
  lane.recorder.leave();
}

bool ConversionPipeline::prepareFor(const Step& step) {
  // Once the run fails, nothing more is opened and no error overwrites the first.
  if (dropping_.load(std::memory_order_relaxed)) return false;
  if (output_.prepareToWrite(step.writer, step.limit, step.markerOrder)) return true;
  fail(nullptr);
  return false;
}

bool ConversionPipeline::publish(Lane& lane) {
  const size_t steps = lane.staging.size();
  if (steps == 0) return true;
  if (lane.queued.load() + steps > options_.laneCapacity)
    waitFor([&] { return lane.queued.load() + steps <= options_.laneCapacity; });
  if (failed_.load(std::memory_order_acquire)) return failedNow();
  bool idle = false;
  {
    std::lock_guard<std::mutex> lock(lane.mutex);
    lane.pending.insert(lane.pending.end(), lane.staging.begin(), lane.staging.end());
    lane.queued.fetch_add(steps);
    idle = lane.idle;
  }
  if (idle) lane.workReady.notify_one();
  lane.pushed += steps;
  lane.staging.clear();
  return true;
}

bool ConversionPipeline::publishAll() {
  for (const auto& lane : lanes_)
    if (!publish(*lane)) return false;
  return true;
}

const MessageBase& ConversionPipeline::hold(std::unique_ptr<MessageBase> message) {
  std::vector<std::unique_ptr<MessageBase>>& list = ticketOpen_ ? open_.held : loose_;
  list.push_back(std::move(message));
  return *list.back();
}

bool ConversionPipeline::settle() {
  if (onLaneThread()) return true;
  if (failed_.load(std::memory_order_acquire)) return failedNow();
  if (stopped_) return true;
  if (!publishAll()) return false;
  waitFor([this] {
    for (const auto& lane : lanes_)
      if (lane->consumed.load() != lane->pushed) return false;
    return true;
  });
  if (failed_.load(std::memory_order_acquire)) return failedNow();
  deliverNotes(~uint64_t{0});
  loose_.clear();
  return true;
}

// ---- batches of the read-ahead

bool ConversionPipeline::ticketDone(const Ticket& ticket) const {
  for (size_t i = 0; i < lanes_.size(); ++i)
    if (lanes_[i]->consumed.load() < ticket.pushed[i]) return false;
  return true;
}

void ConversionPipeline::closeTicket() {
  publishAll();
  open_.endSeq = seq_;
  for (size_t i = 0; i < lanes_.size(); ++i) open_.pushed[i] = lanes_[i]->pushed;
  tickets_.push_back(std::move(open_));
  if (!spareTickets_.empty()) {
    open_ = std::move(spareTickets_.back());
    spareTickets_.pop_back();
  } else {
    open_ = Ticket();
  }
  open_.pushed.assign(lanes_.size(), 0);
  ticketOpen_ = false;
}

void ConversionPipeline::releaseDoneTickets(SequencerReadAhead& reader) {
  // The newest routed batch is still the reader's current one until its next.
  while (tickets_.size() > 1 && ticketDone(tickets_.front())) {
    Ticket& ticket = tickets_.front();
    deliverNotes(ticket.endSeq);
    ticket.held.clear();
    reader.releaseBatch();
    spareTickets_.push_back(std::move(ticket));
    tickets_.pop_front();
  }
}

SequencerReadAhead::Item* ConversionPipeline::next(SequencerReadAhead& reader) {
  serveRequests();
  const bool newBatch = reader.nextTakesBatch();
  if (newBatch) {
    if (ticketOpen_) closeTicket();
    releaseDoneTickets(reader);
    // With every batch lent the reader could not go on: wait for the lanes to give one back.
    while (reader.lentBatches() >= SequencerReadAhead::kBatches && !failed_.load(std::memory_order_acquire)) {
      waitFor([this] { return tickets_.size() <= 1 || ticketDone(tickets_.front()); });
      releaseDoneTickets(reader);
    }
  }
  if (failed_.load(std::memory_order_acquire)) {
    failedNow();
    return nullptr;
  }
  SequencerReadAhead::Item* item = reader.next();
  if (item != nullptr && newBatch) ticketOpen_ = true;
  return item;
}

bool ConversionPipeline::closeOutputsAhead() {
  if (!settle()) return false;
  if (stopped_ || dropping()) return true;
  for (size_t p = 0; p < files_.size(); ++p) {
    ConversionFileWrapper* writer = files_.at(p);
    Lane* lane = writer != nullptr && writer->isOpen() ? laneOf(writer) : nullptr;
    if (lane == nullptr) continue;
    lane->staging.push_back(Step{writer, nullptr, 0, seq_++, false});
    if (lane->staging.size() >= chunk_ && !publish(*lane)) return false;
  }
  return publishAll();
}

bool ConversionPipeline::finish(bool drop) {
  bool ok = true;
  if (!drop) ok = settle();
  if (!stopped_) stopLanes(drop);
  deliverNotes(~uint64_t{0});
  uninstall();
  if (failed_.load(std::memory_order_acquire)) return failedNow();
  return ok;
}

// ---- refused messages

void ConversionPipeline::record(Lane* lane, Note note) {
  if (lane == nullptr) {
    routerNotes_.push_back(std::move(note));
    return;
  }
  std::lock_guard<std::mutex> lock(lane->mutex);
  lane->notes.push_back(std::move(note));
}

void ConversionPipeline::deliverNotes(uint64_t seq) {
  const auto take = [this, seq](std::vector<Note>& from) {
    // Each list is in routing order.
    auto end = from.begin();
    while (end != from.end() && end->seq < seq) ++end;
    std::move(from.begin(), end, std::back_inserter(delivering_));
    from.erase(from.begin(), end);
  };
  for (const auto& lane : lanes_) {
    std::lock_guard<std::mutex> lock(lane->mutex);
    take(lane->notes);
  }
  take(routerNotes_);
  if (delivering_.empty()) return;
  std::stable_sort(delivering_.begin(), delivering_.end(),
                   [](const Note& a, const Note& b) { return a.seq < b.seq; });
  std::vector<Note> notes = std::move(delivering_);
  delivering_.clear();
  if (listener_ == nullptr) return;
  for (const Note& note : notes) {
    switch (note.kind) {
      case Note::kRefused:
        listener_->onInvalidMessage(note.formatId, *note.message);
        break;
      case Note::kMarker:
        listener_->onMarker(note.markerNumber);
        break;
      case Note::kNewFileRequired:
        listener_->onNewFileRequired();
        break;
    }
  }
}
