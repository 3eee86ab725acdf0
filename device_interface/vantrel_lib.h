// The display's device library as the tool calls it: seven functions with
// C linkage, resolved when the process starts, and the storage the caller
// gives the library's record of a display. The library is the device's own;
// the tool only relies on the answers of the count and the open.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of storage the caller gives the library's record of a display
// (4-byte aligned); the library's record must fit in them.
constexpr std::size_t kDisplayConfigurationBytes = 68;

// The caller's storage for the library's record of one display. Only the
// library looks inside.
struct DisplayConfiguration {
  alignas(4) unsigned char storage[kDisplayConfigurationBytes];
};
static_assert(sizeof(DisplayConfiguration) == kDisplayConfigurationBytes);
static_assert(alignof(DisplayConfiguration) == 4);

// The calling convention of the seven functions: the compiler's own (cdecl)
// unless the build names another, as a 32-bit Windows build may for a
// library built __stdcall. Either way the exported names are plain.
#ifndef VANTREL_CALL
#define VANTREL_CALL
#endif

extern "C" {
// Number of attached displays; 1 or more means display 0 exists.
std::int32_t VANTREL_CALL VANTREL_GetNumberOfDisplays(void);
// Fills the library's record for display `index` in the caller's storage.
std::int32_t VANTREL_CALL VANTREL_GetDisplayConfiguration(std::int32_t index, void* config);
// Answers 1 when the display is open; any other answer is a failure.
std::int32_t VANTREL_CALL VANTREL_Open(void* config, std::int32_t mode);
std::int32_t VANTREL_CALL VANTREL_SetAddress(void* config, std::int32_t address);
std::int32_t VANTREL_CALL VANTREL_SetFrameStartAddress(void* config, std::int32_t address);
// Draws one whole frame (laid out as frame_layout.h says).
std::int32_t VANTREL_CALL VANTREL_DrawFullScreen(void* config, const void* frame);
std::int32_t VANTREL_CALL VANTREL_Close(void* config);
}
