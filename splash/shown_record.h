// Which display already shows the boot picture. A display's appearance
// starts the boot-picture service, and so does udev's replay of every
// device when the system starts (coldplug), which must not draw again what
// is on the glass, over a console given back meanwhile. A display is known
// by its sysfs folder and the time udev first initialised it: a replay
// keeps that time, a new appearance (removed, then added) renews it.
#pragma once

#include <string>

enum class RecordOutcome { Recorded, NoDevice, Failed };

// Records display 0 as showing the picture. NoDevice for a png: or raw:
// display 0, or none.
RecordOutcome RecordShown(std::string& detail);

// False when display 0 shows the picture since it appeared; `detail` says
// which display that is.
bool PictureNeeded(std::string& detail);
