#include "system_reason.h"

#include <cerrno>
#include <cstring>

std::string SystemReason(const std::string& what, int error) {
  std::string reason = what + ": " + std::strerror(error);
  // Display devices belong to the video group on Debian.
  if (error == EACCES || error == EPERM) {
    reason += " (the user needs access to the device, usually the video group)";
  }
  return reason;
}
