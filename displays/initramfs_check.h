// What the initramfs of the running kernel holds of the boot picture: once
// /etc/vantrel/splash.png exists, whether the image the boot loader loads
// has the picture (the same size as the file), its settings and the
// modules of the displays' drivers, and what to run when it does not. Reads
// the image's listing with initramfs-tools' lsinitramfs; changes nothing.
#pragma once

#include <string>
#include <vector>

// Adds a line for each finding to `lines`; none when there is no boot
// picture (or no initramfs on this system at all).
void AppendInitramfsReport(std::vector<std::string>& lines);
