// How the system reports this process's own failures and those of the
// processes it starts: a crash, a missing library, a drive with no medium.
#pragma once

// Has every such failure end the process with its status, never with a
// window that waits for a click: the tool and its decoder run unattended.
// On systems without such windows there is nothing to change.
void QuietErrorReports();
