#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/base/IFormatList.h"

// The process-wide registry of output formats: format id -> description and writer factory.
// Every client of the process shares it.
//
// Life: empty until the library's start-up registers the built-in formats; conversion plug-ins
// add theirs when they are loaded. Entries are never removed nor replaced, so a description
// handed out stays valid until the library is unloaded.
//
// Threads: registrations happen at start-up, when a client repeats the start-up registrations
// and when plug-ins are loaded; they wait for each other. Readers take no lock and may run at
// any time, also while a plug-in registers: every registration publishes a complete new index
// and leaves the descriptions already handed out where they are.

// Makes a new writer of a format, owned by the caller (null when it cannot). Conversion
// plug-ins export a function of this shape as createNewTraceFile.
using TraceFileFactory = ostrelin::IConversionFile* (*)();

// Registers a format under description.getId(), keeping a copy of the description.
// With a factory: false, and nothing changes, when the id has a factory already; otherwise the
// factory is entered. The description is entered when the id has none yet; an id already known
// keeps its first description. A null factory enters a description only: such a format is
// listed and described, but no writer can be made for it.
bool registerFormat(const FormatInfo& description, TraceFileFactory factory);

// Registers a format under an id the registry does not know at all, description and factory
// together: false, and nothing changes, when the id is known, also as a description without a
// writer (the camera and filter formats). Plug-ins register this way, so that none can take
// over an id of the library's own.
bool registerNewFormat(const FormatInfo& description, TraceFileFactory factory);

// A new writer of the format with exactly that id (case matters), not yet wrapped; null for an
// id without a factory and when the factory fails (a failure is logged).
std::unique_ptr<ostrelin::IConversionFile> createOutputFormat(const std::string& id);

// Whether one writer of the format may take several channels; false for an unknown id.
bool isMultiChannelFormat(const std::string& id);

// The registered description's name in that language (see FormatInfo::getName); the id itself
// for an unknown id.
std::string getFormatDescription(const std::string& id, const std::string& language);

// The registered formats as a list. Stateless: every object reads the one registry.
class FormatHandler final : public IFormatList {
 public:
  uint64_t getSize() const override;
  const IFormatInfo* getFormat(int32_t index) const override;
};

// The list object through which the library hands the registry to hosts: one for the process,
// living as long as the library, so that a host's handle can be told from any other pointer.
FormatHandler& registeredFormatList();
