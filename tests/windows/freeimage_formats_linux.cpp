// Debian's libfreeimage, linked at build time.
#include "freeimage_formats.h"

LoadOutcome LoadFreeImageCalls(FreeImageCalls &calls) {
  // Members are filled by position, so this order must match the struct's; width, height and pitch
  // share one type, and a swap would still compile.
  calls = {FreeImage_GetFIFCount,        FreeImage_GetFormatFromFIF, FreeImage_GetFIFDescription,
           FreeImage_GetFIFExtensionList, FreeImage_GetFileType,      FreeImage_Load,
           FreeImage_ConvertTo16Bits565,  FreeImage_GetWidth,         FreeImage_GetHeight,
           FreeImage_GetPitch,            FreeImage_GetBits,          FreeImage_Unload};
  return LoadOutcome::Loaded;
}
