// The FreeImage calls the check uses, found the way each system finds the
// library: on Windows FreeImage.dll from the program's own folder, on Linux
// Debian's libfreeimage linked at build time. The types come from
// FreeImage.h, calling convention included (stdcall on 32-bit Windows).
#pragma once

#include <FreeImage.h>

struct FreeImageCalls {
  // The formats FreeImage registers.
  decltype(&FreeImage_GetFIFCount) count;
  decltype(&FreeImage_GetFormatFromFIF) format;
  decltype(&FreeImage_GetFIFDescription) description;
  decltype(&FreeImage_GetFIFExtensionList) extensions;
  // A picture decoded and brought to 5-6-5, as the decoder does.
  decltype(&FreeImage_GetFileType) file_type;
  decltype(&FreeImage_Load) load;
  decltype(&FreeImage_ConvertTo16Bits565) to_565;
  decltype(&FreeImage_GetWidth) width;
  decltype(&FreeImage_GetHeight) height;
  decltype(&FreeImage_GetPitch) pitch;
  decltype(&FreeImage_GetBits) bits;
  decltype(&FreeImage_Unload) unload;
};

enum class LoadOutcome { Loaded, NoLibrary, MissingCall };

LoadOutcome LoadFreeImageCalls(FreeImageCalls &calls);
