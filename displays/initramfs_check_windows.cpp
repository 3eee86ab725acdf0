#include "initramfs_check.h"

// Windows boots without an initramfs: nothing to say.
void AppendInitramfsReport(std::vector<std::string>& /*lines*/) {}
