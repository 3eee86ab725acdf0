// What the device library's functions answer. The tool steers only by the
// count and by Opened; the other answers tell a test, the trace or a fuzz
// target what the library made of a call.
#pragma once

#include <cstdint>

enum class LibraryAnswer : std::int32_t {
  Opened = 1,         // VANTREL_Open: the display is open for drawing
  Done = 0,           // every call but the count and the open: done
  NotOpened = 0,      // VANTREL_Open: the display could not be opened; one line says why
  Refused = -1,       // record, argument, state or display list refused; silent but
                      // for a malformed display list, which is the user's to mend
  DisplayFailed = -2, // the display could not do it; one line says why
  NoFreeRecord = -3,  // every record the library keeps is in use
};

constexpr std::int32_t AnswerCode(LibraryAnswer answer) {
  return static_cast<std::int32_t>(answer);
}
