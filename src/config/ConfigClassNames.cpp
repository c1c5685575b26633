/*
 * Gets a class code's display name by capturing what printConfigurationKind writes.
 */
#include "config/ConfigClassNames.h"

#include <sstream>

#include "config/ConfigurationKind.h"

std::string configClassName(uint8_t code) {
  std::ostringstream text;
  printConfigurationKind(text, code);
  return text.str();
}
