#include "conversion/base/FormatRegistry.h"

#include <atomic>
#include <deque>
#include <exception>
#include <string_view>
#include <vector>

#include "common/ClientLogHandler.h"
#include "common/Mutex.h"

namespace formatregistry {

struct Entry {
  const FormatInfo* description;
  // Null for a format that is only described.
  TraceFileFactory factory;
};

// One published state of the registry: its entries in ascending byte order of their ids.
using Index = std::vector<Entry>;

// Readers load the current index without a lock. A registration copies it, changes the copy
// and publishes that; the older indexes stay, since a reader may still walk one, and the
// descriptions never move. Only registrations that change something publish, so a repeated
// start-up registration adds nothing.
class Registry {
 public:
  static Registry& instance() {
    static Registry registry;
    return registry;
  }

  const Index& current() const { return *current_.load(std::memory_order_acquire); }

  static Index::const_iterator lowerBound(const Index& index, std::string_view id) {
    size_t low = 0;
    size_t high = index.size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (std::string_view(index[middle].description->id()) < id)
        low = middle + 1;
      else
        high = middle;
    }
    return index.begin() + static_cast<std::ptrdiff_t>(low);
  }

  const Entry* find(std::string_view id) const {
    const Index& index = current();
    const auto at = lowerBound(index, id);
    return at != index.end() && at->description->id() == id ? &*at : nullptr;
  }

  // onlyNew: refused when the id is known in any form.
  bool add(const FormatInfo& description, TraceFileFactory factory, bool onlyNew) {
    const MutexLocker lock(writeMutex_);
    const Index& old = current();
    const auto at = lowerBound(old, description.id());
    const bool known = at != old.end() && at->description->id() == description.id();
    if (known && onlyNew) return false;
    if (known && factory == nullptr) return true;
    if (known && at->factory != nullptr) return false;

    auto next = std::make_unique<Index>(old);
    const auto position = next->begin() + (at - old.begin());
    if (known) {
      position->factory = factory;
    } else {
      descriptions_.push_back(description);
      next->insert(position, Entry{&descriptions_.back(), factory});
    }
    current_.store(next.get(), std::memory_order_release);
    indexes_.push_back(std::move(next));
    return true;
  }

 private:
  Registry() {
    indexes_.push_back(std::make_unique<Index>());
    current_.store(indexes_.back().get(), std::memory_order_release);
  }

  Mutex writeMutex_;
  // A deque keeps its elements in place as it grows: descriptions handed out stay valid.
  std::deque<FormatInfo> descriptions_;
  std::vector<std::unique_ptr<Index>> indexes_;
  std::atomic<const Index*> current_{nullptr};
};

}  // namespace formatregistry

bool registerFormat(const FormatInfo& description, TraceFileFactory factory) {
  return formatregistry::Registry::instance().add(description, factory, false);
}

bool registerNewFormat(const FormatInfo& description, TraceFileFactory factory) {
  return formatregistry::Registry::instance().add(description, factory, true);
}

std::unique_ptr<ostrelin::IConversionFile> createOutputFormat(const std::string& id) {
  const formatregistry::Entry* entry = formatregistry::Registry::instance().find(id);
  if (entry == nullptr || entry->factory == nullptr) return nullptr;
  // Plug-in factories are code from outside: whatever they throw ends here.
  try {
    return std::unique_ptr<ostrelin::IConversionFile>(entry->factory());
  } catch (const std::exception& e) {
    ClientLogHandler::log(LogLevel::Error, "createOutputFormat",
                          "Writer of format " + id + " could not be created: " + e.what());
  } catch (...) {
    ClientLogHandler::log(LogLevel::Error, "createOutputFormat",
                          "Writer of format " + id + " could not be created: unknown exception");
  }
  return nullptr;
}

bool isMultiChannelFormat(const std::string& id) {
  const formatregistry::Entry* entry = formatregistry::Registry::instance().find(id);
  return entry != nullptr && entry->description->isMultiChannelSupport();
}

std::string getFormatDescription(const std::string& id, const std::string& language) {
  const formatregistry::Entry* entry = formatregistry::Registry::instance().find(id);
  return entry != nullptr ? entry->description->getName(language.c_str()) : id;
}

uint64_t FormatHandler::getSize() const { return formatregistry::Registry::instance().current().size(); }

const IFormatInfo* FormatHandler::getFormat(int32_t index) const {
  const formatregistry::Index& formats = formatregistry::Registry::instance().current();
  if (index < 0 || static_cast<size_t>(index) >= formats.size()) return nullptr;
  return formats[static_cast<size_t>(index)].description;
}

FormatHandler& registeredFormatList() {
  static FormatHandler list;
  return list;
}
