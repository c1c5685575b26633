// The logger's password-protection file from memory: any text parses or is refused without a
// crash, and every lookup on the result stays within the document.

#include <cstdint>
#include <string>

#include "common/ClientLogHandler.h"
#include "device/base/PasswordHandler.h"
#include "device/base/PwdFileParser.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PwdFileParser file(text, "fuzz");
  check(PasswordHandler::validatePasswordFileText(text) == file.isParsed());
  if (!file.isParsed()) {
    check(file.getElementCount("user") == 0 && file.getRootName().empty());
    return 0;
  }
  const size_t users = file.getDirectChildCount({}, "user");
  check(users <= file.getElementCount("user"));
  for (size_t i = 0; i < users && i < 64; ++i) {
    const PwdFileParser::Path user{{"user", i}};
    (void)file.getDirectChildText(user, "name", 0);
    const size_t privileges = file.getDirectChildCount(user, "privilege");
    check(privileges <= file.getChildCount("user", i, "privilege") || file.getElementCount("user") != users);
    (void)file.getChildText("user", i, "privilege", privileges);
    (void)file.getAttribute("user", i, "id");
  }
  (void)file.getChildText("qdng:PasswordProtection", 0, "active", 0);
  return 0;
}
