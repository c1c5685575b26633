#include "common/RapidXmlParse.h"

#include <cstddef>
#include <new>

#include "common/XmlSafety.h"

namespace {

// The parser recurses once per element level, so a deeply nested text overflows the stack long
// before it ends. It takes its memory from us in blocks, each serving some hundred nodes, and
// every level makes at least one node: each block it asks for is a point where the stack used
// since the parse began is measured, and past the budget the parse ends. The budget holds far
// more levels than kMaxDepth in every build, so the depth check on the finished tree decides
// which documents are refused; the budget only keeps the stack of any thread safe meanwhile.
constexpr std::ptrdiff_t kRapidXmlStackBudget = 512 * 1024;

thread_local const char* rapidXmlStackTop = nullptr;
// The arena of the running parse, if its caller gave one.
thread_local ReusedMemory::Arena* rapidXmlArena = nullptr;

struct RapidXmlStackExhausted {};

// Each block starts with a mark of where it came from: the parser gives every block back by
// itself, the arena's as well, which go with the arena.
constexpr std::size_t kBlockMark = alignof(std::max_align_t);
constexpr unsigned char kFromHeap = 0;
constexpr unsigned char kFromArena = 1;

void* rapidXmlAllocate(std::size_t size) {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  // The stack grows downwards on every platform we build for.
  if (rapidXmlStackTop && rapidXmlStackTop - here > kRapidXmlStackBudget) throw RapidXmlStackExhausted{};
  unsigned char* block;
  if (rapidXmlArena != nullptr) {
    block = static_cast<unsigned char*>(rapidXmlArena->allocate(kBlockMark + size));
    *block = kFromArena;
  } else {
    block = static_cast<unsigned char*>(::operator new(kBlockMark + size));
    *block = kFromHeap;
  }
  return block + kBlockMark;
}

void rapidXmlFree(void* memory) {
  unsigned char* block = static_cast<unsigned char*>(memory) - kBlockMark;
  if (*block == kFromHeap) ::operator delete(block);
}

class RapidXmlStackWatch {
 public:
  explicit RapidXmlStackWatch(ReusedMemory::Arena* arena) {
    rapidXmlStackTop = static_cast<const char*>(__builtin_frame_address(0));
    rapidXmlArena = arena;
  }
  ~RapidXmlStackWatch() {
    rapidXmlStackTop = nullptr;
    rapidXmlArena = nullptr;
  }
  RapidXmlStackWatch(const RapidXmlStackWatch&) = delete;
  RapidXmlStackWatch& operator=(const RapidXmlStackWatch&) = delete;
};

// Why the parsed tree is refused, or empty: a DOCTYPE anywhere (the parser keeps it as a node
// of its own) or elements nested deeper than the limit. Walks the tree without recursion.
std::string rapidXmlRefusal(const rapidxml::xml_document<>& doc, unsigned maxDepth) {
  const rapidxml::xml_node<>* node = doc.first_node();
  unsigned depth = 1;
  while (node) {
    if (node->type() == rapidxml::node_doctype) return XmlSafety::kDoctypeRefused;
    if (node->type() == rapidxml::node_element && depth > maxDepth) return XmlSafety::depthRefused(maxDepth);
    if (const rapidxml::xml_node<>* child = node->first_node()) {
      node = child;
      ++depth;
      continue;
    }
    while (node && !node->next_sibling()) {
      node = node->parent();
      --depth;
      if (node == &doc) node = nullptr;
    }
    if (node) node = node->next_sibling();
  }
  return {};
}

}  // namespace

RapidXmlParse::Limits RapidXmlParse::defaultLimits() {
  return Limits{XmlSafety::kMaxConfigurationBytes, XmlSafety::kMaxDepth, true};
}

bool RapidXmlParse::check(std::string_view text, rapidxml::xml_document<>& doc, std::string& error,
                          const Limits& limits) {
  doc.clear();
  if (text.size() > limits.maxBytes) {
    error = "XML text larger than " + std::to_string(limits.maxBytes) + " bytes";
    return false;
  }
  return true;
}

bool RapidXmlParse::parse(std::string_view text, std::vector<char>& buffer, rapidxml::xml_document<>& doc,
                          std::string& error) {
  const Limits limits = defaultLimits();
  if (!check(text, doc, error, limits)) return false;
  buffer.assign(text.begin(), text.end());
  buffer.push_back('\0');
  return parseZeroTerminated(buffer.data(), text.size(), doc, error, limits);
}

bool RapidXmlParse::parseInPlace(std::string& text, rapidxml::xml_document<>& doc, std::string& error) {
  return parseInPlace(text, doc, error, defaultLimits());
}

bool RapidXmlParse::parseInPlace(std::string& text, rapidxml::xml_document<>& doc, std::string& error,
                                 const Limits& limits) {
  if (!check(text, doc, error, limits)) return false;
  // A string's characters end in a zero the parser may rewrite with zero.
  return parseZeroTerminated(text.data(), text.size(), doc, error, limits);
}

bool RapidXmlParse::parseZeroTerminated(char* text, size_t size, rapidxml::xml_document<>& doc, std::string& error,
                                        const Limits& limits) {
  // The document is empty here (check cleared it), as the parser requires for a new allocator.
  doc.set_allocator(&rapidXmlAllocate, &rapidXmlFree);
  try {
    RapidXmlStackWatch watch(limits.memory);
    // DOCTYPEs become nodes, so that the tree shows them wherever the parser found one.
    doc.parse<rapidxml::parse_doctype_node>(text);
  } catch (const rapidxml::parse_error& e) {
    doc.clear();
    const char* where = e.where<char>();
    const size_t offset = where && where >= text && where <= text + size ? static_cast<size_t>(where - text) : 0;
    error = std::string("malformed XML: ") + e.what() + " at offset " + std::to_string(offset);
    return false;
  } catch (const RapidXmlStackExhausted&) {
    doc.clear();
    error = XmlSafety::depthRefused();
    return false;
  }
  if (std::string refusal = rapidXmlRefusal(doc, limits.maxDepth); !refusal.empty()) {
    doc.clear();
    error = std::move(refusal);
    return false;
  }
  // An empty text or one of only comments is no document.
  if (!limits.requireElement) return true;
  bool hasElement = false;
  for (auto* n = doc.first_node(); n; n = n->next_sibling()) hasElement |= n->type() == rapidxml::node_element;
  if (!hasElement) {
    error = "malformed XML: no root element";
    return false;
  }
  return true;
}

bool RapidXmlParse::parseInPlace(char* text, size_t size, rapidxml::xml_document<>& doc, std::string& error,
                                 const Limits& limits) {
  if (!check(std::string_view(text, size), doc, error, limits)) return false;
  return parseZeroTerminated(text, size, doc, error, limits);
}
