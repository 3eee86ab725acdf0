// Where the boot picture's helper keeps what it did during this boot:
// under /run, which is moved, not emptied, from the initramfs to the root
// file system, and is gone at the next boot.
#pragma once

constexpr const char* kStateDir = "/run/vantrel-splash";
