/*
 * Counts the living guards under one mutex, so that the first constructor starts the Xerces
 * platform and the last destructor terminates it.
 */
#include "common/XercesPlatformGuard.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace {

std::mutex xercesPlatformGuardMutex;
int xercesPlatformGuardCount = 0;

}  // namespace

XercesPlatformGuard::XercesPlatformGuard() {
  std::lock_guard<std::mutex> lock(xercesPlatformGuardMutex);
  if (xercesPlatformGuardCount == 0) {
    try {
      // The message locale only picks the library's message catalogue; the process locale is
      // never touched.
      xercesc::XMLPlatformUtils::Initialize("en_US");
    } catch (const xercesc::XMLException&) {
      throw std::runtime_error("XML platform initialisation failed");
    }
  }
  // Counted only after initialisation succeeded: a constructor that throws gets no destructor
  // call, so the count stays 0 and the next guard tries again.
  ++xercesPlatformGuardCount;
}

XercesPlatformGuard::~XercesPlatformGuard() {
  std::lock_guard<std::mutex> lock(xercesPlatformGuardMutex);
  // Still under the lock, so that a new guard cannot initialise while the platform terminates.
  if (--xercesPlatformGuardCount == 0) xercesc::XMLPlatformUtils::Terminate();
}

int XercesPlatformGuard::activeGuards() {
  std::lock_guard<std::mutex> lock(xercesPlatformGuardMutex);
  return xercesPlatformGuardCount;
}
