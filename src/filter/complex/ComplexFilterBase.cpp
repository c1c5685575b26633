/*
 * Keeps one filter's trigger state and decides which messages reach its writer. A trigger's
 * process has these steps to build on: evaluateStep for the condition, eventStep to stamp an
 * event, rewindRequest to enter state 3 and endPostTimeIfDue to leave state 4. While the trace is
 * read again, replay, endPreTime and leavePreTime take the place of process and lead out of state
 * 3. The static functions pass one call to each filter of a registry.
 */
#include "filter/complex/ComplexFilterBase.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "filter/expression/ExpParser.h"
#include "filter/signals/BaseSignal.h"
#include "filter/writers/FileWriterCSV.h"
#include "filter/writers/FileWriterQDT.h"
#include "filter/writers/FileWriterRAW.h"
#include "filter/writers/FileWriterSortedMDF.h"
#include "filter/writers/FileWriterUnsortedMDF.h"
#include "messages/core/MessageBase.h"

ComplexFilterBase::ComplexFilterBase(const std::string& name, uint64_t samplingRate, const std::string& prefix,
                                     int32_t format, signalRegistry_t* signalRegistry,
                                     ComplexFilterRegistry* filterRegistry, FileWriterRegistry* writerRegistry)
    : filterRegistry_(filterRegistry != nullptr ? filterRegistry : &getDefaultFilterRegistry()),
      name_(name),
      samplingRate_(samplingRate),
      prefix_(prefix),
      format_(format),
      signalRegistry_(signalRegistry) {
  // emplace leaves an existing entry alone, so the first filter of that name stays reachable. The
  // throw ends construction, so this object's destructor does not run and cannot touch the other
  // filter's entry.
  if (!filterRegistry_->emplace(name_, this).second) {
    logError("ComplexFilterBase::ComplexFilterBase", name_ + " already exists");
    throw std::invalid_argument("filter name '" + name_ + "' used twice");
  }
  switch (format) {
    case kMdf:
      if (samplingRate != 0) {
        writer_ = std::make_unique<FileWriterSortedMDF>(writerRegistry);
      } else {
        writer_ = std::make_unique<FileWriterUnsortedMDF>(writerRegistry);
      }
      break;
    case kCsv: writer_ = std::make_unique<FileWriterCSV>(writerRegistry); break;
    case kRaw: writer_ = std::make_unique<FileWriterRAW>(writerRegistry); break;
    case kQdt: writer_ = std::make_unique<FileWriterQDT>(writerRegistry); break;
    // An unknown format is no reason to throw: the filter stays registered without a writer. That
    // is why later uses of writer_ test it first; writeAlways then drops messages and addSignal
    // logs an error.
    default:
      logError("ComplexFilterBase::ComplexFilterBase", "invalid file format: " + std::to_string(format));
      break;
  }
  if (writer_) {
    writer_->setSamplingInterval(samplingRate_);
    writer_->appendToFilePrefix(prefix_);
    writer_->setName(name_);
  }
}

ComplexFilterBase::~ComplexFilterBase() {
  writer_.reset();
  parser_.reset();
  const auto entry = filterRegistry_->find(name_);
  // The pointer is compared as well as the name, so that a filter removes its own entry and not
  // one that another filter holds.
  if (entry != filterRegistry_->end() && entry->second == this) {
    filterRegistry_->erase(entry);
  } else {
    logError("ComplexFilterBase::~ComplexFilterBase", name_ + " erase from map failed");
  }
}

void ComplexFilterBase::addSignal(BaseSignal* signal) {
  signals_.insert(signal);
  // record looks up ids in this map, so adding a signal is what makes messages of its id
  // recordable in the MDF and CSV formats.
  signalsById_[signal->getId()].insert(signal);
  if (writer_) {
    writer_->addSignal(signal);
  } else {
    logError("ComplexFilterBase::addSignal", name_ + ": no output file instantiated");
  }
}

void ComplexFilterBase::setIndex(int32_t index) {
  index_ = index;
  if (writer_) writer_->setFilterIndex(index);
}

