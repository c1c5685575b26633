#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "common/LogInstance.h"
#include "filter/expression/BaseSignalCompare.h"

class ComplexFilterBase;
class ExpParser;
class FileWriterBase;
class FileWriterRegistry;
class MessageBase;
struct signalRegistry_t;

// The filters of one run by name (byte order). Owns none: a filter enters it when constructed
// and leaves it when destroyed.
using ComplexFilterRegistry = std::map<std::string, ComplexFilterBase*>;

// One complex filter: an event expression over decoded signals, a trigger kind (the
// subclasses ComplexFilterEdge and ComplexFilterLevel), pre- and post-time, and the output
// writer of its format, which writes the spans around the events. All times are µs; trace
// times are UTC since 1970.
//
// Life: construct (it enters its filter registry and makes its writer), addSignal for each
// configured signal, setIndex, addEvent, addPostTime, addPreTime; then the trace worker drives
// every filter of the registry through next, checkPostTimeLoggingOfAll, beginRecordingOfAll and
// closeAll; destroy.
// A name the registry holds already is refused (std::invalid_argument): a second filter of one
// name would take the first one's place in the registry and leave it unreachable. Everything
// runs on one thread; nothing here locks.
class ComplexFilterBase : public LogInstance {
 public:
  // Output formats, as the configuration codes them.
  enum Format : int32_t { kMdf = 0, kCsv = 1, kRaw = 2, kQdt = 3 };

  // samplingRate in µs (0: none); prefix goes into the writer's file names. Registries may be
  // null: the process-wide default filter registry, the global signal registry, the default
  // writer registry.
  ComplexFilterBase(const std::string& name, uint64_t samplingRate, const std::string& prefix, int32_t format,
                    signalRegistry_t* signalRegistry, ComplexFilterRegistry* filterRegistry,
                    FileWriterRegistry* writerRegistry);
  virtual ~ComplexFilterBase();
  ComplexFilterBase(const ComplexFilterBase&) = delete;
  ComplexFilterBase& operator=(const ComplexFilterBase&) = delete;

  // One message (or one of the signal ids it fed) at its time stamp: moves the trigger state,
  // writes what the span records. The seconds by which the trace is to be read again (to
  // record a pre-time), 0 for none.
  virtual uint64_t process(uint64_t id, uint64_t timeStamp, const MessageBase* message) = 0;
  // Ends a post-time that has passed without a message ending it.
  virtual void checkPostTimeLogging(uint64_t timeStamp) = 0;

  void addSignal(BaseSignal* signal);
  void setIndex(int32_t index);
  // Compiles the event expression and records its signals too. False, with an ERROR line that
  // names the filter and why, when the text does not compile; the parser then still
  // evaluates the steps compiled before the error, but a caller should not run the filter.
  bool addEvent(const std::string& expression);
  void addPostTime(uint64_t seconds) { posttime_ = seconds * 1000000; }
  void addPreTime(uint64_t seconds) { pretime_ = seconds * 1000000; }
  // Whether a message of this signal id can change the condition: always for an expression
  // without signals, else when one of the expression's signals of that id changed or was reset.
  bool needToParse(uint64_t id) const;
  // The condition evaluated into eventCondition (false when it has no valid value).
  bool parse();
  // The writer's file closed; back to state 0.
  void close();
  // A recording begins (the trace's time jumped): close, and messages of any time are taken
  // again, so that a recording stamped before the one that ended is filtered from its start.
  void beginRecording();
  // A new message follows on this thread: the calls up to the next newMessage hand on one
  // message, once per signal id it fed, and the message formats (RAW, QDT) write it once. One
  // count for every filter of the thread, so that announcing a message costs nothing per filter.
  static void newMessage() { ++messageSerial_; }

  // The pre-time read again (state 3, after a rewind request): a message before the event
  // message is recorded when it lies in the pre-time, by the recording rule; nothing is decided
  // and no condition evaluated. The event message itself (found by the caller by its place in
  // the data) ends it: endPreTime records it with its first id and goes on as the event left it
  // (the post-time of an edge, the logging of a level, endOfLogging as the event set it); its
  // further ids go to process. leavePreTime goes on so without recording, for an event message
  // that did not come again.
  void replay(uint64_t id, uint64_t timeStamp, const MessageBase* message);
  void endPreTime(uint64_t id, uint64_t timeStamp, const MessageBase* message);
  void leavePreTime();

