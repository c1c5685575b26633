// Offline initialisation of a member from a folder or zip data set.
#include "device/QLXMember.h"

bool QLXMember::initOffline(const std::string& /*path*/, bool /*prepared*/) {
  return notAvailable("QLXMember::initOffline");
}
