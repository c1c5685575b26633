#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// An immutable text that copies share: one pointer wide instead of a whole string. Loggers
// leave most per-bus texts of a block at "n/a"; that text and the empty one are constants
// shared by every record and cost no memory per record. A new value is one allocation.
class RdbText {
 public:
  RdbText() noexcept : node_(notAvailable()) {}
  RdbText(const char* text) : RdbText(text, text != nullptr ? std::char_traits<char>::length(text) : 0) {}  // NOLINT
  RdbText(const std::string& text) : RdbText(text.data(), text.size()) {}                                  // NOLINT
  RdbText(const char* text, size_t size) : node_(size == 0 ? emptyText() : make(text, size)) {}
  RdbText(const RdbText& other) noexcept : node_(other.node_) { retain(); }
  RdbText(RdbText&& other) noexcept : node_(other.node_) { other.node_ = notAvailable(); }
  RdbText& operator=(const RdbText& other) noexcept {
    RdbText copy(other);
    swap(copy);
    return *this;
  }
  RdbText& operator=(RdbText&& other) noexcept {
    swap(other);
    return *this;
  }
  ~RdbText() { release(); }

  const std::string& str() const noexcept { return node_->text; }
  operator const std::string&() const noexcept { return node_->text; }  // NOLINT
  const char* c_str() const noexcept { return node_->text.c_str(); }
  size_t size() const noexcept { return node_->text.size(); }
  bool empty() const noexcept { return node_->text.empty(); }
  size_t find(const std::string& part, size_t from = 0) const noexcept { return node_->text.find(part, from); }
  size_t find(const char* part, size_t from = 0) const { return node_->text.find(part, from); }
  void swap(RdbText& other) noexcept { std::swap(node_, other.node_); }

  friend bool operator==(const RdbText& a, const RdbText& b) noexcept { return a.node_ == b.node_ || a.str() == b.str(); }
  friend bool operator==(const RdbText& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const RdbText& a, const char* b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& os, const RdbText& t) { return os << t.str(); }

 private:
  struct Node {
    constexpr Node(const char* t, bool constant) : text(t), shared(constant) {}
    Node(std::string t, bool constant) : text(std::move(t)), shared(constant) {}
    std::atomic<uint32_t> refs{1};
    std::string text;
    bool shared;  // a constant: never counted, never freed
  };

  // Built at compile time: a default text costs no call and no guard of a local static, and
  // exists before any static object of another file could make one.
  static Node notAvailable_;
  static Node emptyText_;
  static Node* make(const char* text, size_t size);
  static Node* notAvailable() noexcept { return &notAvailable_; }
  static Node* emptyText() noexcept { return &emptyText_; }
  void retain() const noexcept {
    if (!node_->shared) node_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (!node_->shared && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
  }

  Node* node_;
};

// clang before 15 cannot evaluate the standard library's short-string constructor at compile
// time; there (the fuzz build) the two constants are made at start-up instead, and a static
// object of another file must not read their texts while it is being made (none does).
#if defined(__clang__) && __clang_major__ < 15
#define KRNX_RDBTEXT_CONSTINIT
#else
#define KRNX_RDBTEXT_CONSTINIT constinit
#endif
inline KRNX_RDBTEXT_CONSTINIT RdbText::Node RdbText::notAvailable_{"n/a", true};
inline KRNX_RDBTEXT_CONSTINIT RdbText::Node RdbText::emptyText_{"", true};
#undef KRNX_RDBTEXT_CONSTINIT
