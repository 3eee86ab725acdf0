/*
 * Runs the library's calls in order on one record, which carries the display's state from
 * configure to close.
 */
#include "library_calls.h"

#include "library_answer.h"

std::int32_t ConfigureAndOpen(DisplayConfiguration& record, std::int32_t index) {
  if (VANTREL_GetDisplayConfiguration(index, record.storage) != AnswerCode(LibraryAnswer::Done)) {
    return kNotConfigured;
  }
  return VANTREL_Open(record.storage, 0);
}

std::int32_t DrawOnce(const void* frame) {
  DisplayConfiguration record;
  ConfigureAndOpen(record);
  VANTREL_SetAddress(record.storage, 0);
  VANTREL_SetFrameStartAddress(record.storage, 0);
  // Kept in a variable, because the close must follow before the answer is returned.
  const std::int32_t drawn = VANTREL_DrawFullScreen(record.storage, frame);
  VANTREL_Close(record.storage);
  return drawn;
}
