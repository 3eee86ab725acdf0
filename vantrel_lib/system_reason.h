// The one-line reason a device kind hands back for a failed system call:
// what it tried, the system's message, and the hint that helps where one does.
#pragma once

#include <string>

// "cannot open: Permission denied (the user needs access to the device,
// usually the video group)" for `error` EACCES or EPERM; plainer otherwise.
std::string SystemReason(const std::string& what, int error);
