#include "client/base/ClientErrorTexts.h"

namespace ClientErrorTexts {

std::string clientText(int32_t textId) {
  switch (textId) {
    case TEXT_TIMEOUT_REACHED:
      return "Timeout reached for request";
    case TEXT_BUS_CONNECTION_LOST:
      return "Lost connection to QDP bus server.";
    case TEXT_LOGGER_BUSY:
      return "The request couldn't be processed.\nThe data logger is still busy with\na previous request. Please try again later.";
    default:
      return {};
  }
}

}  // namespace ClientErrorTexts
