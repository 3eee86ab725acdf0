#include "initramfs_check.h"

// No initramfs where the system boots without one of Linux's.
void AppendInitramfsReport(std::vector<std::string>& /*lines*/) {}
