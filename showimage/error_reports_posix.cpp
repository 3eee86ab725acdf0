#include "error_reports.h"

// A crash or a missing library ends the process with a signal or a status;
// nothing waits for a click.
void QuietErrorReports() {}