  // process of every filter in name order; the largest rewind asked for.
  static uint64_t next(uint64_t id, uint64_t timeStamp, const MessageBase* message, ComplexFilterRegistry* registry);
  static void checkPostTimeLoggingOfAll(uint64_t timeStamp, ComplexFilterRegistry* registry);
  static void closeAll(ComplexFilterRegistry* registry);
  static void beginRecordingOfAll(ComplexFilterRegistry* registry);
  static ComplexFilterRegistry& getDefaultFilterRegistry();

  const std::string& getName() const { return name_; }
  int32_t getIndex() const { return index_; }
  uint64_t getSamplingRate() const { return samplingRate_; }
  const std::string& getPrefix() const { return prefix_; }
  int32_t getFormat() const { return format_; }
  const std::string& getEvent() const { return event_; }
  uint64_t getPreTime() const { return pretime_; }
  uint64_t getPostTime() const { return posttime_; }
  bool getEventCondition() const { return eventCondition_; }
  uint64_t getEventTime() const { return eventTime_; }
  uint64_t getLastTimeStamp() const { return lastTimeStamp_; }
  int32_t getState() const { return state_; }
  uint64_t getEndOfLogging() const { return endOfLogging_; }
  const BaseSignalSet& getSignals() const { return signals_; }
  const std::map<uint64_t, BaseSignalSet>& getSignalsById() const { return signalsById_; }
  const std::map<uint64_t, BaseSignalSet>& getEventSignalsById() const { return eventSignalsById_; }
  // Null before addEvent, and for a format outside 0 to 3.
  const ExpParser* getParser() const { return parser_.get(); }
  FileWriterBase* getWriter() const { return writer_.get(); }

  friend std::ostream& operator<<(std::ostream& os, const ComplexFilterBase& filter);

 protected:
  // The state after the pre-time: 4 (post-time) for an edge, 2 (logging) for a level.
  virtual int32_t stateAfterPreTime() const = 0;
  // The recording rule of a span: the message goes to the writer when its id feeds one of the
  // filter's signals, or always for the message formats (RAW, QDT), which copy the message
  // itself and so take it once however many of its ids reach the filter.
  void record(uint64_t id, uint64_t timeStamp, const MessageBase* message);
  void writeAlways(uint64_t id, uint64_t timeStamp, const MessageBase* message);
  void closeFile();
  // eventTime and endOfLogging at an event, with its INFO line.
  void eventStep(uint64_t timeStamp, const char* method);
  // In the post-time (state 4) past endOfLogging: closes the span, back to state 0.
  void endPostTimeIfDue(uint64_t timeStamp, const char* method);
  // Reads the trace again from the pre-time before timeStamp: the seconds asked for.
  uint64_t rewindRequest(uint64_t timeStamp, const char* method);
  // needToParse, then parse: true or false, or no evaluation at all (the state stays).
  enum class Evaluation { None, False, True };
  Evaluation evaluateStep(uint64_t id);
  // The condition as the values stand now, whatever changed.
  bool evaluateNow() {
    parse();
    return eventCondition_;
  }

  ComplexFilterRegistry* filterRegistry_;
  std::string name_;
  int32_t index_ = 0;
  uint64_t samplingRate_;
  std::string prefix_;
  BaseSignalSet signals_;
  std::map<uint64_t, BaseSignalSet> signalsById_;
  std::map<uint64_t, BaseSignalSet> eventSignalsById_;
  std::string event_;
  uint64_t pretime_ = 0;
  uint64_t posttime_ = 0;
  bool eventCondition_ = false;
  uint64_t eventTime_ = 0;
  uint64_t lastTimeStamp_ = 0;
  int32_t state_ = 0;
  uint64_t endOfLogging_ = 0;  // end of the post-time of the current span
  std::unique_ptr<ExpParser> parser_;
  std::unique_ptr<FileWriterBase> writer_;
  int32_t format_;
  signalRegistry_t* signalRegistry_;

 private:
  // Evaluations that failed other than by an invalid value: the first is logged, then counted.
  uint64_t evaluationFailures_ = 0;
  bool isMessageFormat() const { return format_ == kRaw || format_ == kQdt; }
  // The message a message format wrote last, its time and the count of announced messages then:
  // a caller that does not announce its messages still gets every message of another time written.
  const MessageBase* writtenMessage_ = nullptr;
  uint64_t writtenTime_ = 0;
  uint64_t writtenSerial_ = 0;
  static thread_local uint64_t messageSerial_;
};
