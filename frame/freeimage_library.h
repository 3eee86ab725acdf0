// FreeImage's library as each system finds and loads it, for the one table
// of its functions (freeimage_calls.h).
#pragma once

// The loaded library (kept loaded for the life of the process), or null
// when it cannot be loaded.
void* OpenFreeImageLibrary();
// The function of that name in the library, or null.
void* FindFreeImageFunction(void* library, const char* name);
// Silences whatever in the library would print on the console (a codec's
// own message handlers); false when that cannot be done.
bool QuietFreeImageCodecs(void* library);
