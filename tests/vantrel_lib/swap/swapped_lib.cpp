// A second VANTREL_lib.dll, built apart from the stand-in, with the same
// seven exports: a display library of its own, told apart by its answers.
// It offers kSwappedDisplays displays (the stand-in offers what the setting
// lists) and opens and draws on any record it is given, so that a program
// beside it runs its whole sequence, and shows that it called this DLL.
#include <cstdint>

#include "library_answer.h"
#include "vantrel_lib.h"

namespace {
// No setting the tests use gives the stand-in this count.
constexpr std::int32_t kSwappedDisplays = 3;
}  // namespace

extern "C" {

std::int32_t VANTREL_CALL VANTREL_GetNumberOfDisplays(void) { return kSwappedDisplays; }

std::int32_t VANTREL_CALL VANTREL_GetDisplayConfiguration(std::int32_t /*index*/,
                                                          void* /*config*/) {
  return AnswerCode(LibraryAnswer::Done);
}

std::int32_t VANTREL_CALL VANTREL_Open(void* /*config*/, std::int32_t /*mode*/) {
  return AnswerCode(LibraryAnswer::Opened);
}

std::int32_t VANTREL_CALL VANTREL_SetAddress(void* /*config*/, std::int32_t /*address*/) {
  return AnswerCode(LibraryAnswer::Done);
}

std::int32_t VANTREL_CALL VANTREL_SetFrameStartAddress(void* /*config*/, std::int32_t /*address*/) {
  return AnswerCode(LibraryAnswer::Done);
}

std::int32_t VANTREL_CALL VANTREL_DrawFullScreen(void* /*config*/, const void* /*frame*/) {
  return AnswerCode(LibraryAnswer::Done);
}

std::int32_t VANTREL_CALL VANTREL_Close(void* /*config*/) {
  return AnswerCode(LibraryAnswer::Done);
}

}  // extern "C"