bool ComplexFilterBase::addEvent(const std::string& expression) {
  constexpr const char* kMethod = "ComplexFilterBase::addEvent";
  try {
    // The old parser goes first: if the new one throws, the filter is left without a parser and
    // its condition stays false, rather than evaluating the previous expression.
    parser_.reset();
    event_ = expression;
    parser_ = std::make_unique<ExpParser>(expression, signalRegistry_);
    for (const std::string& unknown : parser_->getUnknownSignals())
      logError(kMethod, name_ + ": Signal not found: " + unknown.substr(0, 200));
    // This runs before the compile check, so the signals found in a faulty expression are
    // registered and recorded too.
    for (BaseSignal* signal : parser_->getSignals()) {
      eventSignalsById_[signal->getId()].insert(signal);
      addSignal(signal);
    }
    if (!parser_->isCompiled()) {
      logError(kMethod, name_ + ": parser error in event '" + expression.substr(0, 200) + "': " + parser_->getCompileError());
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    logError(kMethod, std::string("exception: ") + e.what());
    return false;
  }
}

bool ComplexFilterBase::needToParse(uint64_t id) const {
  if (eventSignalsById_.empty()) return true;
  const auto entry = eventSignalsById_.find(id);
  if (entry == eventSignalsById_.end()) return false;
  for (const BaseSignal* signal : entry->second)
    if (signal->hasChanged()) return true;
  return false;
}

// The return value is true whatever happens; the outcome is in eventCondition_. It is cleared
// first, so a missing parser or a failed evaluation counts as false and no older result survives.
bool ComplexFilterBase::parse() {
  eventCondition_ = false;
  bool result = false;
  if (parser_ && parser_->evaluate(result)) {
    eventCondition_ = result;
  } else if (parser_ && !parser_->getEvaluationError().empty() && evaluationFailures_++ == 0) {
    // Logged once: the same program fails the same way on every message.
    logError("ComplexFilterBase::parse", name_ + ": " + parser_->getEvaluationError());
  }
  return true;
}

// Starts at 0, as writtenSerial_ does. A filter's first message is written all the same, because
// writtenMessage_ is still null then.
thread_local uint64_t ComplexFilterBase::messageSerial_ = 0;

// lastTimeStamp_ is kept here; beginRecording clears it as well.
void ComplexFilterBase::close() {
  closeFile();
  eventCondition_ = false;
  eventTime_ = 0;
  state_ = 0;
}

void ComplexFilterBase::beginRecording() {
  close();
  lastTimeStamp_ = 0;
}

void ComplexFilterBase::record(uint64_t id, uint64_t timeStamp, const MessageBase* message) {
  if (isMessageFormat() || signalsById_.count(id) != 0) writeAlways(id, timeStamp, message);
}

void ComplexFilterBase::writeAlways(uint64_t id, uint64_t timeStamp, const MessageBase* message) {
  if (!writer_) return;
  if (isMessageFormat() && message != nullptr) {
    // A message that feeds three signal ids arrives three times; the first call writes it and the
    // other two return here. The pointer alone would not do, since a later message can lie at the
    // same address; the time stamp and the serial tell them apart.
    if (message == writtenMessage_ && timeStamp == writtenTime_ && writtenSerial_ == messageSerial_) return;
    writtenMessage_ = message;
    writtenTime_ = timeStamp;
    writtenSerial_ = messageSerial_;
  }
  writer_->write(id, timeStamp, message);
}

void ComplexFilterBase::closeFile() {
  if (writer_) writer_->close();
  // A span that the same message opens next holds it as well.
  writtenMessage_ = nullptr;
}

void ComplexFilterBase::eventStep(uint64_t timeStamp, const char* method) {
  eventTime_ = timeStamp;
  // With 5 s of post-time, an event at 10000000 sets the end to 15000000. A further event moves
  // the end on.
  endOfLogging_ = timeStamp + posttime_;
  std::ostringstream text;
  text << name_ << ": event occurred. timeStamp = ";
  printTimestamp(text, timeStamp, true, 6);
  logInfo(method, text.str());
}

void ComplexFilterBase::endPostTimeIfDue(uint64_t timeStamp, const char* method) {
  // The end itself still belongs to the span: with an end of 15000000, a time stamp of 15000000
  // changes nothing and 15000001 closes the file.
  if (state_ != 4 || endOfLogging_ >= timeStamp) return;
  closeFile();
  state_ = 0;
  logInfo(method, name_ + ": end of logging due to post time logging timeout");
}

uint64_t ComplexFilterBase::rewindRequest(uint64_t timeStamp, const char* method) {
  // An event at 12000000 with 5 s of pre-time gives 7000000 here and a return value of 5. An event
  // earlier than the pre-time is long starts at 0, since the unsigned subtraction would wrap to a
  // huge time and replay would record nothing.
  lastTimeStamp_ = timeStamp >= pretime_ ? timeStamp - pretime_ : 0;
  logInfo(method, name_ + " wants to rewind " + std::to_string(pretime_) + " usec");
  state_ = 3;
  return pretime_ / 1000000;
}

void ComplexFilterBase::replay(uint64_t id, uint64_t timeStamp, const MessageBase* message) {
  // lastTimeStamp holds the start of the pre-time until the event message comes again.
  if (state_ != 3 || timeStamp < lastTimeStamp_) return;
  record(id, timeStamp, message);
}

void ComplexFilterBase::endPreTime(uint64_t id, uint64_t timeStamp, const MessageBase* message) {
  if (state_ != 3) return;
  record(id, timeStamp, message);
  leavePreTime();
}

void ComplexFilterBase::leavePreTime() {
  // The state test makes a second call do nothing, so a filter that has already gone on keeps its
  // state.
  if (state_ != 3) return;
  state_ = stateAfterPreTime();
  // From here on the field holds the event's time again and no longer the start of the pre-time.
  lastTimeStamp_ = eventTime_;
}

ComplexFilterBase::Evaluation ComplexFilterBase::evaluateStep(uint64_t id) {
  if (!needToParse(id)) return Evaluation::None;
  parse();
  return eventCondition_ ? Evaluation::True : Evaluation::False;
}

uint64_t ComplexFilterBase::next(uint64_t id, uint64_t timeStamp, const MessageBase* message,
                                 ComplexFilterRegistry* registry) {
  ComplexFilterRegistry& filters = registry != nullptr ? *registry : getDefaultFilterRegistry();
  uint64_t rewind = 0;
  for (const auto& [name, filter] : filters) {
    const uint64_t r = filter->process(id, timeStamp, message);
    // One rewind serves all filters. With requests of 5 and 12 s the trace goes back 12 s, and
    // replay skips for the first filter what lies before its own lastTimeStamp_.
    if (r > rewind) rewind = r;
  }
  if (rewind != 0) LogInstance().logInfo("ComplexFilterBase::next", "rewind = " + std::to_string(rewind) + " sec");
  return rewind;
}

void ComplexFilterBase::checkPostTimeLoggingOfAll(uint64_t timeStamp, ComplexFilterRegistry* registry) {
  for (const auto& [name, filter] : registry != nullptr ? *registry : getDefaultFilterRegistry())
    filter->checkPostTimeLogging(timeStamp);
}

void ComplexFilterBase::closeAll(ComplexFilterRegistry* registry) {
  for (const auto& [name, filter] : registry != nullptr ? *registry : getDefaultFilterRegistry()) filter->close();
}

void ComplexFilterBase::beginRecordingOfAll(ComplexFilterRegistry* registry) {
  for (const auto& [name, filter] : registry != nullptr ? *registry : getDefaultFilterRegistry())
    filter->beginRecording();
}

ComplexFilterRegistry& ComplexFilterBase::getDefaultFilterRegistry() {
  // Never destroyed: filters may leave it while the process ends.
  static ComplexFilterRegistry* registry = new ComplexFilterRegistry();
  return *registry;
}

std::ostream& operator<<(std::ostream& os, const ComplexFilterBase& f) {
  os << "name = " << f.name_ << ", samplingRate = " << f.samplingRate_ << ", prefix = " << f.prefix_
     << ", pretime = " << f.pretime_ << ", posttime = " << f.posttime_ << std::endl;
  os << "event = " << f.event_ << std::endl;
  os << "signals: ";
  for (const BaseSignal* s : f.signals_) os << s->getSignalName() << ' ';
  os << std::endl << "ids in event: " << std::hex;
  for (const auto& [id, set] : f.eventSignalsById_) os << id << ' ';
  // The ids are printed in hexadecimal; std::dec sets the stream back so that later numbers come
  // out decimal.
  return os << std::dec << std::endl;
}
